// The cover colouring of a generated project (1e6 points, four 2048 x 1024
// panoramas), on 1 and on 8 workers: with the points bucketed by panorama
// once, so that each job visits only its own, against every job scanning the
// whole cloud for its points (after a counting pass that gives each job the
// first rank of its points). The decoding of the panoramas alone is measured
// beside them, since it is part of every job. A second form of the project
// lists each panorama 16 times and spreads the points over the 64 entries,
// as a larger scan would: there each scanning job reads the whole cloud for a
// sixty-fourth of it.
//
// The project is written once per run by the sample-project generator, which
// is looked up beside this program's build folder
// (<build>/tools/pavix_sample_project); without it the cases are skipped.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kovo/debugger/console_proc.h"
#include "pavix_common/database_lite.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/cover_image.h"
#include "pavix_skybox/final_free_space/final_free_space_input.h"
#include "pavix_skybox/final_free_space/final_free_space_paths.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "pavix_skybox/process_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace Pavix::FinalFreeSpaceProcess::Private;
using Kovo::ARGC;
using Kovo::LENGTH;

constexpr LENGTH POINT_COUNT = 1000000;

std::string generator_path () {
  char executable[4096] = {};
  const ssize_t length = ::readlink ("/proc/self/exe", executable, sizeof (executable) - 1);
  if (length <= 0)
    return {};
  return (fs::path (std::string (executable, std::size_t (length))).parent_path ().parent_path () / "tools" /
          "pavix_sample_project")
      .string ();
}

// The inputs of the colouring as the process's nodes would hand them over.
class CoverProject {
 public:
  CoverProject () {
    const std::string generator = generator_path ();
    if (!fs::exists (generator))
      return;
    std::string folder = (fs::temp_directory_path () / "pavix_cover_bench_XXXXXX").string ();
    if (::mkdtemp (folder.data ()) == nullptr)
      return;
    mFolder = folder + "/";
    const std::string command =
        "'" + generator + "' '" + mFolder + "' --points " + std::to_string (POINT_COUNT) + " > /dev/null";
    if (std::system (command.c_str ()) != 0)
      return;
    const Kovo::String<char> working (mFolder.c_str ());
    mReimagesFolder = Pavix::path_of (working, REIMAGES_FOLDER);
    mSetting = compute_read_setting (Kovo::XmlParser ());
    mPanorama = compute_read_panorama (Pavix::ConsistencyProc::load_json (Pavix::path_of (working, PANORAMA_JSON)));
    const Kovo::String<char> cloud_path = Pavix::path_of (working, POINT_CLOUD_BIN);
    LENGTH count = 0;
    {
      Pavix::DatabaseLite<NDS_mFinalPointCloud> store (cloud_path);
      store.link (true, false);
      count = store.length ();
    }
    mFinalPointCloud = compute_read_point_cloud (cloud_path, count);
    mResolution = compute_cover_resolution (mSetting, compute_bounding_box (mFinalPointCloud));
    mMatrix = compute_cover_matrix (mSetting, mResolution);
    mReady = true;
  }

  // The same project with every panorama listed `copies` times; point k goes
  // to copy k % copies of its panorama.
  CoverProject (const CoverProject &that, const LENGTH &copies)
      : mReady (that.mReady), mReimagesFolder (that.mReimagesFolder), mSetting (that.mSetting),
        mResolution (that.mResolution), mMatrix (that.mMatrix) {
    const LENGTH panoramas = that.mPanorama.length ();
    mPanorama = Kovo::Array<NDS_mPanorama, ARGC<-2>> (panoramas * copies);
    for (LENGTH i = 0; i < mPanorama.length (); i++)
      mPanorama[i] = that.mPanorama[i % panoramas];
    mFinalPointCloud = that.mFinalPointCloud;
    for (LENGTH k = 0; k < mFinalPointCloud.length (); k++)
      mFinalPointCloud[k].mPanoramaIndex += panoramas * (k % copies);
  }

  ~CoverProject () {
    if (!mFolder.empty ())
      fs::remove_all (mFolder);
  }

  bool mReady = false;
  std::string mFolder;
  Kovo::String<char> mReimagesFolder;
  NDS_mSetting mSetting {};
  Kovo::Array<NDS_mPanorama, ARGC<-2>> mPanorama;
  Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> mFinalPointCloud;
  COVER_RESOLUTION mResolution;
  COVER_MATRIX mMatrix;
  const Pavix::SAMPLER_COLOR mSampler = Pavix::SAMPLER_COLOR (&Pavix::spherical_sampler_color);
};

const CoverProject &project (const LENGTH &copies) {
  static const CoverProject sProject;
  static const CoverProject sLarger (sProject, 16);
  return copies == 1 ? sProject : sLarger;
}

// The per-run lines of the colouring would flood the report.
void quiet_console () {
  Kovo::ConsoleProc::locked ([] (Kovo::ConsoleService &me) {
    me.enable (Kovo::ConsoleService::OPTION_NO_DEBUG);
    me.enable (Kovo::ConsoleService::OPTION_NO_WARN);
  });
}

COVER_IMAGE bucketed_cover (const CoverProject &project, const NDS_mSetting &setting) {
  return compute_cover_image (setting, project.mReimagesFolder, project.mResolution, project.mPanorama,
                              project.mFinalPointCloud, project.mSampler, project.mMatrix);
}

// The same colouring with every job scanning the whole cloud for its own
// points, which it ranks as it meets them from its first rank on.
COVER_IMAGE full_scan_cover (const CoverProject &project, const NDS_mSetting &setting) {
  COVER_COLORING coloring =
      make_cover_coloring (setting, project.mReimagesFolder, project.mResolution, project.mPanorama,
                           project.mFinalPointCloud, project.mSampler, project.mMatrix);
  const Kovo::Array<__int64, ARGC<-2>> rank_begin =
      compute_cover_rank_begin (project.mFinalPointCloud, project.mPanorama.length ());
  const Kovo::WorkThread<__int64> workers;
  workers.start (setting.mThreadConcurrency,
                 Kovo::Function<void (const __int64 &)> ([&coloring, &rank_begin] (const __int64 &i) {
                   const NDS_mPanorama &panorama = coloring.mPanorama[i];
                   Pavix::SAMPLER_IMAGE image;
                   load_cover_panorama (image, coloring.mSetting, coloring.mReimagesFolder, panorama);
                   LENGTH rank = rank_begin[i];
                   for (LENGTH k = 0; k < coloring.mFinalPointCloud.length (); k++)
                     if (coloring.mFinalPointCloud[k].mPanoramaIndex == i)
                       colour_cover_point (coloring, image, panorama.mPoseInverse, k, rank++);
                 }));
  workers.post_all (Kovo::Array<__int64, ARGC<-2>>::make (0, project.mPanorama.length ()));
  workers.join ();
  workers.stop ();
  return compute_cover_pixels (coloring);
}

// The panorama loads of the colouring and nothing else.
void decode_panoramas (const CoverProject &project, const NDS_mSetting &setting) {
  const Kovo::WorkThread<__int64> workers;
  workers.start (setting.mThreadConcurrency, Kovo::Function<void (const __int64 &)> ([&] (const __int64 &i) {
                   Pavix::SAMPLER_IMAGE image;
                   load_cover_panorama (image, setting, project.mReimagesFolder, project.mPanorama[i]);
                 }));
  workers.post_all (Kovo::Array<__int64, ARGC<-2>>::make (0, project.mPanorama.length ()));
  workers.join ();
  workers.stop ();
}

// The point step alone, on the caller's thread: the panoramas are decoded
// once, before the timing, and each run colours every panorama's points in
// rank order. The decoding dominates the other cases; this one shows what a
// pixel's height test and claim cost.
void BM_CoverImagePoints (benchmark::State &state) {
  const CoverProject &prepared = project (state.range (0));
  if (!prepared.mReady) {
    state.SkipWithError ("the sample-project generator was not found or failed");
    return;
  }
  const LENGTH panoramas = prepared.mPanorama.length ();
  Kovo::Array<Pavix::SAMPLER_IMAGE, ARGC<-2>> images (panoramas);
  for (LENGTH i = 0; i < panoramas; i++)
    load_cover_panorama (images[i], prepared.mSetting, prepared.mReimagesFolder, prepared.mPanorama[i]);
  const COVER_POINT_BUCKET bucket = compute_cover_point_bucket (prepared.mFinalPointCloud, panoramas);
  for (auto _ : state) {
    COVER_COLORING coloring =
        make_cover_coloring (prepared.mSetting, prepared.mReimagesFolder, prepared.mResolution, prepared.mPanorama,
                             prepared.mFinalPointCloud, prepared.mSampler, prepared.mMatrix);
    for (LENGTH i = 0; i < panoramas; i++)
      for (LENGTH j = bucket.mBegin[i]; j < bucket.mBegin[i + 1]; j++)
        colour_cover_point (coloring, images[i], prepared.mPanorama[i].mPoseInverse, bucket.mPoint[j], j);
    benchmark::DoNotOptimize (&coloring.mCoverWord[0]);
  }
}

bool same_cover (const COVER_IMAGE &a, const COVER_IMAGE &b) {
  if (!(a.width () == b.width ()))
    return false;
  for (LENGTH y = 0; y < a.width ()[1]; y++)
    for (LENGTH x = 0; x < a.width ()[0]; x++)
      if (!(a.get (x, y) == b.get (x, y)))
        return false;
  return true;
}

// Arguments: the workers, then how often each panorama is listed.
template <class RUN>
void measure (benchmark::State &state, RUN &&run) {
  const CoverProject &prepared = project (state.range (1));
  if (!prepared.mReady) {
    state.SkipWithError ("the sample-project generator was not found or failed");
    return;
  }
  quiet_console ();
  NDS_mSetting setting = prepared.mSetting;
  setting.mThreadConcurrency = state.range (0);
  for (auto _ : state)
    run (prepared, setting);
  state.counters["panoramas"] = double (prepared.mPanorama.length ());
}

void BM_CoverImageBucketed (benchmark::State &state) {
  measure (state, [] (const CoverProject &project, const NDS_mSetting &setting) {
    const COVER_IMAGE cover = bucketed_cover (project, setting);
    benchmark::DoNotOptimize (cover.layout ().mAddress);
  });
}

void BM_CoverImageFullScan (benchmark::State &state) {
  measure (state, [] (const CoverProject &project, const NDS_mSetting &setting) {
    const COVER_IMAGE cover = full_scan_cover (project, setting);
    benchmark::DoNotOptimize (cover.layout ().mAddress);
  });
}

void BM_CoverPanoramaDecode (benchmark::State &state) { measure (state, decode_panoramas); }

// Both ways must draw the same cover before either is timed, on one worker
// and on eight: points of different panoramas at equal heights (the floor,
// seen from cameras at one height) are decided alike however the jobs run.
void BM_CoverImageWaysAgree (benchmark::State &state) {
  measure (state, [&state] (const CoverProject &project, const NDS_mSetting &setting) {
    if (!same_cover (bucketed_cover (project, setting), full_scan_cover (project, setting)))
      state.SkipWithError ("the bucketed and the scanning colouring differ");
  });
}

void cases (benchmark::internal::Benchmark *b) {
  b->Args ({1, 1})->Args ({8, 1})->Args ({1, 16})->Args ({8, 16})->Unit (benchmark::kMillisecond)->UseRealTime ();
}

BENCHMARK (BM_CoverImageWaysAgree)
    ->Args ({1, 1})
    ->Args ({8, 1})
    ->Args ({1, 16})
    ->Args ({8, 16})
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CoverImageBucketed)->Apply (cases);
BENCHMARK (BM_CoverImageFullScan)->Apply (cases);
BENCHMARK (BM_CoverPanoramaDecode)->Apply (cases);
BENCHMARK (BM_CoverImagePoints)->Arg (1)->Arg (16)->Unit (benchmark::kMillisecond);

}  // namespace
