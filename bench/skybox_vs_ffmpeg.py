#!/usr/bin/env python3
"""Skybox SKYBOX_V7 beside ffmpeg's v360 filter on the same 16 panoramas of
8192 x 4096, the way back (SKYBOX_V3, six 2048 faces to an 8192 x 4096
panorama) beside ffmpeg's v360 from a strip of the same faces, the tile
pyramid of SKYBOX_V14 beside libvips' dzsave over the six 4096 faces of one
panorama, and the peak memory of SKYBOX_V6 and SKYBOX_V14 runs with 8 threads.

    bench/skybox_vs_ffmpeg.py <build-folder>

Runs the in-process benchmarks of bench/skybox_bench.cpp and
bench/sampler_bench.cpp (which make the panoramas on first use), then ffmpeg
once per panorama as a user would (its default threads), then the host over
a SKYBOX_V6 project of the same panoramas, and prints the ratios. The
folder is $PAVIX_SKYBOX_BENCH_FOLDER (default /tmp/pavix_skybox_bench).
"""

import json
import os
import resource
import shutil
import subprocess
import sys
import time

PANORAMAS = 16
FFMPEG_FILTER = "v360=e:c6x1:interp=linear:w=12288:h=2048"
FFMPEG_BACK_FILTER = "v360=c6x1:e:interp=linear:w=8192:h=4096"


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_timed(command):
    """Wall and CPU seconds of one child, and its peak resident bytes."""
    start_cpu = child_cpu()
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(command)}")
    return wall, child_cpu() - start_cpu, usage.ru_maxrss * 1024


def in_process(build, folder):
    out = os.path.join(folder, "bench.json")
    subprocess.run([os.path.join(build, "bench", "kovo_bench"),
                    "--benchmark_filter=BM_Skybox|BM_OpenCvRemapV7|BM_Sampler",
                    "--benchmark_min_time=2", "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], check=True)
    with open(out) as file:
        rows = json.load(file)["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    ret = {}
    for row in rows:
        factor = scale[row["time_unit"]]
        name = row["name"].replace("/process_time", "").replace("/real_time", "")
        ret[name] = {"wall": row["real_time"] * factor, "cpu": row["cpu_time"] * factor,
                     "items": row.get("items_per_second"), "sys_share": row.get("sys_share")}
    return ret


def ffmpeg_runs(run_one):
    """One panorama as the middle of three runs, then every panorama once."""
    single = sorted(run_one(0)[:2] for _ in range(3))[1]
    runs = [run_one(i) for i in range(PANORAMAS)]
    return {"one_wall": single[0], "one_cpu": single[1],
            "all_wall": sum(r[0] for r in runs), "all_cpu": sum(r[1] for r in runs)}


def run_ffmpeg(source, video_filter, target):
    return run_timed(["ffmpeg", "-loglevel", "error", "-y", "-i", source, "-vf", video_filter, "-q:v", "4", target])


def ffmpeg(folder):
    images = os.path.join(folder, "caches", "images")
    out = os.path.join(folder, "ffmpeg")
    os.makedirs(out, exist_ok=True)
    return ffmpeg_runs(lambda index: run_ffmpeg(os.path.join(images, f"pano{index:02d}.jpg"), FFMPEG_FILTER,
                                                os.path.join(out, f"pano{index:02d}.jpg")))


def ffmpeg_back(folder):
    """ffmpeg from a 6 x 1 strip of each panorama's faces back to a panorama."""
    faces = os.path.join(folder, "caches", "skybox")
    out = os.path.join(folder, "ffmpeg")
    os.makedirs(out, exist_ok=True)

    def strip(index):
        name = f"pano{index:02d}"
        path = os.path.join(out, name + "_strip.jpg")
        if not os.path.exists(path):
            inputs = []
            for face in range(6):
                inputs += ["-i", os.path.join(faces, f"{name}_skybox{face}.jpg")]
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y"] + inputs +
                           ["-filter_complex", "hstack=inputs=6", "-q:v", "2", path], check=True)
        return path

    # The strips are made before any run is timed.
    strips = [strip(index) for index in range(PANORAMAS)]
    return ffmpeg_runs(lambda index: run_ffmpeg(strips[index], FFMPEG_BACK_FILTER,
                                                os.path.join(out, f"pano{index:02d}_back.jpg")))


def vips_dzsave(folder):
    """dzsave over the six 4096 faces that BM_SkyboxV14 left, as the middle of three runs."""
    faces = os.path.join(folder, "vips")

    def run_once():
        wall = cpu = 0.0
        for face in range(6):
            out = os.path.join(faces, f"out{face}")
            shutil.rmtree(out, ignore_errors=True)
            face_wall, face_cpu, _ = run_timed(["vips", "dzsave", os.path.join(faces, f"face{face}.jpg"), out,
                                                "--layout", "google", "--tile-size", "512", "--overlap", "0",
                                                "--depth", "onetile", "--suffix", ".jpg[Q=75]"])
            wall += face_wall
            cpu += face_cpu
        return wall, cpu

    return sorted(run_once() for _ in range(3))[1]


def host_peak(build, folder, variant):
    """The host over a project of the variant on the 16 panoramas with 8 threads."""
    project = os.path.join(folder, variant.lower())
    shutil.rmtree(project, ignore_errors=True)
    os.makedirs(os.path.join(project, "caches", "images"))
    for index in range(PANORAMAS):
        name = f"pano{index:02d}.jpg"
        os.symlink(os.path.join(folder, "caches", "images", name), os.path.join(project, "caches", "images", name))
    with open(os.path.join(project, "data.json"), "w") as file:
        file.write('{"skybox_type": "' + variant + '"}\n')
    with open(os.path.join(project, "caches", "split_data.json"), "w") as file:
        file.write('{"SkyboxProcess": {}}\n')
    locations = ",\n".join(f'  {{"uuid": "pano{i:02d}", "group": 0, "subgroup": 0, "device": 0, "subdevice": 0}}'
                           for i in range(PANORAMAS))
    with open(os.path.join(project, "caches", "skybox.json"), "w") as file:
        file.write('{"sweepLocations": [\n' + locations + "\n]}\n")
    with open(os.path.join(project, "setting.xml"), "w") as file:
        file.write(f'<_Morlane><SkyboxProcess><{variant}><mThreadConcurrency v="8"/></{variant}>'
                   "</SkyboxProcess></_Morlane>\n")
    wall, cpu, peak = run_timed([os.path.join(build, "platform", "host", "pavix"), "Skybox", project])
    return wall, cpu, peak


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench/skybox_vs_ffmpeg.py <build-folder>")
    build = os.path.abspath(sys.argv[1])
    folder = os.environ.get("PAVIX_SKYBOX_BENCH_FOLDER") or "/tmp/pavix_skybox_bench"
    os.environ["PAVIX_SKYBOX_BENCH_FOLDER"] = folder
    # The benchmarks make their panoramas here, but their report is opened first.
    os.makedirs(folder, exist_ok=True)
    ours = in_process(build, folder)
    peer = ffmpeg(folder)
    back_peer = ffmpeg_back(folder)
    v6_wall, v6_cpu, v6_bytes = host_peak(build, folder, "SKYBOX_V6")
    v14_wall, v14_cpu, v14_bytes = host_peak(build, folder, "SKYBOX_V14")
    dz_wall, dz_cpu = vips_dzsave(folder)

    maps = ours["BM_SkyboxFaceMaps"]
    one = ours["BM_SkyboxV7/1"]
    all_ = ours[f"BM_SkyboxV7/{PANORAMAS}"]
    floor = ours[f"BM_SkyboxCodecFloor/{PANORAMAS}"]
    remap = ours[f"BM_OpenCvRemapV7/{PANORAMAS}"]
    per_panorama = all_["cpu"] / PANORAMAS
    with_maps = per_panorama + maps["cpu"] / PANORAMAS
    floor_per_panorama = floor["cpu"] / PANORAMAS
    ffmpeg_per_panorama = peer["all_cpu"] / PANORAMAS

    print()
    print("seconds                               wall      cpu")
    print(f"face maps (once per run)          {maps['wall']:8.3f} {maps['cpu']:8.3f}")
    print(f"SKYBOX_V7, one panorama (+maps)   {one['wall'] + maps['wall']:8.3f} {one['cpu'] + maps['cpu']:8.3f}")
    print(f"ffmpeg v360, one panorama         {peer['one_wall']:8.3f} {peer['one_cpu']:8.3f}")
    print(f"SKYBOX_V7, {PANORAMAS} panoramas (+maps)  {all_['wall'] + maps['wall']:8.3f} "
          f"{all_['cpu'] + maps['cpu']:8.3f}")
    print(f"ffmpeg v360, {PANORAMAS} panoramas        {peer['all_wall']:8.3f} {peer['all_cpu']:8.3f}")
    print(f"OpenCV remap, {PANORAMAS} panoramas       {remap['wall']:8.3f} {remap['cpu']:8.3f}")
    print(f"codec floor, {PANORAMAS} panoramas        {floor['wall']:8.3f} {floor['cpu']:8.3f}")
    print()
    one_ratio = (one["wall"] + maps["wall"]) / peer["one_wall"]
    cpu_ratio = with_maps / ffmpeg_per_panorama
    floor_ratio = per_panorama / floor_per_panorama
    print(f"one panorama, wall / ffmpeg's:                 {one_ratio:.2f}  (goal <= 0.60)")
    print(f"cpu per panorama with maps / ffmpeg's:         {cpu_ratio:.3f} (goal <= 0.200)")
    print(f"cpu per panorama without maps / codec floor:   {floor_ratio:.2f}  (goal <= 1.60)")
    if all_["sys_share"] is not None:
        print(f"system share of the {PANORAMAS} panoramas' cpu:      {all_['sys_share']:.3f} (goal <= 0.050)")
    print(f"cpu per panorama / OpenCV remap's:             {per_panorama / (remap['cpu'] / PANORAMAS):.2f}")
    print()
    for name in ("BM_SamplerFunctionObject", "BM_SamplerPlainCall", "BM_SamplerRowKernel/0",
                 "BM_SamplerRowKernel/1", "BM_SkyboxSampleFaces/threads:1"):
        row = ours.get(name)
        if row and row["items"]:
            print(f"ns per sample, {name:32s} {1e9 / row['items']:6.1f}")
    back_map = ours["BM_SkyboxPanoramaMap"]
    back_one = ours["BM_SkyboxV3/1"]
    back_all = ours[f"BM_SkyboxV3/{PANORAMAS}"]
    back_floor = ours[f"BM_SkyboxV3CodecFloor/{PANORAMAS}"]
    depth = ours[f"BM_SkyboxDepthMaps/{PANORAMAS}"]
    print()
    print(f"panorama map (once per run)       {back_map['wall']:8.3f} {back_map['cpu']:8.3f}")
    print(f"SKYBOX_V3, one panorama (+map)    {back_one['wall'] + back_map['wall']:8.3f} "
          f"{back_one['cpu'] + back_map['cpu']:8.3f}")
    print(f"ffmpeg v360 back, one panorama    {back_peer['one_wall']:8.3f} {back_peer['one_cpu']:8.3f}")
    print(f"SKYBOX_V3, {PANORAMAS} panoramas (+map)   {back_all['wall'] + back_map['wall']:8.3f} "
          f"{back_all['cpu'] + back_map['cpu']:8.3f}")
    print(f"ffmpeg v360 back, {PANORAMAS} panoramas   {back_peer['all_wall']:8.3f} {back_peer['all_cpu']:8.3f}")
    print(f"codec floor back, {PANORAMAS} panoramas   {back_floor['wall']:8.3f} {back_floor['cpu']:8.3f}")
    print(f"SKYBOX_V11 depth step, per panorama       {depth['cpu'] / PANORAMAS:8.3f} cpu")
    print()
    back_one_ratio = (back_one["wall"] + back_map["wall"]) / back_peer["one_wall"]
    print(f"V3 one panorama, wall / ffmpeg's:              {back_one_ratio:.2f}")
    print(f"V3 cpu per panorama with map / ffmpeg's:       "
          f"{(back_all['cpu'] + back_map['cpu']) / back_peer['all_cpu']:.3f}")
    print(f"V3 cpu per panorama without map / codec floor: {back_all['cpu'] / back_floor['cpu']:.2f}  (goal <= 2.20)")

    # Six 4096 maps of two doubles a point, and per job a panorama and six 4096 faces.
    maps_bytes = 6 * 4096 * 4096 * 16
    job_bytes = 8192 * 4096 * 3 + 6 * 4096 * 4096 * 3
    print()
    print(f"SKYBOX_V6, {PANORAMAS} panoramas, 8 threads: {v6_wall:.2f} s wall, peak {v6_bytes / 2**30:.2f} GiB "
          f"beside maps + 8 jobs' images {(maps_bytes + 8 * job_bytes) / 2**30:.2f} GiB")

    pyramid_maps = ours["BM_SkyboxPyramidMaps"]
    v14 = ours["BM_SkyboxV14"]
    v14_floor = ours["BM_SkyboxV14CodecFloor"]
    print()
    print(f"pyramid maps (once per run)       {pyramid_maps['wall']:8.3f} {pyramid_maps['cpu']:8.3f}")
    print(f"SKYBOX_V14, one panorama, 1 worker {v14['wall']:7.3f} {v14['cpu']:8.3f}")
    print(f"codec floor, the same 512 files   {v14_floor['wall']:8.3f} {v14_floor['cpu']:8.3f}")
    print(f"vips dzsave, six 4096 faces       {dz_wall:8.3f} {dz_cpu:8.3f}")
    print(f"V14 cpu / codec floor:                         {v14['cpu'] / v14_floor['cpu']:.2f}  (goal <= 2.20)")
    print(f"V14 cpu / dzsave's:                            {v14['cpu'] / dz_cpu:.2f}  (goal < 1)")
    # Four levels of six maps, and per job a panorama, its high copy and a tile.
    pyramid_bytes = 6 * (4096**2 + 2048**2 + 1024**2 + 512**2) * 16
    budget = pyramid_bytes + 8 * 150 * 2**20
    print(f"SKYBOX_V14, {PANORAMAS} panoramas, 8 threads: {v14_wall:.2f} s wall, peak {v14_bytes / 2**30:.2f} GiB "
          f"beside maps + 8 x 150 MiB {budget / 2**30:.2f} GiB")


if __name__ == "__main__":
    main()
