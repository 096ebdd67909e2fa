// The worker pool against a plain loop of std::threads over an atomic index
// and against OpenMP's dynamic schedule, on the same work: one million tiny
// jobs (each adds its item into its own slot) and 64 heavy ones (about a
// millisecond of arithmetic each). Every side uses the same worker count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "kovo/runtime/runtime_proc.h"
#include "kovo/runtime/work_thread.h"

namespace {

using Items = Kovo::Array<__int64, Kovo::ARGC<-2>>;

constexpr __int64 TINY_JOB_COUNT = 1000000;
constexpr __int64 HEAVY_JOB_COUNT = 64;
constexpr __int64 HEAVY_ROUNDS = 400000;

// Caps the count at 8: a concurrency of 16 gives 8 workers, one of 4 gives 4.
int worker_count () { return int (Kovo::_MIN_ (Kovo::RuntimeProc::thread_concurrency (), Kovo::LENGTH (8))); }

// A chain of dependent multiply-adds that the compiler cannot fold away.
std::uint64_t heavy_work (const __int64 &item) {
  // The offset makes the starting value differ from item to item, item 0 starting at 1. The type
  // is unsigned so that the overflow in the loop wraps modulo 2^64, which is defined behaviour.
  std::uint64_t ret = std::uint64_t (item) + 1;
  for (__int64 i = 0; i < HEAVY_ROUNDS; i++)
    ret = ret * 6364136223846793005ULL + 1442695040888963407ULL;
  return ret;
}

// Starts the pool before the timed loop and stops it after, so thread creation is left out of the
// figures. An iteration posts the items 0 to count - 1 and joins, and the same workers serve the
// next one. The join has to come before the next post because the jobs of both rounds write to the
// same slots.
template <class JOB>
void run_pool (benchmark::State &state, const __int64 &count, JOB &&job) {
  const Items items = Items::make (0, count);
  Kovo::WorkThread<__int64> pool;
  pool.start (worker_count (), std::forward<JOB> (job));
  for (auto _ : state) {
    pool.post_all (items);
    pool.join ();
  }
  pool.stop ();
  state.SetItemsProcessed (state.iterations () * count);
}

// Creates and joins its threads in each iteration, so its time includes thread start; the pool
// benchmark that matches it in this is the one that starts its pool inside the loop.
template <class JOB>
void run_threads (benchmark::State &state, const __int64 &count, const JOB &job) {
  const int workers = worker_count ();
  for (auto _ : state) {
    std::atomic<__int64> next {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; t++)
      threads.emplace_back ([&] () {
        // next++ on the atomic returns the old value, so no index goes to two threads. A worker
        // stops on its first index at or past count: with 8 workers and 64 jobs the counter ends
        // at 72.
        for (__int64 i = next++; i < count; i = next++)
          job (i);
      });
    // The threads hold references to next, count and job, and destroying a std::thread that is
    // still joinable ends the program, so the joins must finish before this scope does.
    for (auto &thread : threads)
      thread.join ();
  }
  state.SetItemsProcessed (state.iterations () * count);
}

template <class JOB>
void run_openmp (benchmark::State &state, const __int64 &count, const JOB &job) {
  const int workers = worker_count ();
  for (auto _ : state) {
#pragma omp parallel for schedule(dynamic) num_threads(workers)
    // A dynamic schedule without a chunk size hands out one index at a time, like the atomic
    // counter above. The implicit barrier at the end of the loop keeps iterations of the benchmark
    // apart.
    for (__int64 i = 0; i < count; i++)
      job (i);
  }
  state.SetItemsProcessed (state.iterations () * count);
}

// Built by the first caller, which may be a worker inside the timed loop, while other callers
// wait. The slots are shared by the tiny-job benchmarks and not reset between them.
std::vector<__int64> &tiny_slots () {
  static std::vector<__int64> slots (TINY_JOB_COUNT, 0);
  return slots;
}

std::vector<std::uint64_t> &heavy_slots () {
  static std::vector<std::uint64_t> slots (HEAVY_JOB_COUNT, 0);
  return slots;
}

// The addition takes no lock because different items touch different elements; the same item must
// not run twice at once. Values add up over the rounds: after three, slot 5 holds 15.
void tiny_job (const __int64 &item) { tiny_slots ()[std::size_t (item)] += item; }
void heavy_job (const __int64 &item) { heavy_slots ()[std::size_t (item)] = heavy_work (item); }

void BM_KovoWorkThreadTinyJobs (benchmark::State &state) {
  run_pool (state, TINY_JOB_COUNT, [] (const __int64 &item) { tiny_job (item); });
  benchmark::DoNotOptimize (tiny_slots ().data ());
}

// A whole parallel section as the processes run one: start, post, join, stop.
void BM_KovoWorkThreadTinyJobsWithStart (benchmark::State &state) {
  // The item list is built once, outside the timing, so that only the pool's own steps are
  // measured.
  const Items items = Items::make (0, TINY_JOB_COUNT);
  for (auto _ : state) {
    Kovo::WorkThread<__int64> pool;
    pool.start (worker_count (), [] (const __int64 &item) { tiny_job (item); });
    pool.post_all (items);
    pool.join ();
    pool.stop ();
  }
  state.SetItemsProcessed (state.iterations () * TINY_JOB_COUNT);
  benchmark::DoNotOptimize (tiny_slots ().data ());
}

void BM_StdThreadTinyJobs (benchmark::State &state) {
  run_threads (state, TINY_JOB_COUNT, tiny_job);
  benchmark::DoNotOptimize (tiny_slots ().data ());
}

void BM_OpenMPTinyJobs (benchmark::State &state) {
  run_openmp (state, TINY_JOB_COUNT, tiny_job);
  benchmark::DoNotOptimize (tiny_slots ().data ());
}

void BM_KovoWorkThreadHeavyJobs (benchmark::State &state) {
  run_pool (state, HEAVY_JOB_COUNT, [] (const __int64 &item) { heavy_job (item); });
  benchmark::DoNotOptimize (heavy_slots ().data ());
}

void BM_StdThreadHeavyJobs (benchmark::State &state) {
  run_threads (state, HEAVY_JOB_COUNT, heavy_job);
  benchmark::DoNotOptimize (heavy_slots ().data ());
}

void BM_OpenMPHeavyJobs (benchmark::State &state) {
  run_openmp (state, HEAVY_JOB_COUNT, heavy_job);
  benchmark::DoNotOptimize (heavy_slots ().data ());
}

// UseRealTime matters here because the jobs run on other threads, whose work the CPU time of the
// benchmark's main thread does not show.
BENCHMARK (BM_KovoWorkThreadTinyJobs)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_KovoWorkThreadTinyJobsWithStart)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_StdThreadTinyJobs)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_OpenMPTinyJobs)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_KovoWorkThreadHeavyJobs)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_StdThreadHeavyJobs)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_OpenMPHeavyJobs)->Unit (benchmark::kMillisecond)->UseRealTime ();

}  // namespace
