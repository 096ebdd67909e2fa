// Checked access to type-erased values: AnyRef<T>::to against std::any_cast and
// a plain pointer, over the same values; then making and copying one value.
#include <benchmark/benchmark.h>

#include <any>
#include <vector>

#include "kovo/basic/any_ref.h"

namespace {

// The shape of a typical node value: 8-aligned, 16 bytes.
struct NodeValue {
  __int64 mValue;
  __int64 mStamp;
};

constexpr __int64 kCount = 4096;

void BM_KovoAnyRefTo (benchmark::State &state) {
  std::vector<Kovo::AnyRef<NodeValue>> values;
  for (__int64 i = 0; i < kCount; i++)
    values.push_back (Kovo::AnyRef<NodeValue>::make (NodeValue {i, 0}));
  for (auto _ : state) {
    __int64 sum = 0;
    for (auto &i : values)
      sum += i.to ().mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_KovoAnyRefTo);

// The way stored values are read: an erased handle worked on as its type.
void BM_KovoAnyRefErasedTo (benchmark::State &state) {
  std::vector<Kovo::AnyRef<void>> values;
  for (__int64 i = 0; i < kCount; i++)
    values.push_back (Kovo::AnyRef<NodeValue>::make (NodeValue {i, 0}));
  for (auto _ : state) {
    __int64 sum = 0;
    for (auto &i : values)
      sum += static_cast<Kovo::AnyRef<NodeValue> &> (i).to ().mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_KovoAnyRefErasedTo);

void BM_StdAnyCast (benchmark::State &state) {
  std::vector<std::any> values;
  for (__int64 i = 0; i < kCount; i++)
    values.push_back (std::make_any<NodeValue> (NodeValue {i, 0}));
  for (auto _ : state) {
    __int64 sum = 0;
    for (auto &i : values)
      sum += std::any_cast<NodeValue &> (i).mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_StdAnyCast);

// The floor: the same heap values reached through unchecked pointers.
void BM_PlainPointer (benchmark::State &state) {
  std::vector<Kovo::AnyRef<NodeValue>> owners;
  std::vector<NodeValue *> values;
  for (__int64 i = 0; i < kCount; i++) {
    owners.push_back (Kovo::AnyRef<NodeValue>::make (NodeValue {i, 0}));
    values.push_back (&owners.back ().to ());
  }
  for (auto _ : state) {
    __int64 sum = 0;
    for (auto *i : values)
      sum += i->mValue;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_PlainPointer);

void BM_KovoAnyRefMake (benchmark::State &state) {
  for (auto _ : state) {
    auto r1x = Kovo::AnyRef<NodeValue>::make (NodeValue {1, 2});
    benchmark::DoNotOptimize (r1x);
  }
}
BENCHMARK (BM_KovoAnyRefMake);

void BM_StdAnyMake (benchmark::State &state) {
  for (auto _ : state) {
    auto r1x = std::make_any<NodeValue> (NodeValue {1, 2});
    benchmark::DoNotOptimize (r1x);
  }
}
BENCHMARK (BM_StdAnyMake);

void BM_KovoAnyRefClone (benchmark::State &state) {
  const auto r1x = Kovo::AnyRef<NodeValue>::make (NodeValue {1, 2});
  for (auto _ : state) {
    auto r2x = r1x.clone ();
    benchmark::DoNotOptimize (r2x);
  }
}
BENCHMARK (BM_KovoAnyRefClone);

void BM_StdAnyCopy (benchmark::State &state) {
  const auto r1x = std::make_any<NodeValue> (NodeValue {1, 2});
  for (auto _ : state) {
    auto r2x = r1x;
    benchmark::DoNotOptimize (r2x);
  }
}
BENCHMARK (BM_StdAnyCopy);

}  // namespace
