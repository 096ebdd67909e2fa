// The ring buffer against std::deque, used as a queue and as a stack, with
// every bounds check of the framework in place.
#include <benchmark/benchmark.h>

#include <deque>

#include "kovo/array/deque.h"

namespace {

// Three pairs of benchmarks run one loop each on Kovo::Deque and on std::deque, so a change to one
// side of a pair needs the same change on the other. Every iteration starts from a new, empty
// container, which puts its growth and destruction inside the measured time. The queue and stack
// loops add all the elements before removing any, while the rolling loops mix the two. The sum
// goes to DoNotOptimize so that the reads can't be dropped as unused.
constexpr __int64 ELEMENT_COUNT = 1000000;

void BM_KovoDequeQueue (benchmark::State &state) {
  for (auto _ : state) {
    Kovo::Deque<__int64> deque;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++)
      deque.add (i);
    // The sum of 0 to 999,999 is 499,999,500,000, too large for 32 bits.
    __int64 sum = 0;
    while (!deque.empty ()) {
      sum += deque.get (deque.head ());
      deque.take ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * ELEMENT_COUNT);
}
BENCHMARK (BM_KovoDequeQueue)->Unit (benchmark::kMillisecond);

void BM_StdDequeQueue (benchmark::State &state) {
  for (auto _ : state) {
    std::deque<__int64> deque;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++)
      deque.push_back (i);
    __int64 sum = 0;
    while (!deque.empty ()) {
      // pop_front returns nothing, so the value has to be read before the removal.
      sum += deque.front ();
      deque.pop_front ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * ELEMENT_COUNT);
}
BENCHMARK (BM_StdDequeQueue)->Unit (benchmark::kMillisecond);

void BM_KovoDequeStack (benchmark::State &state) {
  for (auto _ : state) {
    Kovo::Deque<__int64> deque;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++)
      deque.add (i);
    __int64 sum = 0;
    while (!deque.empty ()) {
      // tail () goes to get unchanged, so it is the position of the last element, not one past it
      // as with end ().
      sum += deque.get (deque.tail ());
      deque.pop ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * ELEMENT_COUNT);
}
BENCHMARK (BM_KovoDequeStack)->Unit (benchmark::kMillisecond);

void BM_StdDequeStack (benchmark::State &state) {
  for (auto _ : state) {
    std::deque<__int64> deque;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++)
      deque.push_back (i);
    __int64 sum = 0;
    while (!deque.empty ()) {
      sum += deque.back ();
      deque.pop_back ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * ELEMENT_COUNT);
}
BENCHMARK (BM_StdDequeStack)->Unit (benchmark::kMillisecond);

// A steady queue: the ring stays small and wraps, where std::deque frees and takes blocks.
void BM_KovoDequeRolling (benchmark::State &state) {
  for (auto _ : state) {
    Kovo::Deque<__int64> deque;
    __int64 sum = 0;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++) {
      deque.add (i);
      // The length first reaches 101 at i = 100, which removes the value 0. From then on each pass
      // adds one and removes one, and the last 100 values are destroyed with the deque, unsummed.
      if (deque.length () > 100) {
        sum += deque.get (deque.head ());
        deque.take ();
      }
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * ELEMENT_COUNT);
}
BENCHMARK (BM_KovoDequeRolling)->Unit (benchmark::kMillisecond);

void BM_StdDequeRolling (benchmark::State &state) {
  for (auto _ : state) {
    std::deque<__int64> deque;
    __int64 sum = 0;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++) {
      deque.push_back (i);
      if (deque.size () > 100) {
        sum += deque.front ();
        deque.pop_front ();
      }
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * ELEMENT_COUNT);
}
BENCHMARK (BM_StdDequeRolling)->Unit (benchmark::kMillisecond);

}  // namespace
