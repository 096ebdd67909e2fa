// Function against std::function on the work the framework gives it: build and
// destroy a body with a few captures, and invoke one job many times (a held
// callable, and a plain function). std::move_only_function, the closer match
// for a move-only callable, is C++23 and not in GCC 12's C++20 mode, so
// std::function is the counterpart.
#include <benchmark/benchmark.h>

#include <functional>

#include "kovo/basic/function.h"

namespace {

constexpr __int64 REPEAT_COUNT = 1000;

__int64 gSum = 0;

__int64 twice (const __int64 &item) { return item * 2; }

// What node bodies capture: two words (the process and the tree).
struct Small {
  __int64 *mSum;
  const __int64 *mStep;
};

// Past std::function's inline room: both sides allocate.
struct Large {
  __int64 *mSum;
  __int64 mWeights[5];
};

void BM_KovoFunctionBuildSmall (benchmark::State &state) {
  const __int64 step = 3;
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      const Small small {&gSum, &step};
      const Kovo::Function<void ()> body ([small] () { *small.mSum += *small.mStep; });
      benchmark::DoNotOptimize (body);
    }
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_KovoFunctionBuildSmall);

void BM_StdFunctionBuildSmall (benchmark::State &state) {
  const __int64 step = 3;
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      const Small small {&gSum, &step};
      const std::function<void ()> body ([small] () { *small.mSum += *small.mStep; });
      benchmark::DoNotOptimize (body);
    }
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_StdFunctionBuildSmall);

void BM_KovoFunctionBuildLarge (benchmark::State &state) {
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      const Large large {&gSum, {i, 1, 2, 3, 4}};
      const Kovo::Function<void ()> body ([large] () { *large.mSum += large.mWeights[0]; });
      benchmark::DoNotOptimize (body);
    }
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_KovoFunctionBuildLarge);

void BM_StdFunctionBuildLarge (benchmark::State &state) {
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      const Large large {&gSum, {i, 1, 2, 3, 4}};
      const std::function<void ()> body ([large] () { *large.mSum += large.mWeights[0]; });
      benchmark::DoNotOptimize (body);
    }
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}
BENCHMARK (BM_StdFunctionBuildLarge);

// The job is hidden from the optimiser once it is built, so that each call
// takes the type-erased road, as a worker's call does.
template <class F, class CALL>
void invoke_many (benchmark::State &state, F &job, CALL &&call) {
  benchmark::DoNotOptimize (job);
  for (auto _ : state) {
    __int64 sum = 0;
    for (__int64 i = 0; i < REPEAT_COUNT; i++)
      sum += call (job, i);
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}

void BM_KovoFunctionInvokeHeld (benchmark::State &state) {
  __int64 offset = 7;
  benchmark::DoNotOptimize (offset);
  Kovo::Function<__int64 (const __int64 &)> callable ([&offset] (const __int64 &item) { return item + offset; });
  invoke_many (state, callable, [] (const auto &job, const __int64 &item) { return job.invoke (item); });
}
BENCHMARK (BM_KovoFunctionInvokeHeld);

void BM_StdFunctionInvokeHeld (benchmark::State &state) {
  __int64 offset = 7;
  benchmark::DoNotOptimize (offset);
  std::function<__int64 (const __int64 &)> callable ([&offset] (const __int64 &item) { return item + offset; });
  invoke_many (state, callable, [] (const auto &job, const __int64 &item) { return job (item); });
}
BENCHMARK (BM_StdFunctionInvokeHeld);

void BM_KovoFunctionInvokePlain (benchmark::State &state) {
  Kovo::Function<__int64 (const __int64 &)> callable (twice);
  invoke_many (state, callable, [] (const auto &job, const __int64 &item) { return job.invoke (item); });
}
BENCHMARK (BM_KovoFunctionInvokePlain);

void BM_StdFunctionInvokePlain (benchmark::State &state) {
  std::function<__int64 (const __int64 &)> callable (twice);
  invoke_many (state, callable, [] (const auto &job, const __int64 &item) { return job (item); });
}
BENCHMARK (BM_StdFunctionInvokePlain);

}  // namespace
