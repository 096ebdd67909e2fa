// The ImageROI18 process over 100 panoramas of 8192 x 4096: the two real
// photographs resized once and copied under 100 names, with the sample
// generator's region lists in turn (four corners; four edge strips and a
// pixel; the nadir strip and a square over it; none).
//
// - BM_ImageROI18Run: the whole process as the host runs it, on THREADS
//   workers, with its peak resident memory against 1.2 x THREADS x (a
//   decoded panorama and its 8-bit mask);
// - BM_ImageROI18CodecFloor: what no implementation avoids: decoding the
//   same panoramas and encoding them at the same quality on the same
//   workers. "run/floor" sets the run against it when both ran;
// - BM_RepairMarked/K, BM_RepairTelea/K, BM_RepairNavierStokes/K: the
//   repair of one decoded panorama with list K: the process's own against
//   OpenCV's cv::inpaint (radius 3) on the same mask. Time only: the results
//   differ by design.
//
// The project is made once into $PAVIX_IMAGE_ROI_BENCH_FOLDER (default
// /tmp/pavix_image_roi_bench); its marker is written last, so a preparation
// that was cut short is made again. Both runs fork a child per iteration,
// as the host makes one run per process: run them first (with
// --benchmark_filter=BM_ImageROI18), while no other thread runs.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/quiet_console.h"
#include "kovo/runtime/runtime_proc.h"
#include "pavix_common/image_proc.h"
#include "pavix/process.h"
#include "pavix_skybox/pool_driver.h"
#include "tools/sample_project/image_roi.h"

namespace {

using kovo_bench::RunResult;
using kovo_bench::StepTimer;
using kovo_bench::file_exists;
using kovo_bench::run_in_child;

constexpr int PANORAMAS = 100;
constexpr int PANORAMA_WIDTH = 8192;
constexpr int PANORAMA_HEIGHT = 4096;
constexpr int QUALITY = 95;
constexpr int REGION_LISTS = 4;

int threads () { return std::min (8, int (Kovo::RuntimeProc::thread_concurrency ())); }

std::string bench_folder () {
  const char *folder = std::getenv ("PAVIX_IMAGE_ROI_BENCH_FOLDER");
  return std::string (folder != nullptr && folder[0] != 0 ? folder : "/tmp/pavix_image_roi_bench") + "/";
}

std::string panorama_id (const int &index) {
  std::string ret = std::to_string (index);
  return "pano" + std::string (3 - ret.size (), '0') + ret;
}

std::string source_photo (const int &index) {
  return std::string (PAVIX_PANORAMAS "/") + (index % 2 == 0 ? "petra.jpg" : "taj-mahal.jpg");
}

void write_text (const std::string &path, const std::string &text) {
  std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

// The project folder, made on first use; empty when the preparation fails.
const std::string &project () {
  static const std::string ret = [] () -> std::string {
    const std::string folder = bench_folder ();
    const std::string marker = folder + ".prepared";
    if (file_exists (marker))
      return folder;
    std::filesystem::create_directories (folder + "extras/images");
    std::filesystem::create_directories (folder + "caches/images");
    std::vector<std::string> ids;
    for (int source = 0; source < 2; source++) {
      cv::Mat resized;
      cv::resize (cv::imread (source_photo (source)), resized, cv::Size (PANORAMA_WIDTH, PANORAMA_HEIGHT), 0, 0,
                  cv::INTER_CUBIC);
      if (!cv::imwrite (folder + "extras/images/" + panorama_id (source) + ".jpg", resized,
                        {cv::IMWRITE_JPEG_QUALITY, 90}))
        return std::string ();
    }
    for (int i = 0; i < PANORAMAS; i++) {
      ids.push_back (panorama_id (i));
      if (i >= 2)
        std::filesystem::copy_file (folder + "extras/images/" + panorama_id (i % 2) + ".jpg",
                                    folder + "extras/images/" + ids.back () + ".jpg",
                                    std::filesystem::copy_options::overwrite_existing);
    }
    write_text (folder + "extras/image-ROI.json",
                Pavix::SampleProject::image_roi_json (ids, PANORAMA_WIDTH, PANORAMA_HEIGHT));
    write_text (folder + "caches/split_data.json", "{\"ImageROI18Process\": {}}\n");
    write_text (folder + "setting.xml", "<_Morlane><ImageROI18Process><mThreadConcurrency v=\"" +
                                            std::to_string (threads ()) + "\"/><mPanoramaImageCompress v=\"" +
                                            std::to_string (QUALITY) + "\"/></ImageROI18Process></_Morlane>");
    std::ofstream (marker) << PANORAMAS << "\n";
    return folder;
  } ();
  return ret;
}

// The time of the last floor run per iteration, for "run/floor".
double gFloorSeconds = 0;

// One child per iteration; the memory counters are those of the run with the
// highest peak. Returns the mean seconds, 0 on failure.
template <class CALL>
double run_iterations (benchmark::State &state, CALL &&call) {
  if (project ().empty ()) {
    state.SkipWithError ("the preparation of the project failed");
    return 0;
  }
  RunResult highest;
  double seconds = 0;
  for (auto _ : state) {
    const RunResult run = run_in_child (call);
    if (run.mError[0] != 0) {
      state.SkipWithError (run.mError);
      return 0;
    }
    state.SetIterationTime (run.mSeconds);
    seconds += run.mSeconds;
    if (run.mPeak >= highest.mPeak)
      highest = run;
  }
  const double panorama_bytes = double (PANORAMA_WIDTH) * PANORAMA_HEIGHT * (3 + 1);
  const double budget = 1.2 * threads () * panorama_bytes;
  state.counters["threads"] = threads ();
  state.counters["peak_MiB"] = highest.mPeak / 1048576;
  state.counters["start_MiB"] = highest.mStartRss / 1048576;
  state.counters["budget_MiB"] = budget / 1048576;
  state.counters["peak/budget"] = highest.mPeak / budget;
  state.SetItemsProcessed (state.iterations () * PANORAMAS);
  return seconds / double (state.iterations ());
}

void BM_ImageROI18CodecFloor (benchmark::State &state) {
  gFloorSeconds = run_iterations (state, [] (StepTimer &) {
    const Kovo::String<char> working (project ().c_str ());
    Pavix::run_quiet_pool (threads (), PANORAMAS, [&] (const __int64 &index) {
      const std::string id = panorama_id (int (index));
      Kovo::Image<Pavix::ImageProc::BGR> panorama;
      panorama.load_data_file (working + Kovo::String<char> (("extras/images/" + id + ".jpg").c_str ()));
      Pavix::ImageProc::compute_image_save (
          panorama, working + Kovo::String<char> (("caches/images/" + id + ".jpg").c_str ()), QUALITY);
    });
  });
}
BENCHMARK (BM_ImageROI18CodecFloor)->Unit (benchmark::kMillisecond)->UseManualTime ()->Iterations (2);

void BM_ImageROI18Run (benchmark::State &state) {
  const double seconds = run_iterations (state, [] (StepTimer &) {
    Kovo::StrongRef<Pavix::Process> process = Pavix::create_ImageROI18Process ();
    // The host names the folder without a closing slash.
    const std::string folder = project ().substr (0, project ().size () - 1);
    process.to ().initialize (Kovo::String<char> (folder.c_str ()));
    process.to ().execute ();
  });
  if (seconds > 0 && gFloorSeconds > 0)
    state.counters["run/floor"] = seconds / gFloorSeconds;
}
BENCHMARK (BM_ImageROI18Run)->Unit (benchmark::kMillisecond)->UseManualTime ()->Iterations (2);

// One decoded photograph and the mask of region list K, made once per list.
struct RepairInput {
  Kovo::Image<Pavix::ImageProc::BGR> mPanorama;
  Kovo::Image<unsigned char> mMask;
};

RepairInput &repair_input (const int &list) {
  static std::vector<RepairInput> ret = [] {
    std::vector<RepairInput> inputs (REGION_LISTS);
    const cv::Mat photo = [] {
      cv::Mat resized;
      cv::resize (cv::imread (source_photo (0)), resized, cv::Size (PANORAMA_WIDTH, PANORAMA_HEIGHT), 0, 0,
                  cv::INTER_CUBIC);
      return resized;
    } ();
    for (int k = 0; k < REGION_LISTS; k++) {
      inputs[k].mPanorama.load_data ({PANORAMA_WIDTH, PANORAMA_HEIGHT});
      const auto pixels = inputs[k].mPanorama.native ();
      photo.copyTo (pixels.to ());
      inputs[k].mMask.load_data ({PANORAMA_WIDTH, PANORAMA_HEIGHT});
      const auto mask = inputs[k].mMask.native ();
      cv::Mat &marks = mask.to ();
      marks.setTo (0);
      for (const Pavix::SampleProject::PixelRectangle &r :
           Pavix::SampleProject::roi_rectangles (std::size_t (k), PANORAMA_WIDTH, PANORAMA_HEIGHT))
        marks (cv::Rect (int (r.mX), int (r.mY), int (r.mWidth), int (r.mHeight))).setTo (255);
    }
    return inputs;
  } ();
  return ret[std::size_t (list)];
}

void report_marked (benchmark::State &state, const cv::Mat &marks) {
  state.counters["marked_pixels"] = double (cv::countNonZero (marks));
}

void BM_RepairMarked (benchmark::State &state) {
  // The repair of an already repaired picture costs the same: the input is
  // repaired in place, again and again.
  RepairInput &input = repair_input (int (state.range (0)));
  for (auto _ : state) {
    Pavix::ImageProc::compute_image_inpaint (input.mPanorama, input.mMask);
    benchmark::ClobberMemory ();
  }
  const auto marks = input.mMask.native ();
  report_marked (state, marks.to ());
}
BENCHMARK (BM_RepairMarked)->DenseRange (0, REGION_LISTS - 1)->Unit (benchmark::kMillisecond);

void opencv_repair (benchmark::State &state, const int &method) {
  RepairInput &input = repair_input (int (state.range (0)));
  const auto source = input.mPanorama.native ();
  const auto marks = input.mMask.native ();
  cv::Mat repaired;
  for (auto _ : state) {
    cv::inpaint (source.to (), marks.to (), repaired, 3, method);
    benchmark::ClobberMemory ();
  }
  report_marked (state, marks.to ());
}

void BM_RepairTelea (benchmark::State &state) { opencv_repair (state, cv::INPAINT_TELEA); }
BENCHMARK (BM_RepairTelea)->DenseRange (0, REGION_LISTS - 1)->Unit (benchmark::kMillisecond);

void BM_RepairNavierStokes (benchmark::State &state) { opencv_repair (state, cv::INPAINT_NS); }
BENCHMARK (BM_RepairNavierStokes)->DenseRange (0, REGION_LISTS - 1)->Unit (benchmark::kMillisecond);

}  // namespace
