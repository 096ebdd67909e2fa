// Element access of a growable buffer against std::vector, bounds checks included.
#include <benchmark/benchmark.h>

#include <vector>

#include "kovo/basic/buffer.h"
#include "kovo/core/tags.h"

namespace {

// One million 8-byte elements take 8 MB; their sum, 499999500000, fits easily in 64 bits.
constexpr __int64 ELEMENT_COUNT = 1000000;

void BM_KovoBufferSum (benchmark::State &state) {
  // Sized up front and filled before the timing, so the timed loop neither grows nor writes the
  // buffer.
  Kovo::Buffer<__int64, Kovo::ARGC<-2>> buffer (ELEMENT_COUNT);
  for (__int64 i = 0; i < ELEMENT_COUNT; i++)
    buffer[i] = i;
  for (auto _ : state) {
    __int64 sum = 0;
    for (__int64 i = 0; i < ELEMENT_COUNT; i++)
      sum += buffer[i];
    benchmark::DoNotOptimize (sum);
  }
}
BENCHMARK (BM_KovoBufferSum);

void BM_StdVectorSum (benchmark::State &state) {
  std::vector<__int64> buffer (ELEMENT_COUNT);
  for (__int64 i = 0; i < ELEMENT_COUNT; i++)
    buffer.at (std::size_t (i)) = i;
  for (auto _ : state) {
    __int64 sum = 0;
    // Reads through at() rather than operator[], so that std::vector checks each index too.
    for (__int64 i = 0; i < ELEMENT_COUNT; i++)
      sum += buffer.at (std::size_t (i));
    benchmark::DoNotOptimize (sum);
  }
}
BENCHMARK (BM_StdVectorSum);

}  // namespace
