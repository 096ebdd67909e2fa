#!/usr/bin/env python3
"""The EasyFreeSpace process on the benchmark project of
bench/easy_free_space_bench.cpp (about a million triangles and 0.05 m
cells), beside Embree on the same mesh and segments:

    bench/easy_free_space_vs_embree.py <build-folder>

Runs the in-process benchmarks (BM_Easy*, which make the project on first
use), then the host over the project as a user would (its wall time and peak
resident memory, the middle of three runs), and prints the steps, the link
queries and the two ratios: the link on one thread against rtcOccluded1, and
the run without its writers against reading the OBJ, building Embree's
hierarchy and casting the segments with Embree on one thread. The folder is
$PAVIX_EASY_BENCH_FOLDER (default /tmp/pavix_easy_bench).
"""

import json
import os
import subprocess
import sys
import time


def in_process(build, folder):
    # Beside the project, which the first run makes.
    out = folder.rstrip("/") + "-bench.json"
    subprocess.run([os.path.join(build, "bench", "kovo_bench"), "--benchmark_filter=BM_Easy",
                    "--benchmark_out=" + out, "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL)
    with open(out) as file:
        rows = json.load(file)["benchmarks"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    ret = {}
    for row in rows:
        name = row["name"].split("/iterations")[0]
        row["seconds"] = row["real_time"] * scale[row["time_unit"]]
        ret[name] = row
    return ret


def host_run(build, folder):
    """Wall seconds and peak resident bytes of one host run."""
    command = [os.path.join(build, "platform", "host", "pavix"), "EasyFreeSpace", folder]
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(command)}")
    return wall, usage.ru_maxrss * 1024


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    folder = os.environ.get("PAVIX_EASY_BENCH_FOLDER") or "/tmp/pavix_easy_bench"
    rows = in_process(build, folder)
    host = sorted(host_run(build, folder) for _ in range(3))[1]

    steps = rows["BM_EasyFreeSpaceSteps"]
    print(f"project: {steps['triangles']:.0f} triangles, {steps['cells']:.0f} cells, "
          f"{steps['nodes_indexed']:.0f} nodes indexed, {steps['kept']:.0f} kept")
    print(f"host run: {host[0]:.3f} s, peak {host[1] / 1e6:.1f} MB")
    print(f"steps in-process: peak {steps['peak_MB']:.1f} MB")
    for name in ["option_file", "mesh_file", "polygons", "triangulate", "rasterize", "read_mesh", "bvh", "grid",
                 "order", "csv", "setting", "obj", "without_writers", "total"]:
        print(f"  {name:16} {steps['s_' + name]:9.4f} s")
    print(f"writers (csv + obj) / grid: {steps['s_csv_obj']:.3f} s / {steps['s_grid']:.3f} s"
          f" = {steps['csv_obj/grid']:.2f} (goal 1)")

    print("link queries (segments of the grid):")
    for kind in ["Pavix", "BvhAnyHit", "BvhFirstHit", "Embree"]:
        for threads in ["1", "0"]:
            row = rows[f"BM_EasyLink{kind}/{threads}"]
            print(f"  {kind:11} {row['threads']:3.0f} threads {row['ns_per_segment']:8.2f} ns/segment"
                  f"  blocked {row['blocked']:.0f}  differ {row['differ']:.0f}")
    ours = rows["BM_EasyLinkPavix/1"]["ns_per_segment"]
    embree = rows["BM_EasyLinkEmbree/1"]["ns_per_segment"]
    print(f"link, one thread, ours / Embree: {ours / embree:.2f} (goal 1.5)")

    reference = rows["BM_EasyEmbreeReference"]
    print(f"reference: read {reference['s_read_mesh']:.3f} s + Embree build {reference['s_embree_build']:.3f} s"
          f" + Embree cast {reference['s_embree_cast']:.3f} s = {reference['s_reference']:.3f} s")
    print(f"run without writers / reference: {steps['s_without_writers'] / reference['s_reference']:.2f} (goal 2)")


if __name__ == "__main__":
    main()
