// XML parse: a generated settings document of a few hundred KB (nested
// elements, double-quoted attributes, comments, no character data) read by
// Kovo::XmlParser against pugixml's DOM.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <pugixml.hpp>

#include "kovo/basic/buffer.h"
#include "kovo/serialization/xml_parser.h"

namespace {

// The same text on every run: processes holding variants holding settings.
const std::string &settings_document () {
  // The lambda runs on the first call only; later calls return the same string, so both parsers
  // read identical bytes.
  static const std::string ret = [] () {
    // 384 * 1024 = 393216 bytes. The size is tested only between whole processes, so the text runs
    // somewhat past this figure and no element is cut off.
    constexpr std::size_t DOCUMENT_SIZE = 384u << 10;
    std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- generated settings -->\r\n"
                           "<_Morlane type=\"object\">\r\n";
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    char line[160] = {};
    for (int p = 0; document.size () < DOCUMENT_SIZE; p++) {
      std::snprintf (line, sizeof (line), "  <Process%d type=\"object\">\r\n    <!-- process %d -->\r\n", p, p);
      document += line;
      for (int v = 0; v < 8; v++) {
        std::snprintf (line, sizeof (line), "    <Variant_V%d type=\"object\" label=\"variant %d of %d\">\r\n", v, v,
                       p);
        document += line;
        for (int k = 0; k < 12; k++) {
          state = state * 6364136223846793005u + 1442695040888963407u;
          // The shift leaves the top 53 bits, which a double holds exactly, and dividing by 2^53
          // puts the value in [0, 1). A shifted state of 2^52 gives 0.5, written below as
          // 2048.000000.
          const double value = double (state >> 11) / double (std::uint64_t (1) << 53);
          std::snprintf (line, sizeof (line), "      <mSetting%d value=\"%.6f\"/>\r\n", k, value * 4096.0);
          document += line;
        }
        document += "      <mTable type=\"table\"><k v=\"1\"/><k v=\"2\"/><k v=\"3\"/></mTable>\r\n";
        document += "    </Variant_V" + std::to_string (v) + ">\r\n";
      }
      // The closing tag must repeat the name printed at the top of this loop for the same p, or
      // the document is not well formed.
      document += "  </Process" + std::to_string (p) + ">\r\n";
    }
    document += "</_Morlane>\r\n";
    return document;
  }();
  return ret;
}

void set_bytes (benchmark::State &state) {
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * std::int64_t (settings_document ().size ()));
}

void BM_KovoXmlParse (benchmark::State &state) {
  // Fetched before the loop, so generating the text is not timed. The string is static and
  // outlives the parsers that read it.
  const std::string &text = settings_document ();
  for (auto _ : state) {
    const Kovo::XmlParser parser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
        Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ())));
    benchmark::DoNotOptimize (parser.exist ());
  }
  set_bytes (state);
}

void BM_PugiXmlParse (benchmark::State &state) {
  const std::string &text = settings_document ();
  for (auto _ : state) {
    pugi::xml_document document;
    // load_buffer parses a copy of its own and leaves the text unchanged, which the next iteration
    // and the other benchmark rely on.
    const pugi::xml_parse_result result = document.load_buffer (text.data (), text.size ());
    // Without this check a refused document would show up as a very fast parse.
    if (!result)
      state.SkipWithError ("pugixml refused the settings");
    benchmark::DoNotOptimize (document.first_child ());
  }
  set_bytes (state);
}

BENCHMARK (BM_KovoXmlParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PugiXmlParse)->Unit (benchmark::kMillisecond);

}  // namespace
