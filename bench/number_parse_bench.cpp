/*
 * Times the parsing of one double and one 64-bit integer by the Kovo functions and by strtod and
 * strtoll, on identical text for each pair. The text is prepared before the loop, as a string of
 * bytes on the Kovo side, so one iteration is one parse.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "kovo/stream/number_parse.h"

namespace {

Kovo::String<unsigned char> u8_text (const char *text) {
  const std::string chars (text);
  // Sized without the terminating zero, which the loop does not copy either.
  Kovo::String<unsigned char> ret (Kovo::LENGTH (chars.size ()));
  for (std::size_t i = 0; i < chars.size (); i++)
    ret.get (Kovo::LENGTH (i)) = (unsigned char) (chars[i]);
  return ret;
}

void BM_KovoTextToDouble (benchmark::State &state) {
  const auto text = u8_text ("-12345.678901e-3");
  for (auto _ : state)
    benchmark::DoNotOptimize (Kovo::text_to_double (text));
}

void BM_StdStrtod (benchmark::State &state) {
  const std::string text ("-12345.678901e-3");
  for (auto _ : state)
    benchmark::DoNotOptimize (std::strtod (text.c_str (), nullptr));
}

void BM_KovoTextToInt64 (benchmark::State &state) {
  const auto text = u8_text ("-1234567890123");
  for (auto _ : state)
    benchmark::DoNotOptimize (Kovo::text_to_int64 (text));
}

void BM_StdStrtoll (benchmark::State &state) {
  const std::string text ("-1234567890123");
  for (auto _ : state)
    benchmark::DoNotOptimize (std::strtoll (text.c_str (), nullptr, 10));
}

}  // namespace

BENCHMARK (BM_KovoTextToDouble);
BENCHMARK (BM_StdStrtod);
BENCHMARK (BM_KovoTextToInt64);
BENCHMARK (BM_StdStrtoll);
