// The string procedures: code page 936 and UTF-8 to UTF-16 conversions, their round trips and refusals.

#include "kovo/stream/string_proc.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <map>
#include <vector>

#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Kovo::LocaleStaticProc;
using Kovo::String;
using Kovo::StringProc;

// The runtime conversions use the user-default locale, made once from the
// environment: fix it before any test can make it.
const int USER_LOCALE_STATUS = setenv ("LC_ALL", "C.UTF-8", 1);

// The String gets exactly as many places as there are items, so the conversions see a text with no
// spare room. Values above 0x7F may turn negative when T is char.
template <class T, class U>
String<T> make_text (const std::vector<U> &items) {
  String<T> ret (LENGTH (items.size ()));
  for (LENGTH i = 0; i < LENGTH (items.size ()); i++)
    ret.get (i) = T (items[std::size_t (i)]);
  return ret;
}

// The detour through the unsigned type of the same width matters for char: where it is signed,
// 0xD6 converted directly would become 0xFFFFFFD6 and match no expected value.
template <class T>
std::vector<unsigned> units_of (const String<T> &text) {
  std::vector<unsigned> ret;
  for (const T &i : text)
    ret.push_back (unsigned (std::make_unsigned_t<T> (i)));
  return ret;
}

using Units = std::vector<unsigned>;

String<unsigned char> u8 (const Units &bytes) { return make_text<unsigned char> (bytes); }
String<char16_t> u16 (const Units &units) { return make_text<char16_t> (units); }
String<char> narrow (const Units &bytes) { return make_text<char> (bytes); }

// Makes the process locale "C" again when a test leaves.
class LocaleTest : public ::testing::Test {
 protected:
  // GoogleTest calls this after a failed ASSERT as well, so a locale set halfway through a test
  // does not reach the next one.
  void TearDown () override { std::setlocale (LC_CTYPE, "C"); }
};

// ---- The table ---------------------------------------------------------------

TEST (GbkTable, HoldsThePairsOfCodePage936) {
  const auto &table = Kovo::GBK_TABLE;
  ASSERT_EQ (std::size (table), 24481u);
  std::map<unsigned, int> uses;
  LENGTH private_use = 0;
  unsigned last_private_code = 0;
  for (std::size_t i = 0; i < std::size (table); i++) {
    // A row holds the UTF-16 unit first and its code second. Neither may be 0, and the units rise
    // strictly, so a unit occurs once while a code may repeat.
    const unsigned unit = table[i][0];
    const unsigned code = table[i][1];
    ASSERT_NE (unit, 0u);
    ASSERT_NE (code, 0u);
    if (i > 0) {
      ASSERT_LT (unsigned (table[i - 1][0]), unit) << "sorted by unit, each unit once";
    }
    // A code above 0xFF is two bytes with the lead on top: 0xD6D0 is lead 0xD6 and trail 0xD0.
    // Smaller codes stand for a single byte.
    if (code > 0xFF) {
      const unsigned lead = code >> 8;
      const unsigned trail = code & 0xFF;
      ASSERT_TRUE (lead >= 0x81 && lead <= 0xFE) << std::hex << code;
      ASSERT_TRUE (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) << std::hex << code;
    }
    if (unit >= 0xE000 && unit <= 0xE864) {
      // Four blocks, each in ascending code order: AAA1-AFFE, F8A1-FEFE,
      // A140-A7A0, then the unassigned codes.
      private_use++;
      // The code order starts afresh at the first unit of a block. Since no code is 0, resetting
      // to 0 lets that first row pass the comparison below.
      if (unit == 0xE000 || unit == 0xE234 || unit == 0xE4C6 || unit == 0xE766)
        last_private_code = 0;
      ASSERT_LT (last_private_code, code) << std::hex << unit;
      last_private_code = code;
    }
    uses[code]++;
  }
  // The range 0xE000 to 0xE864 has 0x865 = 2149 units, and units do not repeat, so this count
  // means that the range has no holes.
  EXPECT_EQ (private_use, 2149);
  EXPECT_EQ (std::size (Kovo::GBK_BEST_FIT_UNITS), 412u);
  LENGTH shared = 0;
  int most = 0;
  for (const auto &i : uses) {
    // Adds 1 for a code that more than one unit maps to, so this counts codes, not units.
    shared += i.second > 1;
    most = std::max (most, i.second);
  }
  EXPECT_EQ (shared, 378);
  EXPECT_EQ (most, 4);
}

TEST (GbkTable, BestFitPairsShareCodesOfRealCharacters) {
  // The exact pairs are one to one; the best-fit ones borrow their codes.
  std::map<unsigned, unsigned> exact;
  std::map<unsigned, unsigned> first;
  for (const auto &i : Kovo::GBK_TABLE) {
    // emplace keeps the entry that is already there, so this map holds the lowest unit of a code.
    // For 0xA8A4 that is 0x00C0, while the exact pair is 0x00E0.
    first.emplace (i[1], i[0]);
    if (!LocaleStaticProc::is_best_fit (i[0])) {
      ASSERT_TRUE (exact.emplace (i[1], i[0]).second) << std::hex << unsigned (i[1]);
    }
  }
  // 24481 rows less 412 best-fit ones leave 24069 codes. As many codes occur in the whole table,
  // so each of them has its exact pair and the at call below finds it.
  EXPECT_EQ (exact.size (), 24481u - 412u);
  EXPECT_EQ (exact.size (), first.size ());
  // Taking the first pair of a code would decode 92 codes to a look-alike.
  LENGTH differ = 0;
  for (const auto &i : first)
    differ += exact.at (i.first) != i.second;
  EXPECT_EQ (differ, 92);
}

TEST (GbkTable, KnownPairs) {
  std::map<unsigned, unsigned> pairs;
  // A unit missing from the table would read as 0 in the loop below and fail there, since no
  // expected code is 0.
  for (const auto &i : Kovo::GBK_TABLE)
    pairs[i[0]] = i[1];
  const std::vector<std::pair<unsigned, unsigned>> cases = {
      {0x0041, 0x41},   {0x00B7, 0xA1A4}, {0x2014, 0xA1AA}, {0x2015, 0xA844}, {0x4E2D, 0xD6D0},
      {0x20AC, 0x80},   {0xF8F5, 0xFF},   {0xE000, 0xAAA1}, {0xE233, 0xAFFE}, {0xE234, 0xF8A1},
      {0xE4C6, 0xA140}, {0xE765, 0xA7A0}, {0xE766, 0xA2AB}, {0xE864, 0xFEA0}, {0x00E0, 0xA8A4},
      {0x00C0, 0xA8A4}, {0x00B2, 0x32},   {0x3236, 0xB2C6}, {0x3280, 0xD2BB}, {0xFA16, 0xD869},
  };
  for (const auto &[unit, code] : cases)
    EXPECT_EQ (pairs[unit], code) << std::hex << unit;
  EXPECT_EQ (pairs.count (0x0E01), 0u);
}

// ---- GBK conversions ---------------------------------------------------------

TEST (GbkConversion, DecodesBytes) {
  // A lead byte takes the byte after it, while 0x80 and 0xFF stand alone. The mixed row checks
  // that decoding finds the next character after both one-byte and two-byte codes.
  const std::vector<std::pair<Units, Units>> cases = {
      {{0xD6, 0xD0}, {0x4E2D}},
      {{0x80}, {0x20AC}},
      {{0xFF}, {0xF8F5}},
      // The character set's own character, not the look-alike that shares its code.
      {{0xA8, 0xA4}, {0x00E0}},
      {{0xA1, 0xE9}, {0xFFE0}},
      {{0x61, 0xD6, 0xD0, 0x2F, 0xCE, 0xC4}, {0x61, 0x4E2D, 0x2F, 0x6587}},
      {{0xAA, 0xA1}, {0xE000}},
  };
  for (const auto &[bytes, units] : cases)
    EXPECT_EQ (units_of (StringProc::cvt_gbks_ws (narrow (bytes))), units);
  EXPECT_TRUE (StringProc::cvt_gbks_ws (String<char> ()).empty ());
}

TEST (GbkConversion, EncodesUnits) {
  // Encoding accepts best-fit units: 0x00C0 gives the same bytes as 0x00E0, and 0x00B2 becomes the
  // plain digit 0x32. The original unit cannot be told from such bytes.
  const std::vector<std::pair<Units, Units>> cases = {
      {{0x4E2D}, {0xD6, 0xD0}}, {{0x00E0}, {0xA8, 0xA4}}, {{0x00C0}, {0xA8, 0xA4}},
      {{0x00B2}, {0x32}},       {{0x20AC}, {0x80}},       {{0x41, 0x4E2D}, {0x41, 0xD6, 0xD0}},
  };
  for (const auto &[units, bytes] : cases)
    EXPECT_EQ (units_of (StringProc::cvt_ws_gbks (u16 (units))), bytes);
}

TEST (GbkConversion, EveryCharacterRoundTrips) {
  Units exact;
  for (const auto &i : Kovo::GBK_TABLE)
    if (!LocaleStaticProc::is_best_fit (i[0]))
      exact.push_back (i[0]);
  // All exact units go through as one text, so a single step of the wrong width would shift
  // everything after it.
  const auto bytes = StringProc::cvt_ws_gbks (u16 (exact));
  // Two bytes per unit is the most the encoding can need.
  EXPECT_EQ (bytes.size (), 2 * LENGTH (exact.size ()));
  EXPECT_EQ (units_of (StringProc::cvt_gbks_ws (bytes)), exact);
  // A best-fit unit comes back as the character whose code it borrowed.
  for (const char16_t i : Kovo::GBK_BEST_FIT_UNITS) {
    const auto back = units_of (StringProc::cvt_gbks_ws (StringProc::cvt_ws_gbks (u16 ({i}))));
    ASSERT_EQ (back.size (), 1u);
    EXPECT_FALSE (LocaleStaticProc::is_best_fit (char16_t (back[0])));
  }
}

TEST (GbkConversion, RefusesWhatItCannotConvert) {
  // An undefined pair, a lead byte with nothing after it, a unit without code.
  EXPECT_FAILS ("ix != VAR_NONE", StringProc::cvt_gbks_ws (narrow ({0xA1, 0x20})));
  // The lead byte is at index 1 of 2, so i + 1 < n fails before a byte past the end is read.
  EXPECT_FAILS ("i + 1 < n", StringProc::cvt_gbks_ws (narrow ({0x41, 0xB0})));
  EXPECT_FAILS ("ix != VAR_NONE", StringProc::cvt_ws_gbks (u16 ({0x0E01})));
  // Units are looked up one at a time, and a surrogate has no code of its own, so a character
  // outside the basic plane is refused even as a valid pair.
  EXPECT_FAILS ("ix != VAR_NONE", StringProc::cvt_ws_gbks (u16 ({0xD83D, 0xDE00})));
}

// ---- UTF-8 and UTF-16 --------------------------------------------------------

TEST (Utf8Conversion, DecodesToUtf16) {
  // The rows include the last code points of the two-, three- and four-byte forms. For 0x1F600,
  // subtracting 0x10000 leaves 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
  // 0x200 give 0xDE00.
  const std::vector<std::pair<Units, Units>> cases = {
      {{0x61, 0x62, 0x63}, {0x61, 0x62, 0x63}},
      {{0xC3, 0xA9}, {0xE9}},
      {{0xDF, 0xBF}, {0x7FF}},
      {{0xE4, 0xB8, 0xAD}, {0x4E2D}},
      {{0xEF, 0xBF, 0xBF}, {0xFFFF}},
      {{0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
      {{0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
  };
  for (const auto &[bytes, units] : cases) {
    EXPECT_EQ (units_of (StringProc::cvt_u8s_u16s (u8 (bytes))), units);
    EXPECT_EQ (units_of (StringProc::cvt_u16s_u8s (u16 (units))), bytes);
  }
}

TEST (Utf8Conversion, RefusesMalformedUtf8) {
  // The condition shows which check stops the text. In the first row the lead at index 1 needs two
  // more bytes, and 1 + 2 < 3 fails. A stray continuation byte or a lead of 0xF8 and above gets a
  // count of 0. The overlong 0xC0 0xAF decodes to 0x2F, below the 0x80 where the two-byte form
  // begins.
  const std::vector<std::pair<Units, const char *>> cases = {
      {{0x41, 0xE4, 0xB8}, "i + count < n"},
      {{0xC3}, "i + count < n"},
      {{0x41, 0xFF, 0x41}, "count > 0"},
      {{0x80}, "count > 0"},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, "count > 0"},
      {{0xC3, 0x41}, "(next & 0xC0) == 0x80"},
      {{0xE4, 0xC3, 0xAD}, "(next & 0xC0) == 0x80"},
      // Overlong forms: a second spelling of '/' must not slip past name checks.
      {{0xC0, 0xAF}, "code >= least"},
      {{0xE0, 0x80, 0xAF}, "code >= least"},
      {{0xF0, 0x82, 0x82, 0xAC}, "code >= least"},
      {{0xED, 0xA0, 0x80}, "code < 0xD800 || code > 0xDFFF"},
      {{0xF4, 0x90, 0x80, 0x80}, "code <= 0x10FFFF"},
      {{0xF7, 0xBF, 0xBF, 0xBF}, "code <= 0x10FFFF"},
  };
  for (const auto &i : cases)
    EXPECT_FAILS (i.second, StringProc::cvt_u8s_u16s (u8 (i.first)));
}

// A low surrogate may not come first, and a high one needs a low one right behind it: another
// character, a second high surrogate and the end of the text are refused.
TEST (Utf8Conversion, RefusesLoneSurrogates) {
  EXPECT_FAILS ("unit < 0xDC00 || unit > 0xDFFF", StringProc::cvt_u16s_u8s (u16 ({0x41, 0xDC00})));
  EXPECT_FAILS ("next >= 0xDC00 && next <= 0xDFFF", StringProc::cvt_u16s_u8s (u16 ({0xD83D, 0x41})));
  EXPECT_FAILS ("next >= 0xDC00 && next <= 0xDFFF", StringProc::cvt_u16s_u8s (u16 ({0xD83D, 0xD83D})));
  EXPECT_FAILS ("i + 1 < n", StringProc::cvt_u16s_u8s (u16 ({0x41, 0xD83D})));
}

TEST (Utf8Conversion, EveryCodePointRoundTrips) {
  Units units;
  // The loop starts at 1 because a 0 would end the text. Surrogate values are left out since they
  // are not characters, and code points from 0x10000 up take two units.
  for (unsigned i = 1; i < 0x110000; i++) {
    if (i >= 0xD800 && i <= 0xDFFF)
      continue;
    if (i < 0x10000) {
      units.push_back (i);
    } else {
      units.push_back (0xD800 + ((i - 0x10000) >> 10));
      units.push_back (0xDC00 + ((i - 0x10000) & 0x3FF));
    }
  }
  const auto bytes = StringProc::cvt_u16s_u8s (u16 (units));
  // Three bytes per unit also cover a surrogate pair, which needs four bytes and is given six. The
  // size shows this room, although the text fills less of it.
  EXPECT_EQ (bytes.size (), 3 * LENGTH (units.size ()));
  EXPECT_EQ (units_of (StringProc::cvt_u8s_u16s (bytes)), units);
}

TEST (Utf8Conversion, OutputHasRoomForTheWorstCase) {
  // Three bytes for every unit, the last one written right before the NUL.
  const auto bytes = StringProc::cvt_u16s_u8s (u16 ({0xFFFF, 0x800, 0x4E2D}));
  // Size and length agree because the three units need three bytes apiece, so the text fills the
  // room with none left over.
  EXPECT_EQ (bytes.size (), 9);
  EXPECT_EQ (bytes.length (), 9);
  const auto units = StringProc::cvt_u8s_u16s (u8 ({0x41, 0x42}));
  // Decoding makes one place per input byte, which is enough because a four-byte form yields just
  // two units.
  EXPECT_EQ (units.size (), 2);
  EXPECT_TRUE (StringProc::cvt_u8s_u16s (String<unsigned char> ()).empty ());
  EXPECT_TRUE (StringProc::cvt_u16s_u8s (String<char16_t> ()).empty ());
}

// 0x7F is the last value that passes. The two bytes of an accented letter are refused, not copied
// through, even though they are valid UTF-8.
TEST (Utf8Conversion, AsciiOnlyNarrowText) {
  EXPECT_EQ (units_of (StringProc::cvt_uas_u8s (narrow ({0x61, 0x7F}))), (Units {0x61, 0x7F}));
  EXPECT_FAILS ("i <= STRUA (0X7F)", StringProc::cvt_uas_u8s (narrow ({0x61, 0xC3, 0xA9})));
}

TEST (Utf8Conversion, GivesBackEveryBlock) {
  const kovo_test::HeapBalance balance;
  // The bad sequence comes after a good character, so the conversion is abandoned with part of its
  // work done.
  EXPECT_FAILS ("code >= least", StringProc::cvt_u8s_u16s (u8 ({0x41, 0xC0, 0xAF})));
  EXPECT_FAILS ("i + 1 < n", StringProc::cvt_u16s_u8s (u16 ({0x41, 0xD83D})));
  // The input is made before the fault is armed; inside the block its own allocation would be the
  // one to fail, and the conversion would not be tested.
  const auto text = u16 ({0x41});
  {
    // The output is the one allocation.
    const kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r2x != nullptr", StringProc::cvt_u16s_u8s (text));
  }
}

// ---- The locale's narrow text -----------------------------------------------

TEST (LocaleKind, FollowsTheCodeset) {
  using KIND = LocaleStaticProc::NARROW_KIND;
  // C and POSIX count as UTF8 even though their codeset is the ASCII one. Elsewhere the codeset
  // decides, in either spelling of UTF-8; the GB family shares one kind, and other codesets go to
  // the runtime.
  const std::vector<std::tuple<const char *, const char *, KIND>> cases = {
      {"C", "ANSI_X3.4-1968", KIND::UTF8},
      {"POSIX", "ANSI_X3.4-1968", KIND::UTF8},
      {"C.UTF-8", "UTF-8", KIND::UTF8},
      {"en_US.utf8", "utf8", KIND::UTF8},
      {"zh_CN.UTF-8", "UTF-8", KIND::UTF8},
      {"zh_CN.GBK", "GBK", KIND::GBK},
      {"zh_CN", "GB2312", KIND::GBK},
      {"zh_CN.GB18030", "GB18030", KIND::GBK},
      {"zh_CN.cp936", "CP936", KIND::GBK},
      {"de_DE", "ISO-8859-1", KIND::RUNTIME},
      {"en_US.CP1252", "CP1252", KIND::RUNTIME},
  };
  for (const auto &[name, codeset, kind] : cases)
    EXPECT_EQ (LocaleStaticProc::static_locale_kind_of (name, codeset), kind) << name;
}

TEST_F (LocaleTest, NarrowTextIsUtf8InTheCAndUtf8Locales) {
  for (const char *name : {"C", "POSIX", "C.UTF-8"}) {
    ASSERT_NE (std::setlocale (LC_CTYPE, name), nullptr) << name;
    EXPECT_EQ (LocaleStaticProc::static_locale_kind (), LocaleStaticProc::NARROW_KIND::UTF8) << name;
    // Non-ASCII names work both ways, so a path read from a document can be written back.
    EXPECT_EQ (units_of (StringProc::cvt_as_ws (narrow ({0x68, 0xC3, 0xA9}))), (Units {0x68, 0xE9}));
    EXPECT_EQ (units_of (StringProc::cvt_ws_as (u16 ({0xE9}))), (Units {0xC3, 0xA9}));
    // Characters of three, one and four bytes; the path has to come back byte for byte after going
    // to narrow text and back.
    const Units path = {0xE4, 0xB8, 0xAD, 0x2F, 0xF0, 0x9F, 0x98, 0x80};
    EXPECT_EQ (units_of (StringProc::cvt_as_u8s (StringProc::cvt_u8s_as (u8 (path)))), path);
    EXPECT_FAILS ("count > 0", StringProc::cvt_as_ws (narrow ({0xFF})));
    EXPECT_FAILS ("unit < 0xDC00 || unit > 0xDFFF", StringProc::cvt_ws_as (u16 ({0xDC00})));
  }
}

TEST (RuntimeConversion, UsesTheUserDefaultLocale) {
  ASSERT_EQ (USER_LOCALE_STATUS, 0);
  const locale_t page = LocaleStaticProc::static_locale_page ();
  ASSERT_NE (page, locale_t (0));
  // The second call has to return the same handle: the locale is made once, so changing LC_ALL
  // later has no effect on it.
  EXPECT_EQ (LocaleStaticProc::static_locale_page (), page);
  // The last character is four bytes here and a surrogate pair in the units, so both directions
  // have to split and join pairs.
  const Units bytes = {0x61, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80};
  const Units units = {0x61, 0x4E2D, 0xD83D, 0xDE00};
  EXPECT_EQ (units_of (LocaleStaticProc::static_locale_cvt_lastows (narrow (bytes))), units);
  EXPECT_EQ (units_of (LocaleStaticProc::static_locale_cvt_wstolas (u16 (units))), bytes);
}

TEST (RuntimeConversion, RefusesWhatTheLocaleCannotConvert) {
  EXPECT_FAILS ("step > 0", LocaleStaticProc::static_locale_cvt_lastows (narrow ({0x61, 0xFF})));
  EXPECT_FAILS ("unit < 0xDC00 || unit > 0xDFFF", LocaleStaticProc::static_locale_cvt_wstolas (u16 ({0xDC00})));
  EXPECT_FAILS ("i + 1 < n", LocaleStaticProc::static_locale_cvt_wstolas (u16 ({0xD800})));
  // Unlike the GBK and UTF-8 conversions above, which give an empty result for an empty text,
  // these two refuse it, so a caller has to handle that case first.
  EXPECT_FAILS ("mString.size () > 0", LocaleStaticProc::static_locale_cvt_lastows (String<char> ()));
  EXPECT_FAILS ("mString.size () > 0", LocaleStaticProc::static_locale_cvt_wstolas (String<char16_t> ()));
}

}  // namespace
