#pragma once
// The CPU time and minor page faults of the whole process over a timed loop,
// as counters of the benchmark: user and system seconds per iteration, the
// system share of the CPU time and the minor faults per iteration. Made right
// before the loop and reported right after it, so the set-up outside the loop
// is not counted.

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>

namespace kovo_bench {

class ProcessUsage {
 public:
  ProcessUsage () { ::getrusage (RUSAGE_SELF, &mBegin); }

  void report (benchmark::State &state) const {
    struct rusage end {};
    ::getrusage (RUSAGE_SELF, &end);
    const double user = seconds (end.ru_utime) - seconds (mBegin.ru_utime);
    const double system = seconds (end.ru_stime) - seconds (mBegin.ru_stime);
    const double faults = double (end.ru_minflt - mBegin.ru_minflt);
    state.counters["user_s"] = benchmark::Counter (user, benchmark::Counter::kAvgIterations);
    state.counters["sys_s"] = benchmark::Counter (system, benchmark::Counter::kAvgIterations);
    state.counters["sys_share"] = user + system > 0 ? system / (user + system) : 0.0;
    state.counters["minflt"] = benchmark::Counter (faults, benchmark::Counter::kAvgIterations);
  }

 private:
  static double seconds (const struct timeval &time) { return double (time.tv_sec) + 1e-6 * double (time.tv_usec); }

  struct rusage mBegin {};
};

}  // namespace kovo_bench
