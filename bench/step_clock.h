#pragma once
// Where the time of a writer's jobs goes: each job of a step benchmark runs
// the writer's steps (decode, sample, resize, encode) with the same calls in
// the same order, and a StepClock adds each step's CPU time (this thread's
// user and system time) and wall time to totals shared by all the jobs. The
// benchmark reports the totals per panorama as counters beside the CPU time
// of the whole process, so what the steps leave out (the pool, the other
// threads' page faults) is the difference, and the workers' idle time is the
// pool's wall time on every worker less the jobs' wall time.

#include <benchmark/benchmark.h>

#include <time.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace kovo_bench {

enum class STEP { DECODE, SAMPLE, RESIZE, ENCODE };
inline constexpr int STEPS = 4;
inline constexpr const char *STEP_NAMES[STEPS] = {"decode", "sample", "resize", "encode"};

inline std::int64_t clock_ns (const clockid_t &clock) {
  timespec now {};
  clock_gettime (clock, &now);
  return std::int64_t (now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The totals of every job of a benchmark, in nanoseconds.
class StepTotals {
 public:
  void add (const STEP &step, const std::int64_t &cpu, const std::int64_t &wall) {
    mCpu[int (step)] += cpu;
    mWall[int (step)] += wall;
  }

  void add_job (const std::int64_t &wall) { mJobWall += wall; }

  // Before each pool run: its wall time on `workers` workers.
  void start_run () { mRunStart = clock_ns (CLOCK_MONOTONIC); }
  void end_run (const int &workers) { mWorkerWall += (clock_ns (CLOCK_MONOTONIC) - mRunStart) * workers; }

  // The counters, in seconds per panorama: "<step>_cpu", "<step>_wall",
  // "steps_cpu" (their sum) and "idle" (the workers' time without a job).
  void report (benchmark::State &state, const std::int64_t &panoramas) const {
    const double per = 1e-9 / double (state.iterations () * panoramas);
    std::int64_t steps_cpu = 0;
    for (int i = 0; i < STEPS; i++) {
      state.counters[std::string (STEP_NAMES[i]) + "_cpu"] = double (mCpu[i].load ()) * per;
      state.counters[std::string (STEP_NAMES[i]) + "_wall"] = double (mWall[i].load ()) * per;
      steps_cpu += mCpu[i].load ();
    }
    state.counters["steps_cpu"] = double (steps_cpu) * per;
    state.counters["idle"] = double (mWorkerWall - mJobWall.load ()) * per;
  }

 private:
  std::array<std::atomic<std::int64_t>, STEPS> mCpu {};
  std::array<std::atomic<std::int64_t>, STEPS> mWall {};
  std::atomic<std::int64_t> mJobWall {0};
  std::int64_t mRunStart = 0;
  std::int64_t mWorkerWall = 0;
};

// One job's clock: lap (step) charges the time since the last lap (or the
// start) to that step; the job's whole wall time is added when it ends.
class StepClock {
 public:
  explicit StepClock (StepTotals &totals)
      : mTotals (totals), mCpu (clock_ns (CLOCK_THREAD_CPUTIME_ID)), mWall (clock_ns (CLOCK_MONOTONIC)),
        mStart (mWall) {}
  ~StepClock () { mTotals.add_job (clock_ns (CLOCK_MONOTONIC) - mStart); }
  StepClock (const StepClock &) = delete;
  StepClock &operator= (const StepClock &) = delete;

  void lap (const STEP &step) {
    const std::int64_t cpu = clock_ns (CLOCK_THREAD_CPUTIME_ID);
    const std::int64_t wall = clock_ns (CLOCK_MONOTONIC);
    mTotals.add (step, cpu - mCpu, wall - mWall);
    mCpu = cpu;
    mWall = wall;
  }

 private:
  StepTotals &mTotals;
  std::int64_t mCpu;
  std::int64_t mWall;
  const std::int64_t mStart;
};

}  // namespace kovo_bench
