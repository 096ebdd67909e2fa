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
  static const std::string ret = [] () {
    constexpr std::size_t kSize = 384u << 10;
    std::string r1x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!-- generated settings -->\r\n"
                      "<_Morlane type=\"object\">\r\n";
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    char r2x[160] = {};
    for (int p = 0; r1x.size () < kSize; p++) {
      std::snprintf (r2x, sizeof (r2x), "  <Process%d type=\"object\">\r\n    <!-- process %d -->\r\n", p, p);
      r1x += r2x;
      for (int v = 0; v < 8; v++) {
        std::snprintf (r2x, sizeof (r2x), "    <Variant_V%d type=\"object\" label=\"variant %d of %d\">\r\n", v, v, p);
        r1x += r2x;
        for (int k = 0; k < 12; k++) {
          state = state * 6364136223846793005u + 1442695040888963407u;
          const double r3x = double (state >> 11) / double (std::uint64_t (1) << 53);
          std::snprintf (r2x, sizeof (r2x), "      <mSetting%d value=\"%.6f\"/>\r\n", k, r3x * 4096.0);
          r1x += r2x;
        }
        r1x += "      <mTable type=\"table\"><k v=\"1\"/><k v=\"2\"/><k v=\"3\"/></mTable>\r\n";
        r1x += "    </Variant_V" + std::to_string (v) + ">\r\n";
      }
      r1x += "  </Process" + std::to_string (p) + ">\r\n";
    }
    r1x += "</_Morlane>\r\n";
    return r1x;
  }();
  return ret;
}

void set_bytes (benchmark::State &state) {
  state.SetBytesProcessed (std::int64_t (state.iterations ()) * std::int64_t (settings_document ().size ()));
}

void BM_KovoXmlParse (benchmark::State &state) {
  const std::string &text = settings_document ();
  for (auto _ : state) {
    const Kovo::XmlParser r1x (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
        Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ())));
    benchmark::DoNotOptimize (r1x.exist ());
  }
  set_bytes (state);
}

void BM_PugiXmlParse (benchmark::State &state) {
  const std::string &text = settings_document ();
  for (auto _ : state) {
    pugi::xml_document r1x;
    const pugi::xml_parse_result r2x = r1x.load_buffer (text.data (), text.size ());
    if (!r2x)
      state.SkipWithError ("pugixml refused the settings");
    benchmark::DoNotOptimize (r1x.first_child ());
  }
  set_bytes (state);
}

BENCHMARK (BM_KovoXmlParse)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PugiXmlParse)->Unit (benchmark::kMillisecond);

}  // namespace
