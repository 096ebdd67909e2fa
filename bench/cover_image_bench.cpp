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

constexpr LENGTH kPoints = 1000000;

std::string generator_path () {
  char r1x[4096] = {};
  const ssize_t r2x = ::readlink ("/proc/self/exe", r1x, sizeof (r1x) - 1);
  if (r2x <= 0)
    return {};
  return (fs::path (std::string (r1x, std::size_t (r2x))).parent_path ().parent_path () / "tools" /
          "pavix_sample_project")
      .string ();
}

// The inputs of the colouring as the process's nodes would hand them over.
class CoverProject {
 public:
  CoverProject () {
    const std::string r1x = generator_path ();
    if (!fs::exists (r1x))
      return;
    std::string r2x = (fs::temp_directory_path () / "pavix_cover_bench_XXXXXX").string ();
    if (::mkdtemp (r2x.data ()) == nullptr)
      return;
    mFolder = r2x + "/";
    const std::string r3x = "'" + r1x + "' '" + mFolder + "' --points " + std::to_string (kPoints) + " > /dev/null";
    if (std::system (r3x.c_str ()) != 0)
      return;
    const Kovo::String<char> working (mFolder.c_str ());
    mReimagesFolder = Pavix::path_of (working, REIMAGES_FOLDER);
    mSetting = compute_read_setting (Kovo::XmlParser ());
    mPanorama = compute_read_panorama (Pavix::ConsistencyProc::load_json (Pavix::path_of (working, PANORAMA_JSON)));
    const Kovo::String<char> cloud_path = Pavix::path_of (working, POINT_CLOUD_BIN);
    LENGTH r5x = 0;
    {
      Pavix::DatabaseLite<NDS_mFinalPointCloud> r6x (cloud_path);
      r6x.link (true, false);
      r5x = r6x.length ();
    }
    mFinalPointCloud = compute_read_point_cloud (cloud_path, r5x);
    mResolution = compute_cover_resolution (mSetting, compute_bounding_box (mFinalPointCloud));
    mMatrix = compute_cover_matrix (mSetting, mResolution);
    mReady = true;
  }

  // The same project with every panorama listed `copies` times; point k goes
  // to copy k % copies of its panorama.
  CoverProject (const CoverProject &that, const LENGTH &copies)
      : mReady (that.mReady), mReimagesFolder (that.mReimagesFolder), mSetting (that.mSetting),
        mResolution (that.mResolution), mMatrix (that.mMatrix) {
    const LENGTH r1x = that.mPanorama.length ();
    mPanorama = Kovo::Array<NDS_mPanorama, ARGC<-2>> (r1x * copies);
    for (LENGTH i = 0; i < mPanorama.length (); i++)
      mPanorama[i] = that.mPanorama[i % r1x];
    mFinalPointCloud = that.mFinalPointCloud;
    for (LENGTH k = 0; k < mFinalPointCloud.length (); k++)
      mFinalPointCloud[k].mPanoramaIndex += r1x * (k % copies);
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

COVER_IMAGE bucketed_cover (const CoverProject &r1x, const NDS_mSetting &setting) {
  return compute_cover_image (setting, r1x.mReimagesFolder, r1x.mResolution, r1x.mPanorama, r1x.mFinalPointCloud,
                              r1x.mSampler, r1x.mMatrix);
}

// The same colouring with every job scanning the whole cloud for its own
// points, which it ranks as it meets them from its first rank on.
COVER_IMAGE full_scan_cover (const CoverProject &r1x, const NDS_mSetting &setting) {
  COVER_COLORING r2x = make_cover_coloring (setting, r1x.mReimagesFolder, r1x.mResolution, r1x.mPanorama,
                                            r1x.mFinalPointCloud, r1x.mSampler, r1x.mMatrix);
  const Kovo::Array<__int64, ARGC<-2>> r6x = compute_cover_rank_begin (r1x.mFinalPointCloud, r1x.mPanorama.length ());
  const Kovo::WorkThread<__int64> r3x;
  r3x.start (setting.mThreadConcurrency, Kovo::Function<void (const __int64 &)> ([&r2x, &r6x] (const __int64 &i) {
               const NDS_mPanorama &r4x = r2x.mPanorama[i];
               Pavix::SAMPLER_IMAGE r5x;
               load_cover_panorama (r5x, r2x.mSetting, r2x.mReimagesFolder, r4x);
               LENGTH rank = r6x[i];
               for (LENGTH k = 0; k < r2x.mFinalPointCloud.length (); k++)
                 if (r2x.mFinalPointCloud[k].mPanoramaIndex == i)
                   colour_cover_point (r2x, r5x, r4x.mPoseInverse, k, rank++);
             }));
  r3x.post_all (Kovo::Array<__int64, ARGC<-2>>::make (0, r1x.mPanorama.length ()));
  r3x.join ();
  r3x.stop ();
  return compute_cover_pixels (r2x);
}

// The panorama loads of the colouring and nothing else.
void decode_panoramas (const CoverProject &r1x, const NDS_mSetting &setting) {
  const Kovo::WorkThread<__int64> r2x;
  r2x.start (setting.mThreadConcurrency, Kovo::Function<void (const __int64 &)> ([&] (const __int64 &i) {
               Pavix::SAMPLER_IMAGE r3x;
               load_cover_panorama (r3x, setting, r1x.mReimagesFolder, r1x.mPanorama[i]);
             }));
  r2x.post_all (Kovo::Array<__int64, ARGC<-2>>::make (0, r1x.mPanorama.length ()));
  r2x.join ();
  r2x.stop ();
}

// The point step alone, on the caller's thread: the panoramas are decoded
// once, before the timing, and each run colours every panorama's points in
// rank order. The decoding dominates the other cases; this one shows what a
// pixel's height test and claim cost.
void BM_CoverImagePoints (benchmark::State &state) {
  const CoverProject &r1x = project (state.range (0));
  if (!r1x.mReady) {
    state.SkipWithError ("the sample-project generator was not found or failed");
    return;
  }
  const LENGTH r2x = r1x.mPanorama.length ();
  Kovo::Array<Pavix::SAMPLER_IMAGE, ARGC<-2>> r3x (r2x);
  for (LENGTH i = 0; i < r2x; i++)
    load_cover_panorama (r3x[i], r1x.mSetting, r1x.mReimagesFolder, r1x.mPanorama[i]);
  const COVER_POINT_BUCKET r4x = compute_cover_point_bucket (r1x.mFinalPointCloud, r2x);
  for (auto _ : state) {
    COVER_COLORING r5x = make_cover_coloring (r1x.mSetting, r1x.mReimagesFolder, r1x.mResolution, r1x.mPanorama,
                                              r1x.mFinalPointCloud, r1x.mSampler, r1x.mMatrix);
    for (LENGTH i = 0; i < r2x; i++)
      for (LENGTH j = r4x.mBegin[i]; j < r4x.mBegin[i + 1]; j++)
        colour_cover_point (r5x, r3x[i], r1x.mPanorama[i].mPoseInverse, r4x.mPoint[j], j);
    benchmark::DoNotOptimize (&r5x.mCoverWord[0]);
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
  const CoverProject &r1x = project (state.range (1));
  if (!r1x.mReady) {
    state.SkipWithError ("the sample-project generator was not found or failed");
    return;
  }
  quiet_console ();
  NDS_mSetting r2x = r1x.mSetting;
  r2x.mThreadConcurrency = state.range (0);
  for (auto _ : state)
    run (r1x, r2x);
  state.counters["panoramas"] = double (r1x.mPanorama.length ());
}

void BM_CoverImageBucketed (benchmark::State &state) {
  measure (state, [] (const CoverProject &project, const NDS_mSetting &setting) {
    const COVER_IMAGE r1x = bucketed_cover (project, setting);
    benchmark::DoNotOptimize (r1x.layout ().mAddress);
  });
}

void BM_CoverImageFullScan (benchmark::State &state) {
  measure (state, [] (const CoverProject &project, const NDS_mSetting &setting) {
    const COVER_IMAGE r1x = full_scan_cover (project, setting);
    benchmark::DoNotOptimize (r1x.layout ().mAddress);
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
