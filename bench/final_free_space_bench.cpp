// The FinalFreeSpace process on sample projects of 1e5, 1e6 and 1e7 points:
//
// - BM_FinalFreeSpaceProcess/N: one whole run (new process object,
//   initialize, execute) as the host makes it, with the peak resident memory
//   of the run against the two buffers it cannot do without, the point
//   cloud (N x 32 bytes) and the cover image (W x H x 4 bytes);
// - BM_FinalFreeSpaceNodes/N: the node bodies' computations called directly
//   in the graph's order of evaluation, one timer per step. Reading the cloud
//   and building the k-d tree over it are the part that no implementation
//   avoids; "total/unavoidable" says what the rest costs on top of it, and
//   "total/nlogn" shows how the whole grows with N.
//
// The projects are made once by the sample-project generator into
// /tmp/pavix_ffs_bench/<N>/ and reused by later runs (the generator writes
// the same bytes for the same arguments); their files are in the page cache
// when they are read. Every run writes its results into that folder again.
//
// Each measured run is made in a child process of its own, forked while the
// benchmark runs no other thread (run these with --benchmark_filter), as the
// host makes one run per process: glibc keeps much of what the worker
// threads' arenas held resident after the pools are gone, and malloc_trim
// does not give it back, so a second run in the same process would start
// tens of megabytes higher. The console is silenced in the child.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/child_run.h"
#include "bench/quiet_console.h"
#include "kovo/runtime/platform_file.h"
#include "pavix/process.h"
#include "pavix_common/consistency_document_proc.h"
#include "pavix_common/kd_tree.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/cover_image.h"
#include "pavix_skybox/final_free_space/cover_info_json.h"
#include "pavix_skybox/final_free_space/cover_tiles.h"
#include "pavix_skybox/final_free_space/final_free_space_grid.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "pavix_skybox/final_free_space/final_free_space_paths.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "pavix_skybox/final_free_space/final_free_space_writer.h"
#include "pavix_skybox/process_paths.h"
#include "pavix_skybox/project_layout.h"
#include "pavix_skybox/spherical_sampler.h"

namespace {

namespace FFS = Pavix::FinalFreeSpaceProcess::Private;
using kovo_bench::QuietConsole;
using kovo_bench::RunResult;
using kovo_bench::StepTimer;
using kovo_bench::file_exists;
using kovo_bench::run_in_child;
using kovo_bench::seconds_since;
using Clock = kovo_bench::Clock;

constexpr char CACHE_ROOT[] = "/tmp/pavix_ffs_bench";

// The project of count points, generated on first use, or empty when the
// generator fails. The marker is written last, so a generation that was cut
// short is made again.
std::string sample_project (const std::int64_t &count) {
  const std::string ret = std::string (CACHE_ROOT) + "/" + std::to_string (count);
  const std::string marker = ret + "/.generated";
  if (file_exists (marker))
    return ret;
  const std::string command = std::string ("mkdir -p '") + CACHE_ROOT + "' && '" PAVIX_SAMPLE_PROJECT_PATH "' '" + ret +
                              "' --points " + std::to_string (count) + " > /dev/null";
  if (std::system (command.c_str ()) != 0)
    return std::string ();
  std::ofstream (marker) << count << "\n";
  return ret;
}

// The cover's width times height from the "info.json" that the run wrote.
double cover_pixels (const std::string &folder) {
  const Kovo::JsonParser info =
      Pavix::ConsistencyProc::load_json (Kovo::String<char> ((folder + "/results/laserData/cover/info.json").c_str ()));
  const Kovo::JsonParser resolution = info.child (Pavix::byte_text ("resolution"));
  const double width = double (resolution.child (Pavix::byte_text ("width")).value (__int64 (0)));
  const double height = double (resolution.child (Pavix::byte_text ("height")).value (__int64 (0)));
  return width * height;
}

// Runs the child once per iteration; the time of the run is the iteration's
// time, the memory counters are those of the run with the highest peak.
template <class CALL>
bool run_iterations (benchmark::State &state, const std::string &folder, CALL &&call, RunResult &sum, RunResult &highest) {
  if (folder.empty ()) {
    state.SkipWithError ("the sample-project generator failed");
    return false;
  }
  for (auto _ : state) {
    const RunResult run = run_in_child (call);
    if (run.mError[0] != 0) {
      state.SkipWithError (run.mError);
      return false;
    }
    state.SetIterationTime (run.mSeconds);
    if (run.mPeak - run.mStartRss >= highest.mPeak - highest.mStartRss)
      highest = run;
    kovo_bench::add_steps (sum, run);
  }
  return true;
}

// The memory counters: raw peak, resident set at the start of the run, the
// run's own peak above it, the two necessary buffers and the ratios (goal:
// run_peak below 3 x (cloud + cover)).
void report_memory (benchmark::State &state, const std::string &folder, const RunResult &run) {
  const double cloud_bytes = double (state.range (0)) * double (sizeof (FFS::NDS_mFinalPointCloud));
  const double cover_bytes = cover_pixels (folder) * 4;
  state.counters["peak_MB"] = run.mPeak / 1e6;
  state.counters["start_MB"] = run.mStartRss / 1e6;
  state.counters["run_peak_MB"] = (run.mPeak - run.mStartRss) / 1e6;
  state.counters["cloud_MB"] = cloud_bytes / 1e6;
  state.counters["cover_MB"] = cover_bytes / 1e6;
  state.counters["peak/(cloud+cover)"] = run.mPeak / (cloud_bytes + cover_bytes);
  state.counters["run_peak/(cloud+cover)"] = (run.mPeak - run.mStartRss) / (cloud_bytes + cover_bytes);
}

void BM_FinalFreeSpaceProcess (benchmark::State &state) {
  const std::string folder = sample_project (state.range (0));
  RunResult sum;
  RunResult highest;
  const bool completed = run_iterations (state, folder, [&folder] (StepTimer &) {
    Kovo::StrongRef<Pavix::Process> process = Pavix::create_FinalFreeSpaceProcess ();
    process.to ().initialize (Kovo::String<char> (folder.c_str ()));
    process.to ().execute ();
  }, sum, highest);
  if (completed)
    report_memory (state, folder, highest);
}

// The steps of one run in the order of evaluation. The values are released
// where the graph's clean mode releases them: the k-d tree after the grid,
// the grid and its order after the OBJ writer, the cloud after the cover
// image, the cover after its tiles.
void run_node_steps (const std::string &folder, StepTimer &step) {
  const Kovo::String<char> working ((folder + "/").c_str ());
  const auto path = [&working] (const char *relative) { return Pavix::path_of (working, relative); };
  Pavix::compute_build_free_space_folders (working);
  FFS::NDS_mSetting setting {};
  step ("settings", [&] { setting = FFS::compute_read_setting (FFS::compute_setting_xml (working)); });
  Kovo::Array<FFS::NDS_mPanorama, Kovo::ARGC<-2>> panorama;
  step ("panoramas", [&] { panorama = FFS::compute_read_panorama (Pavix::ConsistencyProc::load_json (path (FFS::PANORAMA_JSON))); });
  __int64 total = 0;
  step ("chunk_table", [&] {
    FFS::compute_read_chunk (Pavix::ConsistencyProc::load_json (path (FFS::CHUNK_JSON)), total);
  });
  Kovo::Array<FFS::NDS_mFinalPointCloud, Kovo::ARGC<-2>> cloud;
  step ("point_cloud", [&] { cloud = FFS::compute_read_point_cloud (path (FFS::POINT_CLOUD_BIN), total); });
  {
    Pavix::KD_Tree tree;
    step ("kd_tree", [&] { tree = FFS::compute_kd_tree (cloud); });
    FFS::FINAL_FREE_SPACE grid;
    step ("grid", [&] { grid = FFS::compute_final_free_space (setting, panorama, cloud, tree); });
    tree = Pavix::KD_Tree ();
    FFS::FINAL_FREE_SPACE_ORDER order;
    step ("order", [&] { order = FFS::compute_final_free_space_order (setting, grid); });
    step ("csv", [&] { FFS::compute_write_final_free_space_csv (path (FFS::FREE_SPACE_CSV), grid, order); });
    step ("obj", [&] {
      FFS::compute_write_final_free_space_obj (path (FFS::FREE_SPACE_OBJ), setting, grid, order);
    });
  }
  FFS::BOUNDING_BOX box;
  step ("bounding_box", [&] { box = FFS::compute_bounding_box (cloud); });
  FFS::COVER_RESOLUTION resolution;
  step ("cover_resolution", [&] { resolution = FFS::compute_cover_resolution (setting, box); });
  FFS::COVER_MATRIX matrix;
  step ("cover_matrix", [&] { matrix = FFS::compute_cover_matrix (setting, resolution); });
  FFS::COVER_ZOOM_RANK zoom;
  step ("zoom", [&] { zoom = FFS::compute_cover_zoom_rank (setting, resolution); });
  FFS::COVER_IMAGE image;
  step ("cover_image", [&] {
    image = FFS::compute_cover_image (setting, path (FFS::REIMAGES_FOLDER), resolution, panorama, cloud, Pavix::SAMPLER_COLOR (&Pavix::spherical_sampler_color),
                                      matrix);
  });
  cloud = Kovo::Array<FFS::NDS_mFinalPointCloud, Kovo::ARGC<-2>> ();
  {
    FFS::FINAL_FREE_SPACE_COVER_ZOOM_QUADRA_TREE quadra;
    step ("quadra_tree", [&] { quadra = FFS::compute_cover_quadra_tree (setting, zoom, image); });
    step ("png_tiles", [&] { FFS::compute_write_cover_png (path (FFS::COVER_PNG), path (FFS::COVER_FOLDER), setting, image, zoom, quadra); });
  }
  image = FFS::COVER_IMAGE ();
  step ("info_json", [&] { FFS::compute_write_cover_info_json (path (FFS::COVER_INFO_JSON), setting, resolution, zoom, matrix); });
}

void BM_FinalFreeSpaceNodes (benchmark::State &state) {
  const std::string folder = sample_project (state.range (0));
  RunResult sum;
  RunResult highest;
  if (!run_iterations (state, folder, [&folder] (StepTimer &step) { run_node_steps (folder, step); }, sum, highest))
    return;
  const double runs = double (state.iterations ());
  double total = 0;
  double unavoidable = 0;
  double peak = highest.mStartRss;
  for (Kovo::LENGTH i = 0; i < sum.mStepCount; i++) {
    const std::string name = sum.mStepName[i];
    const double seconds = sum.mStepSeconds[i] / runs;
    state.counters["s_" + name] = seconds;
    total += seconds;
    if (name == "point_cloud" || name == "kd_tree")
      unavoidable += seconds;
    // Where the peak is reached: the steps that raised the high-water mark by more than a megabyte.
    if (highest.mStepPeak[i] - peak > 1e6)
      state.counters["MB_raised_by_" + name] = (highest.mStepPeak[i] - peak) / 1e6;
    peak = Kovo::_MAX_ (peak, highest.mStepPeak[i]);
  }
  const double n = double (state.range (0));
  state.counters["s_total"] = total;
  state.counters["s_unavoidable"] = unavoidable;
  state.counters["total/unavoidable"] = total / unavoidable;
  state.counters["total/nlogn_ns"] = total * 1e9 / (n * std::log2 (n));
  report_memory (state, folder, highest);
}

// The big sizes run once each, so that the whole program stays within minutes.
void sizes (benchmark::internal::Benchmark *bench) { bench->UseManualTime ()->Unit (benchmark::kSecond); }

BENCHMARK (BM_FinalFreeSpaceProcess)->Apply (sizes)->Arg (100000)->Iterations (3);
BENCHMARK (BM_FinalFreeSpaceProcess)->Apply (sizes)->Arg (1000000)->Iterations (1);
BENCHMARK (BM_FinalFreeSpaceProcess)->Apply (sizes)->Arg (10000000)->Iterations (1);
BENCHMARK (BM_FinalFreeSpaceNodes)->Apply (sizes)->Arg (100000)->Iterations (3);
BENCHMARK (BM_FinalFreeSpaceNodes)->Apply (sizes)->Arg (1000000)->Iterations (1);
BENCHMARK (BM_FinalFreeSpaceNodes)->Apply (sizes)->Arg (10000000)->Iterations (1);

}  // namespace
