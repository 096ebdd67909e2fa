// The hash set against std::unordered_map on a million 64-bit keys: inserts
// into a new set, finds of present and absent keys, and refilling after clear.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kovo/array/hash_set.h"

namespace {

// This count sizes the key table and also scales the item totals below, so the reported rates are
// per key, not per pass over the table.
constexpr __int64 KEY_COUNT = 1000000;

// Distinct, well-spread keys (splitmix64 of 0, 1, 2, ...), the same for both sides.
const std::vector<__int64> &keys () {
  // The table is built on the first call and kept until the program ends. Later calls return a
  // reference to the same vector, so both containers see the same keys in the same order.
  static const std::vector<__int64> sKeys = [] () {
    std::vector<__int64> ret;
    ret.reserve (std::size_t (KEY_COUNT));
    for (std::uint64_t i = 0; i < std::uint64_t (KEY_COUNT); i++) {
      // The + 1 keeps the first key from being 0, since a zero z passes through all the mixing
      // steps unchanged. Multiplying by an odd constant and xoring with a right shift can both be
      // undone modulo 2^64, so different i give different keys.
      std::uint64_t z = (i + 1) * 0x9E3779B97F4A7C15ULL;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      // The cast keeps the bit pattern, so keys with the top bit set become negative.
      ret.push_back (__int64 (z ^ (z >> 31)));
    }
    return ret;
  } ();
  return sKeys;
}

// Keys that are not in the sets: the bitwise complements of the others.
const std::vector<__int64> &absent_keys () {
  static const std::vector<__int64> sKeys = [] () {
    std::vector<__int64> ret;
    // The complement is one-to-one, so these keys are as distinct and as spread out as the
    // originals; 5, for example, becomes -6.
    for (const __int64 k : keys ())
      ret.push_back (~k);
    return ret;
  } ();
  return sKeys;
}

// Each key is stored with its position in the table, 0 to 999999. The set is not emptied here, so
// a caller that wants a refill has to clear it first.
void fill (Kovo::HashSet<__int64> &set) {
  __int64 i = 0;
  for (const __int64 k : keys ())
    set.add (k, i++);
}

// emplace leaves an existing entry alone, so this inserts a full million only into an empty map.
// No reserve is made, so growing the bucket array is part of the measured insert.
void fill (std::unordered_map<__int64, __int64> &map) {
  __int64 i = 0;
  for (const __int64 k : keys ())
    map.emplace (k, i++);
}

void BM_KovoHashSetInsert (benchmark::State &state) {
  for (auto _ : state) {
    // The set is created and destroyed inside the loop, so each iteration starts from empty and
    // growth and release are timed as well.
    Kovo::HashSet<__int64> set;
    fill (set);
    // Handing a result to DoNotOptimize keeps the compiler from discarding the fill as unused
    // work.
    benchmark::DoNotOptimize (set.top ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoHashSetInsert)->Unit (benchmark::kMillisecond);

void BM_StdUnorderedMapInsert (benchmark::State &state) {
  for (auto _ : state) {
    std::unordered_map<__int64, __int64> map;
    fill (map);
    benchmark::DoNotOptimize (map.size ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdUnorderedMapInsert)->Unit (benchmark::kMillisecond);

void BM_KovoHashSetFind (benchmark::State &state) {
  Kovo::HashSet<__int64> set;
  // Filling happens before the loop, outside the measured time; the iterations only look keys up.
  fill (set);
  for (auto _ : state) {
    __int64 sum = 0;
    for (const __int64 k : keys ())
      sum += set.map (k);
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoHashSetFind)->Unit (benchmark::kMillisecond);

void BM_StdUnorderedMapFind (benchmark::State &state) {
  std::unordered_map<__int64, __int64> map;
  fill (map);
  for (auto _ : state) {
    // The stored positions add up to 0 + 1 + ... + 999999 = 499999500000, which needs more than 32
    // bits. Summing them makes every lookup's result count.
    __int64 sum = 0;
    // The iterator is dereferenced without a test against end, which holds only because fill
    // inserted every key of this same table.
    for (const __int64 k : keys ())
      sum += map.find (k)->second;
    benchmark::DoNotOptimize (sum);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdUnorderedMapFind)->Unit (benchmark::kMillisecond);

void BM_KovoHashSetFindAbsent (benchmark::State &state) {
  Kovo::HashSet<__int64> set;
  fill (set);
  for (auto _ : state) {
    // Adding up the misses ties every lookup to a value that is used, so none can be dropped.
    __int64 misses = 0;
    for (const __int64 k : absent_keys ())
      misses += set.find (k) == Kovo::VAR_NONE ? 1 : 0;
    benchmark::DoNotOptimize (misses);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoHashSetFindAbsent)->Unit (benchmark::kMillisecond);

void BM_StdUnorderedMapFindAbsent (benchmark::State &state) {
  std::unordered_map<__int64, __int64> map;
  fill (map);
  for (auto _ : state) {
    __int64 misses = 0;
    for (const __int64 k : absent_keys ())
      misses += map.find (k) == map.end () ? 1 : 0;
    benchmark::DoNotOptimize (misses);
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdUnorderedMapFindAbsent)->Unit (benchmark::kMillisecond);

// clear, then the same million keys again into the kept storage.
void BM_KovoHashSetClearRefill (benchmark::State &state) {
  Kovo::HashSet<__int64> set;
  // This first fill is untimed and gives the first iteration a full set to clear, like all the
  // later ones.
  fill (set);
  for (auto _ : state) {
    set.clear ();
    fill (set);
    benchmark::DoNotOptimize (set.top ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_KovoHashSetClearRefill)->Unit (benchmark::kMillisecond);

void BM_StdUnorderedMapClearRefill (benchmark::State &state) {
  std::unordered_map<__int64, __int64> map;
  fill (map);
  for (auto _ : state) {
    // The map keeps each element in a node of its own, so clear frees a million nodes and the fill
    // after it allocates them again. Both are inside the measured time.
    map.clear ();
    fill (map);
    benchmark::DoNotOptimize (map.size ());
  }
  state.SetItemsProcessed (state.iterations () * KEY_COUNT);
}
BENCHMARK (BM_StdUnorderedMapClearRefill)->Unit (benchmark::kMillisecond);

}  // namespace
