// The ordered set against std::set on one million random keys: inserts into a
// fresh set, finds of present keys, and erasures in random order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "kovo/array/set.h"

namespace {

constexpr __int64 KEY_COUNT = 1000000;

const std::vector<__int64> &set_keys () {
  static const std::vector<__int64> keys = [] {
    std::mt19937_64 rng (42);
    std::vector<__int64> ret (KEY_COUNT);
    // Shifting out one bit leaves at most 63, so each key is a non-negative __int64. Duplicates
    // are not filtered out, though among a million such keys they are very unlikely.
    for (auto &key : ret)
      key = __int64 (rng () >> 1);
    return ret;
  }();
  return keys;
}

// The same keys in another order, for finds and erasures.
const std::vector<__int64> &shuffled_set_keys () {
  static const std::vector<__int64> keys = [] {
    // Shuffles a copy, because the insert benchmarks rely on set_keys keeping its own order. The
    // seed is fixed, so both sets see the same probe order.
    std::vector<__int64> ret = set_keys ();
    std::shuffle (ret.begin (), ret.end (), std::mt19937_64 (7));
    return ret;
  }();
  return keys;
}

void BM_KovoSetInsert (benchmark::State &state) {
  const auto &keys = set_keys ();
  for (auto _ : state) {
    // The set is created and destroyed within the timed loop, so the figure covers releasing the
    // elements as well as inserting them.
    Kovo::Set<__int64> set;
    for (const auto key : keys)
      set.add (key);
    benchmark::DoNotOptimize (set.length ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoSetInsert)->Unit (benchmark::kMillisecond);

void BM_StdSetInsert (benchmark::State &state) {
  const auto &keys = set_keys ();
  for (auto _ : state) {
    std::set<__int64> set;
    for (const auto key : keys)
      set.insert (key);
    benchmark::DoNotOptimize (set.size ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdSetInsert)->Unit (benchmark::kMillisecond);

void BM_KovoSetFind (benchmark::State &state) {
  // Filled once before the loop. The finds do not change it, so all iterations probe the same set.
  Kovo::Set<__int64> set;
  for (const auto key : set_keys ())
    set.add (key);
  const auto &probes = shuffled_set_keys ();
  for (auto _ : state) {
    __int64 sum = 0;
    for (const auto key : probes)
      sum += set.find (key);
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoSetFind)->Unit (benchmark::kMillisecond);

void BM_StdSetFind (benchmark::State &state) {
  std::set<__int64> set (set_keys ().begin (), set_keys ().end ());
  const auto &probes = shuffled_set_keys ();
  for (auto _ : state) {
    // The iterator is dereferenced without comparing it to end(), which holds only because the
    // probes are a permutation of the keys in the set.
    __int64 sum = 0;
    for (const auto key : probes)
      sum += *set.find (key);
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdSetFind)->Unit (benchmark::kMillisecond);

void BM_KovoSetErase (benchmark::State &state) {
  const auto &probes = shuffled_set_keys ();
  for (auto _ : state) {
    // Filling the set takes time of its own, so the clock is stopped for it and only the erasures
    // that follow are counted.
    state.PauseTiming ();
    Kovo::Set<__int64> set;
    for (const auto key : set_keys ())
      set.add (key);
    state.ResumeTiming ();
    // Erasure takes two calls here, a find and an erase of what it returned, and both are timed.
    for (const auto key : probes)
      set.erase (set.find (key));
    benchmark::DoNotOptimize (set.length ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoSetErase)->Unit (benchmark::kMillisecond);

void BM_StdSetErase (benchmark::State &state) {
  const auto &probes = shuffled_set_keys ();
  for (auto _ : state) {
    state.PauseTiming ();
    std::set<__int64> set (set_keys ().begin (), set_keys ().end ());
    state.ResumeTiming ();
    // The standard set erases by key, so lookup and removal are one call. The set is empty
    // afterwards, which leaves its destructor, run with the clock on, almost nothing to do.
    for (const auto key : probes)
      set.erase (key);
    benchmark::DoNotOptimize (set.size ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdSetErase)->Unit (benchmark::kMillisecond);

}  // namespace
