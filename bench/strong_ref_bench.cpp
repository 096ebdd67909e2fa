// StrongRef against std::shared_ptr: a copy and its drop, and access to the
// object, on one thread and with eight threads copying one handle.

#include <benchmark/benchmark.h>

#include <memory>

#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"

namespace {

struct Payload {
  Kovo::LENGTH mValue = 1;
  Kovo::LENGTH mOther = 2;
};

// The handle is a function-local static, built on the first call even if several threads arrive
// together. Returning a reference is what makes the threads of a run copy the same handle.
Kovo::StrongRef<Payload> &kovo_shared () {
  static Kovo::StrongRef<Payload> sHandle = Kovo::StrongRef<Payload>::make ();
  return sHandle;
}

std::shared_ptr<Payload> &std_shared () {
  static std::shared_ptr<Payload> sHandle = std::make_shared<Payload> ();
  return sHandle;
}

void BM_KovoStrongRefShareDrop (benchmark::State &state) {
  const auto &source = kovo_shared ();
  for (auto _ : state) {
    // The copy dies at the end of the loop body, so an iteration is one share and one drop. The
    // static handle keeps the payload alive, so the drop does not free it.
    auto copy = source.share ();
    benchmark::DoNotOptimize (copy);
  }
}

void BM_StdSharedPtrCopyDrop (benchmark::State &state) {
  const auto &source = std_shared ();
  for (auto _ : state) {
    // Plain auto drops the reference and const of source, which makes this a real copy with its
    // own count update; a reference here would leave nothing to measure.
    auto copy = source;
    benchmark::DoNotOptimize (copy);
  }
}

void BM_KovoStrongRefTo (benchmark::State &state) {
  // Taken once before the loop, so the timed part holds only the access and no share or drop.
  auto handle = kovo_shared ().share ();
  Kovo::LENGTH sum = 0;
  for (auto _ : state) {
    // The compiler must assume that the handle may have changed here, so it reads through it again
    // on the next line instead of loading the value once ahead of the loop.
    benchmark::DoNotOptimize (handle);
    sum += handle.to ().mValue;
  }
  benchmark::DoNotOptimize (sum);
}

void BM_StdSharedPtrDeref (benchmark::State &state) {
  auto handle = std_shared ();
  Kovo::LENGTH sum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize (handle);
    sum += (*handle).mValue;
  }
  benchmark::DoNotOptimize (sum);
}

// A copy also reaches into the object, as a caller of a shared service does.
void BM_KovoStrongRefShareTo (benchmark::State &state) {
  const auto &source = kovo_shared ();
  for (auto _ : state) {
    auto copy = source.share ();
    benchmark::DoNotOptimize (copy.to ().mValue);
  }
}

void BM_StdSharedPtrCopyDeref (benchmark::State &state) {
  const auto &source = std_shared ();
  for (auto _ : state) {
    auto copy = source;
    benchmark::DoNotOptimize ((*copy).mValue);
  }
}

}  // namespace

BENCHMARK (BM_KovoStrongRefShareDrop);
BENCHMARK (BM_StdSharedPtrCopyDrop);
// With eight threads, UseRealTime bases the results on wall-clock time instead of CPU time, so
// waiting between the threads shows up.
BENCHMARK (BM_KovoStrongRefShareDrop)->Threads (8)->UseRealTime ();
BENCHMARK (BM_StdSharedPtrCopyDrop)->Threads (8)->UseRealTime ();
BENCHMARK (BM_KovoStrongRefTo);
BENCHMARK (BM_StdSharedPtrDeref);
BENCHMARK (BM_KovoStrongRefTo)->Threads (8)->UseRealTime ();
BENCHMARK (BM_StdSharedPtrDeref)->Threads (8)->UseRealTime ();
BENCHMARK (BM_KovoStrongRefShareTo)->Threads (8)->UseRealTime ();
BENCHMARK (BM_StdSharedPtrCopyDeref)->Threads (8)->UseRealTime ();
