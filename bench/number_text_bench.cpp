// Number text: a million doubles or floats written through a TextWriter (13 or
// 6 significant digits by the decimal kernel) against std::to_chars, both in
// its shortest form and at the same precision.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <vector>

#include "kovo/basic/buffer.h"
#include "kovo/stream/text_writer.h"

namespace {

constexpr std::size_t kCount = 1000000;
// Every value with its separator fits in 32 characters.
constexpr std::size_t kRoom = kCount * 32;

// Values over many magnitudes, the same on every run.
template <class REAL>
const std::vector<REAL> &values () {
  static const std::vector<REAL> ret = [] () {
    std::vector<REAL> r1x;
    r1x.reserve (kCount);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t i = 0; i < kCount; i++) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const double r2x = double (state >> 11) / double (std::uint64_t (1) << 53);
      const int r3x = int ((state >> 3) % 24) - 12;
      double r4x = r2x;
      for (int k = 0; k < r3x; k++)
        r4x *= 10.0;
      for (int k = 0; k > r3x; k--)
        r4x /= 10.0;
      r1x.push_back (REAL ((state & 1) != 0 ? -r4x : r4x));
    }
    return r1x;
  }();
  return ret;
}

std::vector<unsigned char> &room () {
  static std::vector<unsigned char> ret (kRoom);
  return ret;
}

template <class REAL>
void kovo_write (benchmark::State &state) {
  const auto &items = values<REAL> ();
  auto &out = room ();
  for (auto _ : state) {
    Kovo::TextWriter<unsigned char> writer (
        Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> (Kovo::ARGVP0, &Kovo::Private::array_of (out.data ()), Kovo::LENGTH (out.size ())));
    for (const REAL &i : items) {
      writer.write (i);
      writer.write ((unsigned char) (' '));
    }
    benchmark::DoNotOptimize (writer.length ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (kCount));
}

template <class REAL>
void std_to_chars (benchmark::State &state, const int &precision) {
  const auto &items = values<REAL> ();
  auto &out = room ();
  for (auto _ : state) {
    char *r1x = reinterpret_cast<char *> (out.data ());
    char *const r2x = r1x + out.size ();
    for (const REAL &i : items) {
      r1x = precision > 0 ? std::to_chars (r1x, r2x, i, std::chars_format::general, precision).ptr
                          : std::to_chars (r1x, r2x, i).ptr;
      *r1x++ = ' ';
    }
    benchmark::DoNotOptimize (r1x);
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (kCount));
}

void BM_KovoWriteDouble (benchmark::State &state) { kovo_write<double> (state); }
void BM_StdToCharsDouble (benchmark::State &state) { std_to_chars<double> (state, 0); }
void BM_StdToCharsDoublePrecision13 (benchmark::State &state) { std_to_chars<double> (state, 13); }
void BM_KovoWriteFloat (benchmark::State &state) { kovo_write<float> (state); }
void BM_StdToCharsFloat (benchmark::State &state) { std_to_chars<float> (state, 0); }
void BM_StdToCharsFloatPrecision6 (benchmark::State &state) { std_to_chars<float> (state, 6); }

BENCHMARK (BM_KovoWriteDouble)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StdToCharsDouble)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StdToCharsDoublePrecision13)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_KovoWriteFloat)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StdToCharsFloat)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StdToCharsFloatPrecision6)->Unit (benchmark::kMillisecond);

}  // namespace
