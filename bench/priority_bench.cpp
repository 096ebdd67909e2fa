// The min-heap against std::priority_queue of (key, map) pairs with
// std::greater: one million adds of random keys, then every take.
#include <benchmark/benchmark.h>

#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "kovo/array/priority.h"

namespace {

constexpr __int64 KEY_COUNT = 1000000;

const std::vector<double> &priority_keys () {
  static const std::vector<double> keys = [] () {
    // The fixed seed gives both heaps the same keys in the same order, on each run with the same
    // standard library.
    std::mt19937_64 random (42);
    std::uniform_real_distribution<double> dist (0.0, 1000.0);
    std::vector<double> ret;
    ret.reserve (KEY_COUNT);
    for (__int64 i = 0; i < KEY_COUNT; i++)
      ret.push_back (dist (random));
    return ret;
  }();
  return keys;
}

void BM_KovoPriorityAddTake (benchmark::State &state) {
  const auto &keys = priority_keys ();
  for (auto _ : state) {
    // Created inside the timed loop, so growing the storage and releasing it are part of the
    // result, as for the standard queue.
    Kovo::Priority<double> heap;
    for (__int64 i = 0; i < KEY_COUNT; i++)
      heap.add (keys[std::size_t (i)], i);
    __int64 sum = 0;
    while (!heap.empty ()) {
      // The map of the head has to be read before take removes that entry.
      sum += heap.map_at (heap.head ());
      heap.take ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoPriorityAddTake)->Unit (benchmark::kMillisecond);

void BM_StdPriorityAddTake (benchmark::State &state) {
  const auto &keys = priority_keys ();
  using Entry = std::pair<double, __int64>;
  for (auto _ : state) {
    // std::greater turns the default max-heap into a min-heap. Pairs compare by key first, so
    // equal keys leave in order of their index.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    for (__int64 i = 0; i < KEY_COUNT; i++)
      heap.emplace (keys[std::size_t (i)], i);
    // The indices add up to 499999500000 in whatever order they leave, so the sum makes each one
    // be read but does not check the order.
    __int64 sum = 0;
    while (!heap.empty ()) {
      sum += heap.top ().second;
      heap.pop ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdPriorityAddTake)->Unit (benchmark::kMillisecond);

}  // namespace
