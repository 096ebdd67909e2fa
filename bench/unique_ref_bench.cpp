// UniqueRef against std::unique_ptr with a deleter, on the work a resource
// owner does: open (make and fill), read, close (run the closer and free).
#include <benchmark/benchmark.h>

#include <memory>

#include "kovo/basic/unique_ref.h"

namespace {

// One benchmark iteration covers 1000 operations, so the time per iteration must be divided by it;
// SetItemsProcessed reports the matching rate per operation.
constexpr __int64 REPEAT_COUNT = 1000;

// What the closer does: little, so that the owner's own cost shows.
__int64 gClosed = 0;

void close_handle (__int64 &handle) { gClosed += handle; }

// A custom deleter replaces the default delete, so it has to free the object as well as close it.
// The closer reads the value, so it must run before the delete. unique_ptr does not call the
// deleter for a null pointer, so no check is needed.
struct HandleCloser {
  void operator() (__int64 *handle) const {
    close_handle (*handle);
    delete handle;
  }
};

void BM_KovoUniqueRefOpenClose (benchmark::State &state) {
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      const Kovo::UniqueRef<__int64> owner ([i] (__int64 &me) { me = i; }, close_handle);
      benchmark::DoNotOptimize (owner);
    }
  }
  // Uses the total that the closers built up, 0 + 1 + ... + 999 = 499500 for one pass of the inner
  // loop.
  benchmark::DoNotOptimize (gClosed);
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_KovoUniqueRefOpenClose);

void BM_StdUniquePtrOpenClose (benchmark::State &state) {
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      const std::unique_ptr<__int64, HandleCloser> owner (new __int64 (i));
      benchmark::DoNotOptimize (owner);
    }
  }
  benchmark::DoNotOptimize (gClosed);
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_StdUniquePtrOpenClose);

void BM_KovoUniqueRefRead (benchmark::State &state) {
  // Made once outside the loop, so neither the filling nor the closing at the end of the function
  // is timed.
  const Kovo::UniqueRef<__int64> owner ([] (__int64 &me) { me = 3; }, close_handle);
  for (auto _ : state) {
    __int64 sum = 0;
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      // Forces a fresh read in each round; without it the compiler could reduce the inner loop to
      // 1000 * 3 = 3000.
      benchmark::DoNotOptimize (owner);
      sum += owner.to ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_KovoUniqueRefRead);

void BM_StdUniquePtrRead (benchmark::State &state) {
  const std::unique_ptr<__int64, HandleCloser> owner (new __int64 (3));
  for (auto _ : state) {
    __int64 sum = 0;
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      benchmark::DoNotOptimize (owner);
      sum += *owner;
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_StdUniquePtrRead);

}  // namespace
