// The pool driver: the lines it writes for its options, a job failure
// rethrown with its file, and the jobs of a pool over panoramas.

#include "pavix_skybox/pool_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "kovo/array/string.h"
#include "kovo/runtime/duration.h"
#include "kovo/runtime/file_system_proc.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Pavix::PoolLines;
using Pavix::run_pool;

// Two hours in 100-nanosecond ticks: a span that begins so long ago shows in its text.
constexpr Kovo::LENGTH TWO_HOURS = Kovo::LENGTH (2) * 3600 * 10000000;

std::string console_of (const PoolLines &lines, std::atomic<__int64> &sum) {
  kovo_test::StdoutCapture capture;
  run_pool (2, 4, [&sum] (const __int64 &job) { sum += job + 1; }, lines);
  return capture.text ();
}

TEST (PoolDriverTest, LinesFollowTheOptions) {
  const Kovo::TimePoint long_ago = Kovo::TimePoint::now ().add (Kovo::Duration (-TWO_HOURS));
  const struct {
    const char *mWhat;
    PoolLines mLines;
    std::string mStart;
  } cases[] = {
      {"job count, span from the posting", PoolLines {}, "async processing 4\ntime costs : 0m:"},
      {"no job count, span from the caller's start", PoolLines {false, &long_ago}, "time costs : 2h:0m:"},
  };
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.mWhat);
    std::atomic<__int64> sum {0};
    const std::string text = console_of (test_case.mLines, sum);
    EXPECT_EQ (sum.load (), 10);
    EXPECT_EQ (text.rfind (test_case.mStart, 0), 0u) << text;
    EXPECT_EQ (text.find ('\n', test_case.mStart.size ()), text.size () - 1) << text;
  }
}

// A job's failure reaches the caller as the job raised it, naming its file.
class PoolDriverFailureTest : public kovo_test::TempFolderTest {};

TEST_F (PoolDriverFailureTest, JobFailureIsRethrownWithItsFile) {
  const Kovo::String<char> missing = file ("missing.bin");
  EXPECT_FAILS_NAMING ("me != nullptr", path ("missing.bin"), "No such file or directory",
                       run_pool (
                           2, 3,
                           [&missing] (const __int64 &job) {
                             if (job == 1)
                               Kovo::FileSystemProc::load_file (missing);
                           },
                           PoolLines {}));
}

}  // namespace

namespace {

// A split run announces the jobs and runs every part of each once; a quiet
// run writes nothing and still passes a part's failure on.
TEST (PoolDriverTest, SplitAndQuietRuns) {
  std::atomic<__int64> seen[3][5] = {};
  kovo_test::StdoutCapture capture;
  Pavix::run_split_pool (
      4, 3, 5, [&seen] (const __int64 &job, const __int64 &part) { seen[job][part]++; }, PoolLines {});
  std::atomic<__int64> sum {0};
  Pavix::run_quiet_pool (3, 6, [&sum] (const __int64 &job) { sum += job; });
  const std::string text = capture.text ();
  EXPECT_EQ (text.rfind ("async processing 3\ntime costs : 0m:", 0), 0u) << text;
  EXPECT_EQ (text.find ('\n', 20), text.size () - 1) << text;
  for (const auto &job : seen)
    for (const auto &count : job)
      EXPECT_EQ (count.load (), 1);
  EXPECT_EQ (sum.load (), 15);
  EXPECT_FAILS ("job != 2", Pavix::run_quiet_pool (2, 4, [] (const __int64 &job) { dynamic_assert (job != 2); }));
}

// The chosen panoramas in ascending order, and the pool's threads shared
// out among the jobs that run at once: none left over with more jobs than
// threads, all of them with no job.
TEST (PoolDriverTest, PanoramaJobsShareTheIdleWorkers) {
  const struct {
    __int64 mThreads;
    Kovo::LENGTH mPanoramas;
    Kovo::LENGTH mEvery;
    std::vector<Kovo::LENGTH> mJobs;
    __int64 mHelpers;
  } cases[] = {
      {8, 6, 1, {0, 1, 2, 3, 4, 5}, 1},
      {8, 6, 2, {0, 2, 4}, 2},
      {8, 6, 3, {0, 3}, 4},
      {7, 6, 3, {0, 3}, 3},
      {8, 6, 7, {0}, 8},
      {8, 0, 1, {}, 8},
      {2, 6, 1, {0, 1, 2, 3, 4, 5}, 1},
  };
  for (const auto &test_case : cases) {
    const auto chosen = [&] (const Kovo::LENGTH &i) { return i % test_case.mEvery == 0; };
    const Pavix::PanoramaJobs jobs = Pavix::panorama_jobs (test_case.mThreads, test_case.mPanoramas, chosen);
    std::vector<Kovo::LENGTH> listed;
    for (Kovo::LENGTH i = 0; i < jobs.mPanoramas.length (); i++)
      listed.push_back (jobs.mPanoramas[i]);
    EXPECT_EQ (listed, test_case.mJobs) << test_case.mThreads << " threads, every " << test_case.mEvery;
    EXPECT_EQ (jobs.mHelpers, test_case.mHelpers) << test_case.mThreads << " threads, every " << test_case.mEvery;
  }
}

}  // namespace

namespace {

// A state that counts how many exist and whether two jobs hold it at once.
struct CountedState {
  CountedState () { sAlive++; }
  ~CountedState () { sAlive--; }
  CountedState (const CountedState &) = delete;
  CountedState &operator= (const CountedState &) = delete;

  static std::atomic<int> sAlive;
  std::atomic<int> mHolders {0};
  int mJobs = 0;
};

std::atomic<int> CountedState::sAlive {0};

// One state for each worker that has a job, each held by one job at a time
// and kept from one job to the next, all gone once the run returns, also
// after a failure.
TEST (PoolDriverTest, KeptStatesLastTheRunAndAreHeldByOneJobAtATime) {
  const struct {
    __int64 mThreads;
    Kovo::LENGTH mJobs;
    int mStates;
  } cases[] = {{3, 40, 3}, {8, 2, 2}, {1, 5, 1}, {4, 0, 0}};
  for (const auto &test_case : cases) {
    SCOPED_TRACE (test_case.mThreads);
    std::atomic<int> most {0};
    std::atomic<int> shared {0};
    std::atomic<int> jobs {0};
    kovo_test::StdoutCapture capture;
    Pavix::run_pool_kept<CountedState> (
        test_case.mThreads, test_case.mJobs,
        [&] (const __int64 &, CountedState &state) {
          if (++state.mHolders != 1)
            shared++;
          state.mJobs++;
          jobs++;
          most = std::max (most.load (), CountedState::sAlive.load ());
          state.mHolders--;
        },
        PoolLines {});
    EXPECT_EQ (jobs.load (), test_case.mJobs);
    EXPECT_EQ (shared.load (), 0);
    EXPECT_EQ (most.load (), test_case.mStates);
    EXPECT_EQ (CountedState::sAlive.load (), 0);
  }
  // One worker: every job finds the state the job before it left.
  std::vector<int> seen;
  kovo_test::StdoutCapture capture;
  Pavix::run_pool_kept<CountedState> (
      1, 4, [&] (const __int64 &, CountedState &state) { seen.push_back (state.mJobs++); }, PoolLines {});
  EXPECT_EQ (seen, (std::vector<int> {0, 1, 2, 3}));
  EXPECT_FAILS ("job != 2", Pavix::run_pool_kept<CountedState> (
                                2, 4, [] (const __int64 &job, CountedState &) { dynamic_assert (job != 2); },
                                PoolLines {}));
  EXPECT_EQ (CountedState::sAlive.load (), 0);
}

}  // namespace
