#pragma once
// A measured run of a whole process step by step, in a forked child of its
// own as the host makes one run per process: glibc keeps much of what the
// worker threads' arenas held resident after the pools are gone, so a second
// run in the same process would start tens of megabytes higher. The child
// silences the console, times each step, reads its peak resident set, and
// hands back plain bytes through a pipe. Fork only while the benchmark runs
// no other thread (run these with --benchmark_filter).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/quiet_console.h"
#include "kovo/core/exception.h"
#include "kovo/runtime/platform_file.h"

namespace kovo_bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since (const Clock::time_point &start) {
  return std::chrono::duration<double> (Clock::now () - start).count ();
}

inline bool file_exists (const std::string &path) {
  struct stat status;
  return ::stat (path.c_str (), &status) == 0;
}

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS"), 0 when absent.
inline double status_bytes (const std::string &field) {
  std::ifstream file ("/proc/self/status");
  std::string line;
  while (std::getline (file, line)) {
    if (line.compare (0, field.size () + 1, field + ":") != 0)
      continue;
    std::istringstream value (line.substr (field.size () + 1));
    double kb = 0;
    value >> kb;
    return kb * 1024;
  }
  return 0;
}

// Hands the heap's free pages back and starts a new high-water mark, so that
// VmHWM afterwards is the peak of what follows. Returns the resident set at
// the start.
inline double reset_peak () {
  ::malloc_trim (0);
  std::ofstream ("/proc/self/clear_refs") << "5";
  return status_bytes ("VmRSS");
}

inline constexpr int STEP_LIMIT = 24;
inline constexpr int COUNT_LIMIT = 8;

// What a child hands back through its pipe: plain bytes, no pointers but
// those to string literals, which the fork leaves where they were.
struct RunResult {
  double mSeconds = 0;
  double mStartRss = 0;
  double mPeak = 0;
  int mStepCount = 0;
  const char *mStepName[STEP_LIMIT] = {};
  double mStepSeconds[STEP_LIMIT] = {};
  double mStepPeak[STEP_LIMIT] = {};
  // Sizes the steps report (cells, triangles, ...), by name.
  int mCountCount = 0;
  const char *mCountName[COUNT_LIMIT] = {};
  double mCountValue[COUNT_LIMIT] = {};
  char mError[2048] = {};
};

// The timers of one run's steps, in the order in which they ran.
class StepTimer {
 public:
  explicit StepTimer (RunResult &result) : mResult (result) {}

  template <class CALL>
  void operator() (const char *name, CALL &&call) {
    const Clock::time_point start = Clock::now ();
    call ();
    if (mResult.mStepCount == STEP_LIMIT)
      throw std::logic_error ("more steps than STEP_LIMIT");
    mResult.mStepName[mResult.mStepCount] = name;
    mResult.mStepSeconds[mResult.mStepCount] = seconds_since (start);
    mResult.mStepPeak[mResult.mStepCount] = status_bytes ("VmHWM");
    mResult.mStepCount++;
  }

  void count (const char *name, const double &value) {
    if (mResult.mCountCount == COUNT_LIMIT)
      throw std::logic_error ("more counts than COUNT_LIMIT");
    mResult.mCountName[mResult.mCountCount] = name;
    mResult.mCountValue[mResult.mCountCount] = value;
    mResult.mCountCount++;
  }

 private:
  RunResult &mResult;
};

namespace Private {

// The whole of size bytes through a pipe end, by the framework's file layer.
inline bool write_all (const int &fd, const void *data, const std::size_t &size) {
  Kovo::LENGTH done = 0;
  return Kovo::PlatformFile::write (Kovo::FileHandle (fd), data, Kovo::LENGTH (size), done) &&
         done == Kovo::LENGTH (size);
}

inline bool read_all (const int &fd, void *data, const std::size_t &size) {
  Kovo::LENGTH done = 0;
  return Kovo::PlatformFile::read (Kovo::FileHandle (fd), data, Kovo::LENGTH (size), done) &&
         done == Kovo::LENGTH (size);
}

}  // namespace Private

// Runs call (StepTimer &) in a forked child and returns its time, its
// resident sets, its steps and counts; a failed check of the process comes
// back as the error text.
template <class CALL>
RunResult run_in_child (CALL &&call) {
  int pipe_ends[2];
  if (::pipe (pipe_ends) != 0)
    throw std::runtime_error ("pipe failed");
  const pid_t child = ::fork ();
  if (child < 0)
    throw std::runtime_error ("fork failed");
  if (child == 0) {
    ::close (pipe_ends[0]);
    RunResult ret;
    const QuietConsole quiet;
    ret.mStartRss = reset_peak ();
    const Clock::time_point start = Clock::now ();
    try {
      StepTimer timer (ret);
      call (timer);
    } catch (const Kovo::Exception &e) {
      std::strncpy (ret.mError, e.what (), sizeof (ret.mError) - 1);
    } catch (const std::exception &e) {
      std::strncpy (ret.mError, e.what (), sizeof (ret.mError) - 1);
    }
    ret.mSeconds = seconds_since (start);
    ret.mPeak = status_bytes ("VmHWM");
    const bool written = Private::write_all (pipe_ends[1], &ret, sizeof (ret));
    ::_exit (written ? 0 : 1);
  }
  ::close (pipe_ends[1]);
  RunResult ret;
  const bool received = Private::read_all (pipe_ends[0], &ret, sizeof (ret));
  ::close (pipe_ends[0]);
  int status = 0;
  ::waitpid (child, &status, 0);
  if (!received)
    std::strcpy (ret.mError, "the child of the run ended without a result");
  return ret;
}

// The totals of the steps of several runs.
inline void add_steps (RunResult &sum, const RunResult &run) {
  sum.mSeconds += run.mSeconds;
  sum.mStepCount = run.mStepCount;
  for (int i = 0; i < run.mStepCount; i++) {
    sum.mStepName[i] = run.mStepName[i];
    sum.mStepSeconds[i] += run.mStepSeconds[i];
  }
}

}  // namespace kovo_bench
