// JSON parse: a generated panorama table of about 5 MB read by
// Kovo::JsonParser against RapidJSON's DOM and nlohmann::json, each building
// its whole document tree.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "kovo/basic/buffer.h"
#include "kovo/serialization/json_parser.h"

namespace {

// One panorama a row: names, decimals, nested number arrays, booleans.
std::string panorama_row (std::uint64_t &state, const int &index) {
  // A linear congruential step modulo 2^64. The top 53 bits divided by 2^53 give a double in [0,
  // 1) without rounding. The state is captured by reference, so the sequence runs on from row to
  // row.
  const auto next = [&state] () {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return double (state >> 11) / double (std::uint64_t (1) << 53);
  };
  char field[64] = {};
  std::string ret = "{\"uuid\": \"pano_";
  // Padded to six digits here, so row 42 is pano_000042, while its image name at the end of the
  // row is images/pano_42.jpg.
  std::snprintf (field, sizeof (field), "%06d", index);
  ret += field;
  ret += "\", \"name\": \"Room ";
  ret += std::to_string (index % 97);
  // This writes the JSON escape \/ into the text, so each name makes a parser decode an escape
  // instead of copying plain characters.
  ret += " \\/ level ";
  ret += std::to_string (index % 5);
  ret += "\", \"position\": [";
  for (int i = 0; i < 3; i++) {
    // The values lie in [-100, 100). The separator goes before every element except the first, so
    // no comma trails.
    std::snprintf (field, sizeof (field), "%s%.6f", i > 0 ? ", " : "", (next () - 0.5) * 200.0);
    ret += field;
  }
  ret += "], \"rotation\": [";
  for (int i = 0; i < 4; i++) {
    // Fourteen decimals in [-1, 1) make these the longest numbers in the row to convert.
    std::snprintf (field, sizeof (field), "%s%.14f", i > 0 ? ", " : "", next () * 2.0 - 1.0);
    ret += field;
  }
  ret += "], \"boxes\": [";
  // Two inner arrays of six numbers each, in [-20, 20), add a further level of nesting.
  for (int i = 0; i < 2; i++) {
    ret += i > 0 ? ", [" : "[";
    for (int k = 0; k < 6; k++) {
      std::snprintf (field, sizeof (field), "%s%.3f", k > 0 ? ", " : "", next () * 40.0 - 20.0);
      ret += field;
    }
    ret += "]";
  }
  ret += "], \"floor\": ";
  ret += std::to_string (index % 7);
  ret += ", \"enable\": ";
  // About four rows in five come out true.
  ret += next () < 0.8 ? "true" : "false";
  ret += ", \"image\": \"images/pano_";
  ret += std::to_string (index);
  ret += ".jpg\"}";
  return ret;
}

// The same text on every run.
const std::string &panorama_table () {
  static const std::string ret = [] () {
    // 5 * 2^20 = 5242880 bytes. The size is tested before each row, so the table ends with the row
    // that crosses the limit and is slightly larger.
    constexpr std::size_t TABLE_SIZE = 5u << 20;
    std::string table = "{\"version\": \"2.1\", \"panoramas\": [\n";
    // The fixed start value makes the text repeatable; changing it, or the order of the draws in
    // panorama_row, changes the whole table.
    std::uint64_t state = 0x2545F4914F6CDD1Du;
    for (int i = 0; table.size () < TABLE_SIZE; i++) {
      if (i > 0)
        table += ",\n";
      table += "  " + panorama_row (state, i);
    }
    table += "\n]}\n";
    return table;
  }();
  return ret;
}

void set_bytes (benchmark::State &state) {
  // Throughput is counted in bytes of the source text, the same for all three parsers.
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * std::int64_t (panorama_table ().size ()));
}

void BM_KovoJsonParse (benchmark::State &state) {
  const std::string &text = panorama_table ();
  // The buffer is set up once from the text's address and length, outside the loop. The length
  // leaves out the string's closing null.
  const Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> buffer (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ()));
  for (auto _ : state) {
    const Kovo::JsonParser parser (buffer);
    benchmark::DoNotOptimize (parser.exist ());
  }
  set_bytes (state);
}

void BM_RapidJsonDomParse (benchmark::State &state) {
  const std::string &text = panorama_table ();
  for (auto _ : state) {
    // A new document per iteration puts allocating and freeing the tree inside the measured time.
    rapidjson::Document document;
    document.Parse (text.data (), text.size ());
    // RapidJSON reports malformed text through this flag instead of throwing, so it has to be
    // asked.
    if (document.HasParseError ())
      state.SkipWithError ("rapidjson refused the table");
    benchmark::DoNotOptimize (document.IsObject ());
  }
  set_bytes (state);
}

void BM_NlohmannJsonParse (benchmark::State &state) {
  const std::string &text = panorama_table ();
  for (auto _ : state) {
    // With its default arguments parse throws on malformed text, so no error test follows.
    const auto document = nlohmann::json::parse (text);
    benchmark::DoNotOptimize (document.is_object ());
  }
  set_bytes (state);
}

BENCHMARK (BM_KovoJsonParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RapidJsonDomParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NlohmannJsonParse)->Unit (benchmark::kMillisecond);

}  // namespace
