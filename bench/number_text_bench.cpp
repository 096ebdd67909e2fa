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

// One pass over all values is a single benchmark iteration, and the output room below comes to
// 32,000,000 bytes.
constexpr std::size_t VALUE_COUNT = 1000000;
// Every value with its separator fits in 32 characters.
constexpr std::size_t ROOM_BYTES = VALUE_COUNT * 32;

// Values over many magnitudes, the same on every run.
template <class REAL>
const std::vector<REAL> &values () {
  // Each REAL has its own static list, but both come from the same double sequence, so the float
  // list is the double list rounded to float.
  static const std::vector<REAL> ret = [] () {
    std::vector<REAL> generated;
    generated.reserve (VALUE_COUNT);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t i = 0; i < VALUE_COUNT; i++) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      const double mantissa = double (state >> 11) / double (std::uint64_t (1) << 53);
      // The remainder is 0 to 23, so the exponent runs from -12 to 11.
      const int exponent = int ((state >> 3) % 24) - 12;
      double value = mantissa;
      // At most one of the two loops runs, depending on the sign of the exponent. With mantissa
      // 0.5, an exponent of 2 gives 50 and one of -3 gives about 0.0005.
      for (int k = 0; k < exponent; k++)
        value *= 10.0;
      for (int k = 0; k > exponent; k--)
        value /= 10.0;
      // Multiplier and increment are both odd, so the lowest bit of the state flips on each step
      // and the signs strictly alternate, beginning with a positive value.
      generated.push_back (REAL ((state & 1) != 0 ? -value : value));
    }
    return generated;
  }();
  return ret;
}

// One buffer shared by all the benchmarks here, which overwrite it in turn. The vector zero-fills
// it on creation, before the timed loops, so its first-touch cost is not measured.
std::vector<unsigned char> &room () {
  static std::vector<unsigned char> ret (ROOM_BYTES);
  return ret;
}

template <class REAL>
void kovo_write (benchmark::State &state) {
  const auto &items = values<REAL> ();
  auto &out = room ();
  for (auto _ : state) {
    // The writer is made anew for each pass over the same memory, so its construction counts in
    // the time, spread over a million values.
    Kovo::TextWriter<unsigned char> writer (
        Kovo::Buffer<unsigned char, Kovo::ARGC<-5>> (Kovo::ARGVP0, &Kovo::Private::array_of (out.data ()), Kovo::LENGTH (out.size ())));
    for (const REAL &value : items) {
      writer.write (value);
      writer.write ((unsigned char) (' '));
    }
    benchmark::DoNotOptimize (writer.length ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (VALUE_COUNT));
}

// A precision above zero selects the general format with that many significant digits. Zero
// selects the overload without a format, which writes the shortest text that reads back to the
// same value.
template <class REAL>
void std_to_chars (benchmark::State &state, const int &precision) {
  const auto &items = values<REAL> ();
  auto &out = room ();
  for (auto _ : state) {
    // Each pass starts again at the front of the room.
    char *cursor = reinterpret_cast<char *> (out.data ());
    char *const end = cursor + out.size ();
    for (const REAL &value : items) {
      // to_chars writes no terminator and returns the position after its last character, which is
      // where the separator goes.
      cursor = precision > 0 ? std::to_chars (cursor, end, value, std::chars_format::general, precision).ptr
                             : std::to_chars (cursor, end, value).ptr;
      *cursor++ = ' ';
    }
    benchmark::DoNotOptimize (cursor);
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (VALUE_COUNT));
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
