// The bit set against std::vector<bool> on one million bits: setting every
// third bit, walking the set positions, and counting them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "kovo/array/bit_set.h"

namespace {

constexpr __int64 BIT_COUNT = 1000000;

void BM_KovoBitSetWrite (benchmark::State &state) {
  // The set lives across iterations: from the second pass on the bits are already true, and what
  // is timed is the checked write, not a change of value.
  Kovo::BitSet<> bits (BIT_COUNT);
  for (auto _ : state) {
    for (__int64 i = 0; i < BIT_COUNT; i += 3)
      bits.get (i) = true;
    // Tells the compiler that memory may be read here, so that the writes of a pass are not
    // treated as unused.
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (state.iterations () * (BIT_COUNT / 3));
}
BENCHMARK (BM_KovoBitSetWrite);

void BM_StdVectorBoolWrite (benchmark::State &state) {
  std::vector<bool> bits (BIT_COUNT);
  for (auto _ : state) {
    // Uses at(), which throws std::out_of_range on a bad index, so that the vector pays for a
    // bounds check as well.
    for (__int64 i = 0; i < BIT_COUNT; i += 3)
      bits.at (std::size_t (i)) = true;
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (state.iterations () * (BIT_COUNT / 3));
}
BENCHMARK (BM_StdVectorBoolWrite);

void BM_KovoBitSetWalk (benchmark::State &state) {
  Kovo::BitSet<> bits (BIT_COUNT);
  for (__int64 i = 0; i < BIT_COUNT; i += 3)
    bits.get (i) = true;
  for (auto _ : state) {
    __int64 sum = 0;
    // Goes from one set bit to the next, 0, 3, 6 and so on up to 999999, until VAR_NONE reports
    // that none is left. The sum should be 166666833333 in all three walks.
    for (__int64 i = bits.first_index (); i != Kovo::VAR_NONE; i = bits.next_index (i))
      sum += i;
    benchmark::DoNotOptimize (sum);
  }
}
BENCHMARK (BM_KovoBitSetWalk);

void BM_KovoBitSetWalkPositions (benchmark::State &state) {
  Kovo::BitSet<> bits (BIT_COUNT);
  for (__int64 i = 0; i < BIT_COUNT; i += 3)
    bits.get (i) = true;
  for (auto _ : state) {
    __int64 sum = 0;
    // The same walk through the range interface, to show what that adds to the explicit index
    // loop.
    for (const __int64 position : bits.positions ())
      sum += position;
    benchmark::DoNotOptimize (sum);
  }
}
BENCHMARK (BM_KovoBitSetWalkPositions);

void BM_StdVectorBoolWalk (benchmark::State &state) {
  std::vector<bool> bits (BIT_COUNT);
  for (__int64 i = 0; i < BIT_COUNT; i += 3)
    bits.at (std::size_t (i)) = true;
  for (auto _ : state) {
    __int64 sum = 0;
    // The vector has no search for the next set bit here, so all million positions are tested to
    // find the third that are set.
    for (__int64 i = 0; i < BIT_COUNT; i++)
      if (bits.at (std::size_t (i)))
        sum += i;
    benchmark::DoNotOptimize (sum);
  }
}
BENCHMARK (BM_StdVectorBoolWalk);

// Only the count is timed. Positions 0 to 999999 in steps of 3 make 333334 set bits, which both
// ways of counting should return.
void BM_KovoBitSetCount (benchmark::State &state) {
  Kovo::BitSet<> bits (BIT_COUNT);
  for (__int64 i = 0; i < BIT_COUNT; i += 3)
    bits.get (i) = true;
  for (auto _ : state)
    benchmark::DoNotOptimize (bits.length ());
}
BENCHMARK (BM_KovoBitSetCount);

void BM_StdVectorBoolCount (benchmark::State &state) {
  std::vector<bool> bits (BIT_COUNT);
  for (__int64 i = 0; i < BIT_COUNT; i += 3)
    bits.at (std::size_t (i)) = true;
  for (auto _ : state)
    benchmark::DoNotOptimize (std::count (bits.begin (), bits.end (), true));
}
BENCHMARK (BM_StdVectorBoolCount);

}  // namespace
