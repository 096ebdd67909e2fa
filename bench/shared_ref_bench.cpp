// SharedRef copies, releases and checked access against a plain intrusive count
// (a pointer to a block of a non-atomic counter and the value, no table).
#include <benchmark/benchmark.h>

#include "kovo/basic/shared_ref.h"

namespace {

constexpr __int64 REPEAT_COUNT = 1000;

// The least a shared owner can do: the count beside the value, no check.
class PlainShared {
 public:
  static PlainShared make (const __int64 &value) {
    PlainShared ret;
    ret.mPointer = new BLOCK {1, value};
    return ret;
  }

  PlainShared () = default;
  PlainShared (const PlainShared &that) : mPointer (that.mPointer) {
    if (mPointer != nullptr)
      mPointer->mCounter++;
  }
  PlainShared &operator= (const PlainShared &) = delete;
  ~PlainShared () {
    if (mPointer != nullptr && --mPointer->mCounter == 0)
      delete mPointer;
  }

  __int64 &to () const { return mPointer->mValue; }

 private:
  struct BLOCK {
    __int64 mCounter;
    __int64 mValue;
  };

  BLOCK *mPointer = nullptr;
};

template <class HANDLE>
void copy_drop (benchmark::State &state, const HANDLE &source) {
  for (auto _ : state) {
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      HANDLE copy (source);
      benchmark::DoNotOptimize (copy);
    }
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}

template <class HANDLE>
void access (benchmark::State &state, const HANDLE &source) {
  for (auto _ : state) {
    __int64 sum = 0;
    for (__int64 i = 0; i < REPEAT_COUNT; i++) {
      benchmark::DoNotOptimize (source);
      sum += source.to ();
    }
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * REPEAT_COUNT);
}

void BM_KovoSharedRefCopyDrop (benchmark::State &state) { copy_drop (state, Kovo::SharedRef<__int64>::make (7)); }
BENCHMARK (BM_KovoSharedRefCopyDrop);

void BM_PlainSharedCopyDrop (benchmark::State &state) { copy_drop (state, PlainShared::make (7)); }
BENCHMARK (BM_PlainSharedCopyDrop);

void BM_KovoSharedRefTo (benchmark::State &state) { access (state, Kovo::SharedRef<__int64>::make (7)); }
BENCHMARK (BM_KovoSharedRefTo);

void BM_PlainSharedTo (benchmark::State &state) { access (state, PlainShared::make (7)); }
BENCHMARK (BM_PlainSharedTo);

}  // namespace
