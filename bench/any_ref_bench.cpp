// Checked access to type-erased values: AnyRef<T>::to against std::any_cast and
// a plain pointer, over the same values; then making and copying one value.
#include <benchmark/benchmark.h>

#include <any>
#include <vector>

#include "kovo/basic/any_ref.h"

namespace {

// The shape of a typical node value: 8-aligned, 16 bytes.
struct NodeValue {
  // The read loops sum this field. The values run from 0 to 4095, so each pass should come to 4096
  // * 4095 / 2 = 8386560, whichever way the values are reached.
  __int64 mValue;
  // No loop reads this field; it is there to bring the struct to 16 bytes.
  __int64 mStamp;
};

constexpr __int64 VALUE_COUNT = 4096;

void BM_KovoAnyRefTo (benchmark::State &state) {
  std::vector<Kovo::AnyRef<NodeValue>> values;
  // Filling happens before the state loop, so allocation stays out of the reading time.
  for (__int64 i = 0; i < VALUE_COUNT; i++)
    values.push_back (Kovo::AnyRef<NodeValue>::make (NodeValue {i, 0}));
  for (auto _ : state) {
    __int64 sum = 0;
    for (auto &value : values)
      sum += value.to ().mValue;
    // Without a use of the sum the compiler could drop the whole inner loop.
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * VALUE_COUNT);
}
BENCHMARK (BM_KovoAnyRefTo);

// The way stored values are read: an erased handle worked on as its type.
void BM_KovoAnyRefErasedTo (benchmark::State &state) {
  // Each typed handle is converted to the erased type as it is pushed, so the type has to be named
  // again at the read.
  std::vector<Kovo::AnyRef<void>> values;
  for (__int64 i = 0; i < VALUE_COUNT; i++)
    values.push_back (Kovo::AnyRef<NodeValue>::make (NodeValue {i, 0}));
  for (auto _ : state) {
    __int64 sum = 0;
    // The cast yields a reference to the handle already in the vector, so no temporary handle is
    // made per read.
    for (auto &value : values)
      sum += static_cast<Kovo::AnyRef<NodeValue> &> (value).to ().mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * VALUE_COUNT);
}
BENCHMARK (BM_KovoAnyRefErasedTo);

void BM_StdAnyCast (benchmark::State &state) {
  std::vector<std::any> values;
  for (__int64 i = 0; i < VALUE_COUNT; i++)
    values.push_back (std::make_any<NodeValue> (NodeValue {i, 0}));
  for (auto _ : state) {
    __int64 sum = 0;
    // Casting to a reference checks the held type and throws std::bad_any_cast on a mismatch, but
    // does not copy the value.
    for (auto &value : values)
      sum += std::any_cast<NodeValue &> (value).mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * VALUE_COUNT);
}
BENCHMARK (BM_StdAnyCast);

// The floor: the same heap values reached through unchecked pointers.
void BM_PlainPointer (benchmark::State &state) {
  // Keeps the values alive: the raw pointers below own nothing, so this vector must last as long
  // as they are read.
  std::vector<Kovo::AnyRef<NodeValue>> owners;
  std::vector<NodeValue *> values;
  for (__int64 i = 0; i < VALUE_COUNT; i++) {
    owners.push_back (Kovo::AnyRef<NodeValue>::make (NodeValue {i, 0}));
    // The address taken is that of the value, not of the handle, so it has to stay valid when the
    // vector of owners grows and relocates its handles.
    values.push_back (&owners.back ().to ());
  }
  for (auto _ : state) {
    __int64 sum = 0;
    for (auto *value : values)
      sum += value->mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * VALUE_COUNT);
}
BENCHMARK (BM_PlainPointer);

// The value dies at the end of each iteration, so its release is timed along with its making.
void BM_KovoAnyRefMake (benchmark::State &state) {
  for (auto _ : state) {
    auto value = Kovo::AnyRef<NodeValue>::make (NodeValue {1, 2});
    benchmark::DoNotOptimize (value);
  }
}
BENCHMARK (BM_KovoAnyRefMake);

void BM_StdAnyMake (benchmark::State &state) {
  for (auto _ : state) {
    auto value = std::make_any<NodeValue> (NodeValue {1, 2});
    benchmark::DoNotOptimize (value);
  }
}
BENCHMARK (BM_StdAnyMake);

void BM_KovoAnyRefClone (benchmark::State &state) {
  // Made once outside the loop, so an iteration holds one clone and the release of that copy.
  const auto original = Kovo::AnyRef<NodeValue>::make (NodeValue {1, 2});
  for (auto _ : state) {
    auto copy = original.clone ();
    benchmark::DoNotOptimize (copy);
  }
}
BENCHMARK (BM_KovoAnyRefClone);

void BM_StdAnyCopy (benchmark::State &state) {
  const auto original = std::make_any<NodeValue> (NodeValue {1, 2});
  for (auto _ : state) {
    auto copy = original;
    benchmark::DoNotOptimize (copy);
  }
}
BENCHMARK (BM_StdAnyCopy);

}  // namespace
