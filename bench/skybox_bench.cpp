// The Skybox SKYBOX_V7 path on panoramas of 8192 x 4096: for each, six
// 2048 faces at quality 75, then the 4096 x 2048 and the 512 x 256 copy.
//
// - BM_SkyboxFaceMaps: the six face maps, built once per run;
// - BM_SkyboxV7/P: the writer over the first P panoramas (1 or 16) on every
//   hardware thread, as a run with the default settings makes it, the maps
//   built beforehand;
// - BM_SkyboxCodecFloor/P: what no implementation avoids: decoding each
//   panorama and encoding its eight outputs (made once beforehand), on the
//   same pool;
// - BM_SkyboxV7Steps/16: the writer's job step by step on the same pool,
//   each step's CPU and wall time per panorama as counters;
// - BM_OpenCvRemapV7/P: the same outputs through cv::remap with float maps
//   built once (bilinear, columns wrapped), cv::resize and cv::imwrite, one
//   panorama after another on OpenCV's own threads.
//
// And the way back, SKYBOX_V3: the six 2048 faces of each panorama (sampled
// from it once, into caches/skybox/) rebuilt into an 8192 x 4096 panorama:
// - BM_SkyboxPanoramaMap: the map over the output panorama, once per run;
// - BM_SkyboxV3/P: the rebuild over P panoramas on every hardware thread;
// - BM_SkyboxV3CodecFloor/P: decoding the six faces and encoding a panorama.
// - BM_SkyboxV3Steps/16: the rebuild's job step by step, as V7's.
// - BM_SkyboxDepthMaps/P: SKYBOX_V11's depth step, 1024 x 512 depth maps
//   resized to 2048 x 1024, packed and saved as PNG.
//
// Times are wall time and the CPU time of the whole process; BM_SkyboxV7 and
// BM_SkyboxV3 also count the process's user and system seconds, the system
// share and the minor page faults of their loop (bench/process_usage.h).
// bench/skybox_vs_ffmpeg runs these beside ffmpeg's v360 filter on the same
// files and prints the ratios.
//
// The panoramas are those of bench/skybox_bench_project.h; every run writes
// its results below the same folder.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_usage.h"
#include "bench/quiet_console.h"
#include "bench/skybox_bench_project.h"
#include "bench/step_clock.h"
#include "kovo/runtime/runtime_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix_skybox/pool_driver.h"
#include "pavix_skybox/skybox/depth_maps.h"
#include "pavix_skybox/skybox/panorama_rebuild.h"
#include "pavix_skybox/skybox/panorama_writer.h"
#include "pavix_skybox/skybox/skybox_layouts.h"

namespace {

namespace SKY = Pavix::SkyboxProcess::Private;
namespace fs = std::filesystem;
using Kovo::LENGTH;
using kovo_bench::BenchProject;
using kovo_bench::hardware_threads;
using kovo_bench::panorama_name;
using kovo_bench::project;
using kovo_bench::QuietConsole;
using kovo_bench::PANORAMAS;
using kovo_bench::PANORAMA_WIDTH;
using kovo_bench::PANORAMA_HEIGHT;
using kovo_bench::STEP;
using kovo_bench::StepClock;
using kovo_bench::StepTotals;

constexpr int FACE_SIDE = 2048;
constexpr int QUALITY = 75;
constexpr int HIGH_WIDTH = 4096;
constexpr int HIGH_HEIGHT = 2048;
constexpr int LOW_WIDTH = 512;
constexpr int LOW_HEIGHT = 256;

const SKY::FACE_MAPS &face_maps () {
  static const SKY::FACE_MAPS ret = [] {
    const QuietConsole quiet;
    SKY::FACE_MAPS maps;
    SKY::compute_face_maps (maps, hardware_threads (), FACE_SIDE, SKY::compute_face_matrices ());
    return maps;
  }();
  return ret;
}

void BM_SkyboxFaceMaps (benchmark::State &state) {
  const QuietConsole quiet;
  const SKY::FACE_MATRICES matrices = SKY::compute_face_matrices ();
  for (auto _ : state) {
    SKY::FACE_MAPS maps;
    SKY::compute_face_maps (maps, hardware_threads (), FACE_SIDE, matrices);
    benchmark::DoNotOptimize (maps[0].layout ().mAddress);
  }
}
BENCHMARK (BM_SkyboxFaceMaps)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

void BM_SkyboxV7 (benchmark::State &state) {
  const BenchProject &bench = project ();
  const SKY::FACE_MAPS &maps = face_maps ();
  const SKY::PANORAMA_TABLE table = bench.table (int (state.range (0)));
  const SKY::FaceOutput faces {
      .mMaps = &maps,
      .mSampleRow = &Pavix::spherical_sampler_row,
      .mFolder = SKY::RESULTS_TILES_2K,
      .mQuality = QUALITY,
      .mCoverage = SKY::PanoramaCoverage (SKY::COVERED_PANORAMAS::MAIN_DEVICE_FACES, bench.mMainDevice),
      .mCheck = SKY::MAP_CHECK::LEVEL_2K};
  const SKY::CopyOutput copies {.mWritten = true,
                                .mHighWidth = HIGH_WIDTH,
                                .mHighHeight = HIGH_HEIGHT,
                                .mHighQuality = QUALITY,
                                .mLowWidth = LOW_WIDTH,
                                .mLowHeight = LOW_HEIGHT,
                                .mLowQuality = QUALITY};
  const QuietConsole quiet;
  const kovo_bench::ProcessUsage usage;
  for (auto _ : state)
    SKY::compute_write_panoramas (Kovo::String<char> (bench.mRoot.c_str ()), table, hardware_threads (), faces,
                                  copies);
  usage.report (state);
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_SkyboxV7)->Arg (1)->Arg (PANORAMAS)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

// The six faces sampled from a decoded panorama, on each of 1 and of every
// hardware thread at once (each its own panorama), in ns per sample: what the
// sampler costs at full size with the memory traffic of a whole run.
void BM_SkyboxSampleFaces (benchmark::State &state) {
  const SKY::FACE_MAPS &maps = face_maps ();
  Pavix::SAMPLER_IMAGE panorama;
  panorama.load_data_file (Kovo::String<char> (project ().image (state.thread_index () % PANORAMAS).c_str ()));
  Kovo::Buffer<Pavix::SAMPLER_IMAGE, Kovo::ARGC<SKY::CUBE_FACES>> faces;
  for (auto _ : state)
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
      SKY::sample_face (faces[face], panorama, maps[face], &Pavix::spherical_sampler_row);
  state.SetItemsProcessed (state.iterations () * SKY::CUBE_FACES * FACE_SIDE * FACE_SIDE);
}
BENCHMARK (BM_SkyboxSampleFaces)->Threads (1)->Threads (hardware_threads ())->Unit (benchmark::kMillisecond)->UseRealTime ();

// The eight outputs of each panorama, sampled and resized once, each
// panorama's its own because a save refreshes the image it writes.
struct PanoramaOutputs {
  Kovo::Buffer<Pavix::SAMPLER_IMAGE, Kovo::ARGC<SKY::CUBE_FACES>> mFaces;
  Pavix::SAMPLER_IMAGE mHigh;
  Pavix::SAMPLER_IMAGE mLow;
};

std::vector<PanoramaOutputs> &panorama_outputs () {
  static std::vector<PanoramaOutputs> ret = [] {
    std::vector<PanoramaOutputs> outputs (PANORAMAS);
    const auto job = [&] (const __int64 &index) {
      const Kovo::String<char> file (project ().image (int (index)).c_str ());
      PanoramaOutputs &output = outputs[index];
      output.mHigh.load_data_file (file);
      for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
        SKY::sample_face (output.mFaces[face], output.mHigh, face_maps ()[face], &Pavix::spherical_sampler_row);
      Pavix::ImageProc::compute_image_rescale (output.mHigh, HIGH_WIDTH, HIGH_HEIGHT);
      output.mLow.load_data_file (file);
      Pavix::ImageProc::compute_image_rescale (output.mLow, LOW_WIDTH, LOW_HEIGHT);
    };
    const QuietConsole quiet;
    Pavix::run_pool (hardware_threads (), PANORAMAS, job, Pavix::PoolLines ());
    return outputs;
  }();
  return ret;
}

void BM_SkyboxCodecFloor (benchmark::State &state) {
  const BenchProject &bench = project ();
  std::vector<PanoramaOutputs> &outputs = panorama_outputs ();
  const std::string folder = bench.mRoot + "opencv/floor_";
  const auto job = [&] (const __int64 &index) {
    Pavix::SAMPLER_IMAGE panorama;
    panorama.load_data_file (Kovo::String<char> (bench.image (int (index)).c_str ()));
    PanoramaOutputs &output = outputs[index];
    const std::string prefix = folder + panorama_name (int (index));
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
      Pavix::ImageProc::compute_image_save (
          output.mFaces[face], Kovo::String<char> ((prefix + "_face" + std::to_string (face) + ".jpg").c_str ()),
          QUALITY);
    Pavix::ImageProc::compute_image_save (output.mHigh, Kovo::String<char> ((prefix + "_high.jpg").c_str ()),
                                          QUALITY);
    Pavix::ImageProc::compute_image_save (output.mLow, Kovo::String<char> ((prefix + "_low.jpg").c_str ()), QUALITY);
  };
  const QuietConsole quiet;
  for (auto _ : state)
    Pavix::run_pool (hardware_threads (), state.range (0), job, Pavix::PoolLines ());
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_SkyboxCodecFloor)
    ->Arg (1)
    ->Arg (PANORAMAS)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime ()
    ->MeasureProcessCPUTime ();

// The state's count of panoramas as jobs on every hardware thread, each run
// timed for the steps' idle share, and the steps reported.
template <class JOB>
void run_step_jobs (benchmark::State &state, StepTotals &totals, const JOB &job) {
  const QuietConsole quiet;
  for (auto _ : state) {
    totals.start_run ();
    Pavix::run_pool (hardware_threads (), state.range (0), job, Pavix::PoolLines ());
    totals.end_run (hardware_threads ());
  }
  totals.report (state, state.range (0));
  state.SetItemsProcessed (state.iterations () * state.range (0));
}

// The job of BM_SkyboxV7/16 with its steps timed: the calls of the writer's
// job in its order, each face sampled by its worker alone as there, where
// the pool has fewer workers than panoramas. The outputs go to opencv/.
void BM_SkyboxV7Steps (benchmark::State &state) {
  const BenchProject &bench = project ();
  const SKY::FACE_MAPS &maps = face_maps ();
  const std::string folder = bench.mRoot + "opencv/steps_";
  StepTotals totals;
  const auto job = [&] (const __int64 &index) {
    StepClock clock (totals);
    Pavix::SAMPLER_IMAGE image;
    image.load_data_file (Kovo::String<char> (bench.image (int (index)).c_str ()));
    clock.lap (STEP::DECODE);
    SKY::FACE_IMAGES images;
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
      SKY::sample_face (images[face], image, maps[face], &Pavix::spherical_sampler_row);
    clock.lap (STEP::SAMPLE);
    const std::string prefix = folder + panorama_name (int (index));
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
      Pavix::ImageProc::compute_image_save (
          images[face], Kovo::String<char> ((prefix + "_face" + std::to_string (face) + ".jpg").c_str ()), QUALITY);
    clock.lap (STEP::ENCODE);
    Pavix::ImageProc::compute_image_rescale (image, HIGH_WIDTH, HIGH_HEIGHT);
    clock.lap (STEP::RESIZE);
    Pavix::ImageProc::compute_image_save (image, Kovo::String<char> ((prefix + "_high.jpg").c_str ()), QUALITY);
    clock.lap (STEP::ENCODE);
    Pavix::ImageProc::compute_image_rescale (image, LOW_WIDTH, LOW_HEIGHT);
    clock.lap (STEP::RESIZE);
    Pavix::ImageProc::compute_image_save (image, Kovo::String<char> ((prefix + "_low.jpg").c_str ()), QUALITY);
    clock.lap (STEP::ENCODE);
  };
  run_step_jobs (state, totals, job);
}
BENCHMARK (BM_SkyboxV7Steps)->Arg (PANORAMAS)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

// The face maps as OpenCV's remap takes them: pixel positions in float,
// the pixel centres at half-integers as in the face writer's sampler.
const std::vector<cv::Mat> &remap_maps () {
  static const std::vector<cv::Mat> ret = [] {
    std::vector<cv::Mat> maps;
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++) {
      cv::Mat map (FACE_SIDE, FACE_SIDE, CV_32FC2);
      for (int y = 0; y < FACE_SIDE; y++)
        for (int x = 0; x < FACE_SIDE; x++) {
          const SKY::SAMPLE_POINT &point = face_maps ()[face].get (x, y);
          map.at<cv::Vec2f> (y, x) =
              cv::Vec2f (float (point[0] * PANORAMA_WIDTH - 0.5), float (point[1] * PANORAMA_HEIGHT - 0.5));
        }
      maps.push_back (map);
    }
    return maps;
  }();
  return ret;
}

void BM_OpenCvRemapV7 (benchmark::State &state) {
  const BenchProject &bench = project ();
  const std::vector<cv::Mat> &maps = remap_maps ();
  const std::vector<int> parameters {cv::IMWRITE_JPEG_QUALITY, QUALITY};
  for (auto _ : state)
    for (int index = 0; index < state.range (0); index++) {
      const cv::Mat panorama = cv::imread (bench.image (index));
      const std::string prefix = bench.mRoot + "opencv/" + panorama_name (index);
      for (int face = 0; face < SKY::CUBE_FACES; face++) {
        cv::Mat output;
        cv::remap (panorama, output, maps[face], cv::noArray (), cv::INTER_LINEAR, cv::BORDER_WRAP);
        cv::imwrite (prefix + "_face" + std::to_string (face) + ".jpg", output, parameters);
      }
      cv::Mat high;
      cv::Mat low;
      cv::resize (panorama, high, cv::Size (HIGH_WIDTH, HIGH_HEIGHT), 0, 0, cv::INTER_LINEAR);
      cv::imwrite (prefix + "_high.jpg", high, parameters);
      cv::resize (high, low, cv::Size (LOW_WIDTH, LOW_HEIGHT), 0, 0, cv::INTER_LINEAR);
      cv::imwrite (prefix + "_low.jpg", low, parameters);
    }
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_OpenCvRemapV7)
    ->Arg (1)
    ->Arg (PANORAMAS)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime ()
    ->MeasureProcessCPUTime ();

}  // namespace

namespace {

constexpr int DEPTH_WIDTH = 1024;
constexpr int DEPTH_HEIGHT = 512;

// The faces of every panorama and a depth map for it, made on first use.
const BenchProject &rebuild_project () {
  static const BenchProject &ret = [] () -> const BenchProject & {
    const BenchProject &bench = project ();
    const std::string marker = bench.mRoot + "caches/skybox/.prepared";
    if (!fs::exists (marker)) {
      const auto job = [&] (const __int64 &index) {
        Pavix::SAMPLER_IMAGE panorama;
        panorama.load_data_file (Kovo::String<char> (bench.image (int (index)).c_str ()));
        for (LENGTH face = 0; face < SKY::CUBE_FACES; face++) {
          Pavix::SAMPLER_IMAGE sampled;
          SKY::sample_face (sampled, panorama, face_maps ()[face], &Pavix::spherical_sampler_row);
          Pavix::ImageProc::compute_image_save (
              sampled,
              Kovo::String<char> ((bench.mRoot + "caches/skybox/" + panorama_name (int (index)) + "_skybox" +
                                   std::to_string (face) + ".jpg")
                                      .c_str ()),
              90);
        }
      };
      const QuietConsole quiet;
      Pavix::run_pool (hardware_threads (), PANORAMAS, job, Pavix::PoolLines ());
      // Depths in millimetres that vary over the image as a room's do.
      cv::Mat depth (DEPTH_HEIGHT, DEPTH_WIDTH, CV_16UC1);
      for (int y = 0; y < DEPTH_HEIGHT; y++)
        for (int x = 0; x < DEPTH_WIDTH; x++)
          depth.at<unsigned short> (y, x) = (unsigned short) (800 + (x * 37 + y * 91) % 6000);
      for (int index = 0; index < PANORAMAS; index++)
        cv::imwrite (bench.mRoot + "caches/depthmap_web/" + panorama_name (index) + ".png", depth);
      std::ofstream (marker) << PANORAMAS << "\n";
    }
    return bench;
  }();
  return ret;
}

const SKY::PANORAMA_MAP &panorama_map () {
  static const SKY::PANORAMA_MAP ret = [] {
    const QuietConsole quiet;
    SKY::PANORAMA_MAP map;
    SKY::compute_panorama_map (map, hardware_threads (), PANORAMA_WIDTH, PANORAMA_HEIGHT,
                               SKY::compute_inverse_face_matrices ());
    return map;
  }();
  return ret;
}

void BM_SkyboxPanoramaMap (benchmark::State &state) {
  const QuietConsole quiet;
  const SKY::FACE_MATRICES inverse = SKY::compute_inverse_face_matrices ();
  for (auto _ : state) {
    SKY::PANORAMA_MAP map;
    SKY::compute_panorama_map (map, hardware_threads (), PANORAMA_WIDTH, PANORAMA_HEIGHT, inverse);
    benchmark::DoNotOptimize (map.layout ().mAddress);
  }
}
BENCHMARK (BM_SkyboxPanoramaMap)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

void BM_SkyboxV3 (benchmark::State &state) {
  const BenchProject &bench = rebuild_project ();
  const SKY::PANORAMA_MAP &map = panorama_map ();
  const SKY::PANORAMA_TABLE table = bench.table (int (state.range (0)));
  const Kovo::BitSet<> main_device = BenchProject::main_device (int (state.range (0)));
  const QuietConsole quiet;
  const kovo_bench::ProcessUsage usage;
  for (auto _ : state)
    SKY::compute_rebuild_panoramas (Kovo::String<char> (bench.mRoot.c_str ()), table, main_device, hardware_threads (),
                                    map, FACE_SIDE, QUALITY);
  usage.report (state);
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_SkyboxV3)->Arg (1)->Arg (PANORAMAS)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

void BM_SkyboxV3CodecFloor (benchmark::State &state) {
  const BenchProject &bench = rebuild_project ();
  // The panoramas to encode, one per job: a save refreshes its image.
  static std::vector<Pavix::SAMPLER_IMAGE> outputs (PANORAMAS);
  if (outputs[0].cw () == 0)
    for (int index = 0; index < PANORAMAS; index++)
      outputs[index].load_data_file (Kovo::String<char> (bench.image (index).c_str ()));
  const auto job = [&] (const __int64 &index) {
    const std::string name = panorama_name (int (index));
    SKY::FACE_IMAGES faces;
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
      faces[face].load_data_file (Kovo::String<char> (
          (bench.mRoot + "caches/skybox/" + name + "_skybox" + std::to_string (face) + ".jpg").c_str ()));
    Pavix::ImageProc::compute_image_save (
        outputs[index], Kovo::String<char> ((bench.mRoot + "opencv/floor_" + name + "_rebuilt.jpg").c_str ()),
        QUALITY);
  };
  const QuietConsole quiet;
  for (auto _ : state)
    Pavix::run_pool (hardware_threads (), state.range (0), job, Pavix::PoolLines ());
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_SkyboxV3CodecFloor)
    ->Arg (1)
    ->Arg (PANORAMAS)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime ()
    ->MeasureProcessCPUTime ();

// The job of BM_SkyboxV3/16 with its steps timed, as BM_SkyboxV7Steps.
void BM_SkyboxV3Steps (benchmark::State &state) {
  const BenchProject &bench = rebuild_project ();
  const SKY::PANORAMA_MAP &map = panorama_map ();
  StepTotals totals;
  const auto job = [&] (const __int64 &index) {
    StepClock clock (totals);
    const std::string name = panorama_name (int (index));
    SKY::FACE_IMAGES faces;
    for (LENGTH face = 0; face < SKY::CUBE_FACES; face++)
      faces[face].load_data_file (Kovo::String<char> (
          (bench.mRoot + "caches/skybox/" + name + "_skybox" + std::to_string (face) + ".jpg").c_str ()));
    clock.lap (STEP::DECODE);
    Pavix::SAMPLER_IMAGE output;
    SKY::rebuild_panorama (output, faces, map, &Pavix::texture_sampler_row);
    clock.lap (STEP::SAMPLE);
    Pavix::ImageProc::compute_image_save (
        output, Kovo::String<char> ((bench.mRoot + "opencv/steps_" + name + "_rebuilt.jpg").c_str ()), QUALITY);
    clock.lap (STEP::ENCODE);
  };
  run_step_jobs (state, totals, job);
}
BENCHMARK (BM_SkyboxV3Steps)->Arg (PANORAMAS)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

void BM_SkyboxDepthMaps (benchmark::State &state) {
  const BenchProject &bench = rebuild_project ();
  const SKY::PANORAMA_TABLE table = bench.table (int (state.range (0)));
  const QuietConsole quiet;
  for (auto _ : state)
    SKY::compute_write_depth_maps (Kovo::String<char> (bench.mRoot.c_str ()), table, hardware_threads (), 2048, 1024);
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_SkyboxDepthMaps)->Arg (PANORAMAS)->Unit (benchmark::kMillisecond)->UseRealTime ()->MeasureProcessCPUTime ();

}  // namespace
