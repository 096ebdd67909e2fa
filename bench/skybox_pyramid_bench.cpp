// The Skybox SKYBOX_V14 path on one panorama of 8192 x 4096: the 4096 x 2048
// and 512 x 256 copies, then per face its 4K, 2K and 1K tiles of 512 x 512
// and its 512 face, 512 files at quality 75.
//
// - BM_SkyboxPyramidMaps: the face maps of the four levels (2 GiB), built
//   once per run on every hardware thread;
// - BM_SkyboxV14: the writer over the one panorama on one worker, the maps
//   built beforehand;
// - BM_SkyboxV14CodecFloor: what no implementation avoids: decoding the
//   panorama and encoding its 512 outputs, made beforehand, on one thread.
// - BM_SkyboxV14Steps: the writer's job step by step, each step's CPU and
//   wall time as counters.
//
// bench/skybox_vs_ffmpeg runs these beside libvips' dzsave over the six
// 4096 faces of the same panorama, which BM_SkyboxV14 leaves at quality 100
// in vips/ below the bench folder on its first run.
#include <benchmark/benchmark.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/quiet_console.h"
#include "bench/skybox_bench_project.h"
#include "bench/step_clock.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/skybox/panorama_writer.h"
#include "pavix_skybox/skybox/skybox_layouts.h"

namespace {

namespace SKY = Pavix::SkyboxProcess::Private;
using Kovo::LENGTH;
using kovo_bench::hardware_threads;
using kovo_bench::project;
using kovo_bench::QuietConsole;
using kovo_bench::STEP;
using kovo_bench::StepClock;
using kovo_bench::StepTotals;
using LAYOUT = SKY::SkyboxLayout<14>;

// The variant's default settings; one worker.
LAYOUT::RECORD v14_setting () {
  LAYOUT::RECORD ret {};
  Kovo::XmlParser unbound;
  ret = SKY::compute_read_setting<14> (unbound);
  ret.mThreadConcurrency = 1;
  return ret;
}

const LAYOUT::MAPS &pyramid_maps () {
  static const LAYOUT::MAPS ret = [] {
    const QuietConsole quiet;
    LAYOUT::MAPS maps;
    SKY::compute_level_face_maps (LAYOUT::map_levels (maps, v14_setting ()), hardware_threads (),
                                  SKY::compute_face_matrices ());
    return maps;
  }();
  return ret;
}

void BM_SkyboxPyramidMaps (benchmark::State &state) {
  const QuietConsole quiet;
  const SKY::FACE_MATRICES matrices = SKY::compute_face_matrices ();
  for (auto _ : state) {
    LAYOUT::MAPS maps;
    SKY::compute_level_face_maps (LAYOUT::map_levels (maps, v14_setting ()), hardware_threads (), matrices);
    benchmark::DoNotOptimize (maps.mK5SkyboxImageSampler[0].layout ().mAddress);
  }
}
BENCHMARK (BM_SkyboxPyramidMaps)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

// The six 4096 faces of the first panorama at quality 100, for dzsave.
void write_vips_faces () {
  const std::string folder = project ().mRoot + "vips/";
  if (std::filesystem::exists (folder + "face5.jpg"))
    return;
  std::filesystem::create_directories (folder);
  Pavix::SAMPLER_IMAGE panorama;
  panorama.load_data_file (Kovo::String<char> (project ().image (0).c_str ()));
  for (LENGTH face = 0; face < SKY::CUBE_FACES; face++) {
    Pavix::SAMPLER_IMAGE image;
    SKY::sample_face (image, panorama, pyramid_maps ().m4KSkyboxImageSampler[face], &Pavix::spherical_sampler_row);
    Pavix::ImageProc::compute_image_save (
        image, Kovo::String<char> ((folder + "face" + std::to_string (face) + ".jpg").c_str ()), 100);
  }
}

void BM_SkyboxV14 (benchmark::State &state) {
  const kovo_bench::BenchProject &bench = project ();
  const LAYOUT::MAPS &maps = pyramid_maps ();
  write_vips_faces ();
  const LAYOUT::RECORD setting = v14_setting ();
  const SKY::PANORAMA_TABLE table = bench.table (1);
  const QuietConsole quiet;
  for (auto _ : state)
    SKY::compute_write_tile_pyramids (Kovo::String<char> (bench.mRoot.c_str ()), table, bench.mMainDevice, 1,
                                      LAYOUT::pyramid (setting, &maps));
  state.SetItemsProcessed (state.iterations () * 512);
}
BENCHMARK (BM_SkyboxV14)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

// visit (map, x, y, name, quality) for every tile of the pyramid in the
// writer's order: each face's levels, then its 512 tile.
template <class VISIT>
void for_each_tile (const SKY::TILE_PYRAMID &pyramid, const VISIT &visit) {
  for (LENGTH face = 0; face < SKY::CUBE_FACES; face++) {
    const std::string suffix = "_" + std::to_string (face);
    for (const SKY::TILE_LEVEL &level : pyramid.mLevels)
      for (__int64 y = 0; y < level.mSide / pyramid.mTileSide; y++)
        for (__int64 x = 0; x < level.mSide / pyramid.mTileSide; x++)
          visit ((*level.mMaps)[face], x, y, level.mName + suffix + "_" + std::to_string (x) + "_" + std::to_string (y),
                 level.mQuality);
    visit ((*pyramid.mTileMaps)[face], 0, 0, "512" + suffix, pyramid.mTileQuality);
  }
}

// The 512 outputs of the first panorama, in the writer's order.
struct PyramidOutputs {
  std::deque<Pavix::SAMPLER_IMAGE> mImages;
  std::vector<std::string> mFiles;
  std::vector<__int64> mQualities;

  Pavix::SAMPLER_IMAGE &add (const std::string &name, const __int64 &quality) {
    mFiles.push_back (project ().mRoot + "opencv/pyramid_" + name + ".jpg");
    mQualities.push_back (quality);
    return mImages.emplace_back ();
  }
};

PyramidOutputs &pyramid_outputs () {
  static PyramidOutputs ret = [] {
    PyramidOutputs outputs;
    Pavix::SAMPLER_IMAGE panorama;
    panorama.load_data_file (Kovo::String<char> (project ().image (0).c_str ()));
    const LAYOUT::RECORD setting = v14_setting ();
    Pavix::SAMPLER_IMAGE &high = outputs.add ("high", setting.mHighImageCompress);
    Pavix::ImageProc::compute_image_rescale (high, panorama, setting.mHighImageWidth, setting.mHighImageHeight);
    Pavix::ImageProc::compute_image_rescale (outputs.add ("low", setting.mLowImageCompress), high,
                                             setting.mLowImageWidth, setting.mLowImageHeight);
    const SKY::TILE_PYRAMID pyramid = LAYOUT::pyramid (setting, &pyramid_maps ());
    const auto add_tile = [&] (const SKY::FACE_MAP &map, const __int64 &x, const __int64 &y, const std::string &name,
                               const __int64 &quality) {
      Pavix::SAMPLER_IMAGE &tile = outputs.add (name, quality);
      tile.load_data ({pyramid.mTileSide, pyramid.mTileSide});
      SKY::sample_tile (tile, panorama, map, x * pyramid.mTileSide, y * pyramid.mTileSide,
                        &Pavix::spherical_sampler_row);
    };
    for_each_tile (pyramid, add_tile);
    return outputs;
  }();
  return ret;
}

void BM_SkyboxV14CodecFloor (benchmark::State &state) {
  PyramidOutputs &outputs = pyramid_outputs ();
  const Kovo::String<char> source (project ().image (0).c_str ());
  for (auto _ : state) {
    Pavix::SAMPLER_IMAGE panorama;
    panorama.load_data_file (source);
    for (std::size_t i = 0; i < outputs.mImages.size (); i++)
      Pavix::ImageProc::compute_image_save (outputs.mImages[i], Kovo::String<char> (outputs.mFiles[i].c_str ()),
                                            outputs.mQualities[i]);
  }
  state.SetItemsProcessed (state.iterations () * LENGTH (outputs.mImages.size ()));
}
BENCHMARK (BM_SkyboxV14CodecFloor)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

// The job of BM_SkyboxV14 with its steps timed: the calls of the writer's
// job in its order, on the calling thread. The outputs go to opencv/.
void BM_SkyboxV14Steps (benchmark::State &state) {
  const LAYOUT::RECORD setting = v14_setting ();
  const SKY::TILE_PYRAMID pyramid = LAYOUT::pyramid (setting, &pyramid_maps ());
  const Kovo::String<char> source (project ().image (0).c_str ());
  const std::string prefix = project ().mRoot + "opencv/steps_pyramid_";
  StepTotals totals;
  for (auto _ : state) {
    totals.start_run ();
    {
      StepClock clock (totals);
      Pavix::SAMPLER_IMAGE panorama;
      panorama.load_data_file (source);
      clock.lap (STEP::DECODE);
      Pavix::SAMPLER_IMAGE high;
      Pavix::ImageProc::compute_image_rescale (high, panorama, setting.mHighImageWidth, setting.mHighImageHeight);
      clock.lap (STEP::RESIZE);
      Pavix::ImageProc::compute_image_save (high, Kovo::String<char> ((prefix + "high.jpg").c_str ()),
                                            setting.mHighImageCompress);
      clock.lap (STEP::ENCODE);
      Pavix::ImageProc::compute_image_rescale (high, setting.mLowImageWidth, setting.mLowImageHeight);
      clock.lap (STEP::RESIZE);
      Pavix::ImageProc::compute_image_save (high, Kovo::String<char> ((prefix + "low.jpg").c_str ()),
                                            setting.mLowImageCompress);
      clock.lap (STEP::ENCODE);
      Pavix::SAMPLER_IMAGE tile;
      tile.load_data ({pyramid.mTileSide, pyramid.mTileSide});
      const auto write_tile = [&] (const SKY::FACE_MAP &map, const __int64 &x, const __int64 &y,
                                   const std::string &name, const __int64 &quality) {
        SKY::sample_tile (tile, panorama, map, x * pyramid.mTileSide, y * pyramid.mTileSide,
                          &Pavix::spherical_sampler_row);
        clock.lap (STEP::SAMPLE);
        Pavix::ImageProc::compute_image_save (tile, Kovo::String<char> ((prefix + name + ".jpg").c_str ()), quality);
        clock.lap (STEP::ENCODE);
      };
      for_each_tile (pyramid, write_tile);
    }
    totals.end_run (1);
  }
  totals.report (state, 1);
  state.SetItemsProcessed (state.iterations () * 512);
}
BENCHMARK (BM_SkyboxV14Steps)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

}  // namespace
