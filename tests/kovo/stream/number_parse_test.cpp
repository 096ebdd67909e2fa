// Number parsing: integer and floating-point texts, their ranges and refusals, and what is left unread.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kovo/stream/number_parse.h"
#include "tests/support/failure.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::String;
using U8Reader = Kovo::TextReader<unsigned char>;

// An empty text still gets a string of size 1, so that it reaches the parser and fails there for
// want of a digit. A default-constructed String fails earlier, on its size, and is tested
// separately.
String<unsigned char> text (const std::string &s) {
  String<unsigned char> ret (LENGTH (s.size ()) < 1 ? 1 : LENGTH (s.size ()));
  for (std::size_t i = 0; i < s.size (); i++)
    ret.get (LENGTH (i)) = (unsigned char) (s[i]);
  return ret;
}

// The reader is built on the string's own storage, so callers keep the string in a named variable
// for as long as they read.
U8Reader reader_over (const std::string &s) {
  const unsigned char (*const bytes)[] = reinterpret_cast<const unsigned char (*)[]> (s.data ());
  return U8Reader (Buffer<unsigned char, ARGC<-4>> (ARGVP0, bytes, LENGTH (s.size ())));
}

// Comparing bits tells 0 from -0 and gives a NaN a definite result, neither of which == on doubles
// does.
std::uint64_t bits_of (const double &x) { return std::bit_cast<std::uint64_t> (x); }

TEST (TextToInt64, Values) {
  // The negative limit here is minus the maximum. The text of the true minimum is among the
  // refusals, where it fails the same range condition as its positive counterpart.
  const struct {
    const char *text;
    __int64 value;
  } cases[] = {{"42", 42}, {"-7", -7}, {"+7", 7}, {"007", 7}, {"0", 0}, {"-0", 0},
               {"9223372036854775807", std::numeric_limits<__int64>::max ()},
               {"-9223372036854775807", -std::numeric_limits<__int64>::max ()}};
  for (const auto &c : cases)
    EXPECT_EQ (Kovo::text_to_int64 (text (c.text)), c.value) << c.text;
}

TEST (TextToInt64, Refusals) {
  // Three conditions separate the causes: a magnitude above the 64-bit maximum, characters left
  // over after a valid number, and no digit where one is required. "4.5" is a valid 4 with text
  // left over, while "+-1" fails because one sign at most is taken.
  const struct {
    const char *text;
    const char *condition;
  } cases[] = {{"9223372036854775808", "data <= r2x"},
               {"-9223372036854775808", "data <= r2x"},
               {"18446744073709551616", "data <= r2x"},
               {"99999999999999999999", "data <= r2x"},
               {"4.5", "rbx == r1x.varify_ending_item ()"},
               {"12 ", "rbx == r1x.varify_ending_item ()"},
               {"", "r1x.varify_number_item (top)"},
               {"-", "r1x.varify_number_item (top)"},
               {"+-1", "r1x.varify_number_item (top)"},
               {" 1", "r1x.varify_number_item (top)"},
               {"x", "r1x.varify_number_item (top)"}};
  for (const auto &c : cases)
    EXPECT_FAILS (c.condition, Kovo::text_to_int64 (text (c.text))) << c.text;
  EXPECT_FAILS ("mString.size () > 0", Kovo::text_to_int64 (String<unsigned char> ()));
}

TEST (TextReaderNumbers, IntegerReadLeavesTheEndUnread) {
  const std::string s = "123,-45x";
  auto r = reader_over (s);
  __int64 a = 0;
  r.read (a);
  EXPECT_EQ (a, 123);
  // The number ends at the first character that cannot continue it, and that character stays
  // unread. The comma at index 3 has to be taken separately before -45, which fills indexes 4 to
  // 6.
  EXPECT_EQ (r.position (), 3);
  unsigned char c = 0;
  r.read (c);
  std::int32_t b = 0;
  r.read (b);
  EXPECT_EQ (b, -45);
  EXPECT_EQ (r.position (), 7);
}

TEST (TextReaderNumbers, Int32Range) {
  // The refused values all fit 64 bits, so they pass the integer parser and fail at the narrower
  // range check. The minimum is written as a subtraction because 2147483648 is not a 32-bit
  // literal.
  const struct {
    const char *text;
    bool ok;
    std::int32_t value;
  } cases[] = {{"2147483647", true, 2147483647},   {"-2147483648", true, -2147483647 - 1},
               {"2147483648", false, 0},           {"-2147483649", false, 0},
               {"9223372036854775807", false, 0}};
  for (const auto &c : cases) {
    // The reader refers to these bytes, so the string has to live through the whole pass of the
    // loop.
    const std::string s = c.text;
    auto r = reader_over (s);
    std::int32_t v = 0;
    if (c.ok) {
      r.read (v);
      EXPECT_EQ (v, c.value) << c.text;
    } else {
      EXPECT_FAILS ("r1x >= VAR32_MIN && r1x <= VAR32_MAX", r.read (v)) << c.text;
    }
  }
}

// The exact results of the approximate decimal-to-binary kernel, bit for bit.
TEST (TextToDouble, GoldenBitPatterns) {
  // Exact 1 would be 0x3FF0000000000000. The kernel's result is 0x20 units in the last place
  // lower, or 2^-48 below 1. Different spellings of one value, such as "1", "0001" and "10e-1",
  // must reach the same bits.
  const struct {
    const char *text;
    std::uint64_t bits;
  } cases[] = {{"1", 0x3FEFFFFFFFFFFFE0}, {"0.5", 0x3FDFFFFFFFFFFFE0}, {"0.1", 0x3FB9999999999980},
               {"+1", 0x3FEFFFFFFFFFFFE0}, {"-1", 0xBFEFFFFFFFFFFFE0}, {"1.0", 0x3FEFFFFFFFFFFFE0},
               {"0001", 0x3FEFFFFFFFFFFFE0}, {"10e-1", 0x3FEFFFFFFFFFFFE0}, {"0.10", 0x3FB9999999999980},
               {"5E-1", 0x3FDFFFFFFFFFFFE0}, {"0", 0}, {"000", 0}, {"0.0", 0}, {"-0", 0x8000000000000000},
               {"0e5", 0}};
  for (const auto &c : cases)
    EXPECT_EQ (bits_of (Kovo::text_to_double (text (c.text))), c.bits) << c.text;
  EXPECT_EQ (Kovo::text_to_double (text ("1")), 0.9999999999999964);
  EXPECT_EQ (Kovo::text_to_double (text ("0.5")), 0.4999999999999982);
  EXPECT_EQ (Kovo::text_to_double (text ("0.1")), 0.09999999999999964);
}

TEST (TextToDouble, WordsAndSigns) {
  const double inf = std::numeric_limits<double>::infinity ();
  EXPECT_EQ (Kovo::text_to_double (text ("inf")), inf);
  EXPECT_EQ (Kovo::text_to_double (text ("INF")), inf);
  EXPECT_EQ (Kovo::text_to_double (text ("+inf")), inf);
  EXPECT_EQ (Kovo::text_to_double (text ("-inf")), -inf);
  // The word nan yields a zero pattern and not a NaN, with its sign kept, so "-nan" gives the bits
  // of -0. A comparison with == would miss that sign.
  EXPECT_EQ (bits_of (Kovo::text_to_double (text ("nan"))), 0u);
  EXPECT_EQ (bits_of (Kovo::text_to_double (text ("NAN"))), 0u);
  EXPECT_EQ (bits_of (Kovo::text_to_double (text ("-nan"))), 0x8000000000000000u);
}

TEST (TextToDouble, Refusals) {
  // The first letter of a word fixes the case of the rest: after 'I' an 'N' is required, after 'i'
  // an 'n'. A point or an exponent mark must be followed by a digit. Large exponents fail at three
  // stages: 1e99999999999999999999 while its digits are gathered, 1e2147483648 at the 32-bit range
  // check, and 1e400 when the result is encoded.
  const struct {
    const char *text;
    const char *condition;
  } cases[] = {{"Inf", "rax == REAL ('N')"},
               {"iNf", "rax == REAL ('n')"},
               {"in", "rax == REAL ('f')"},
               {"INf", "rax == REAL ('F')"},
               {"nAn", "rax == REAL ('a')"},
               {"na", "rax == REAL ('n')"},
               {"Nan", "rax == REAL ('A')"},
               {"NAn", "rax == REAL ('N')"},
               {"infinity", "rbx == r1x.varify_ending_item ()"},
               {".5", "r3x"},
               {"", "r3x"},
               {"-", "r3x"},
               {" 1", "r3x"},
               {"x", "r3x"},
               {"1.", "r1x.varify_number_item (top)"},
               {"1.e5", "r1x.varify_number_item (top)"},
               {"1e", "r1x.varify_number_item (top)"},
               {"1e+", "r1x.varify_number_item (top)"},
               {"1 ", "rbx == r1x.varify_ending_item ()"},
               {"1.5x", "rbx == r1x.varify_ending_item ()"},
               {"1e2147483648", "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
               {"1e99999999999999999999", "data <= r2x"},
               {"1e400", "(r1x[1] & ~DATA (0X7FF0000000000000)) == 0"}};
  for (const auto &c : cases)
    EXPECT_FAILS (c.condition, Kovo::text_to_double (text (c.text))) << c.text;
  EXPECT_FAILS ("mString.size () > 0", Kovo::text_to_double (String<unsigned char> ()));
}

TEST (TextToDouble, ExponentsAreRead) {
  const struct {
    const char *text;
    double near;
  } cases[] = {{"1e5", 1e5},       {"1E+5", 1e5},         {"2.5e-3", 2.5e-3},   {"-12.5e+3", -12.5e3},
               {"123.456", 123.456}, {"1e300", 1e300},     {"6.02214076e23", 6.02214076e23},
               {"1e-300", 1e-300}};
  for (const auto &c : cases) {
    const double v = Kovo::text_to_double (text (c.text));
    // The kernel is approximate, so the tolerance is relative to the size of the value: 1e-7 for
    // 1e5, and 1e288 for 1e300.
    EXPECT_NEAR (v, c.near, std::fabs (c.near) * 1e-12) << c.text;
  }
  // Too small a value becomes zero without a failure, whereas 1e400 is refused.
  EXPECT_EQ (bits_of (Kovo::text_to_double (text ("1e-400"))), 0u);
}

// At most 19 significant digits are kept: later integer digits scale the value,
// later fraction digits are ignored. The triples show it exactly.
TEST (TextToDouble, LongMantissas) {
  using Kovo::MathProc;
  // The expected value passes through the same approximate kernel, so its error cancels out and
  // the comparison tests just which mantissa and exponent the parser chose.
  const auto value_of = [] (const __int64 &m, const __int64 &e) {
    return MathProc::ieee754_encode (MathProc::ieee754_e10e2 (MathProc::TRIPLE {m, e, 0}));
  };
  // A dropped integer digit adds one to the exponent: 25 digits keep 19 and give exponent 6.
  // Nineteen nines exceed the 64-bit maximum, so 18 are kept with exponent 1. A fraction digit
  // lowers the exponent when kept and changes nothing when dropped, and leading zeros use up no
  // digits.
  const struct {
    const char *text;
    __int64 m;
    __int64 e;
  } cases[] = {{"1234567890123456789012345", 1234567890123456789, 6},
               {"9999999999999999999", 999999999999999999, 1},
               // The 19th digit overflows; the smaller 20th digit is dropped too.
               {"92233720368547758080", 922337203685477580, 2},
               {"9223372036854775807", 9223372036854775807, 0},
               {"0.12345678901234567890123", 1234567890123456789, -19},
               {"1234567890123456789.5", 1234567890123456789, 0},
               {"00000000000000000000000001.5", 15, -1}};
  for (const auto &c : cases)
    EXPECT_EQ (bits_of (Kovo::text_to_double (text (c.text))), bits_of (value_of (c.m, c.e))) << c.text;
}

TEST (TextReaderNumbers, DoubleReadLeavesTheEndUnread) {
  const std::string s = "-12.5e+3,7]inf,";
  auto r = reader_over (s);
  double v = 0;
  r.read (v);
  EXPECT_NEAR (v, -12500.0, 1e-9);
  // The number takes eight characters, sign and exponent included. The comma is then taken by
  // hand, 7 ends at 10, the bracket is taken, and inf ends at 14.
  EXPECT_EQ (r.position (), 8);
  unsigned char c = 0;
  r.read (c);
  r.read (v);
  EXPECT_EQ (r.position (), 10);
  r.read (c);
  r.read (v);
  EXPECT_EQ (v, std::numeric_limits<double>::infinity ());
  EXPECT_EQ (r.position (), 14);
}

TEST (TextToBool, WholeTextOnly) {
  EXPECT_TRUE (Kovo::text_to_bool (text ("true")));
  EXPECT_TRUE (Kovo::text_to_bool (text ("TRUE")));
  EXPECT_FALSE (Kovo::text_to_bool (text ("false")));
  EXPECT_FALSE (Kovo::text_to_bool (text ("FALSE")));
  EXPECT_FAILS ("rbx == r1x.varify_ending_item ()", Kovo::text_to_bool (text ("truex")));
  EXPECT_FAILS ("rax == REAL ('R')", Kovo::text_to_bool (text ("True")));
  // No accepted word starts with '1', so the failing condition is the literal false and not a
  // letter comparison.
  EXPECT_FAILS ("false", Kovo::text_to_bool (text ("1")));
  EXPECT_FAILS ("mString.size () > 0", Kovo::text_to_bool (String<unsigned char> ()));
}

TEST (Converters, AreFunctionPointers) {
  // The pointer types pin the exact signatures: an added parameter, even one with a default, would
  // stop this from compiling.
  __int64 (*const a) (const String<unsigned char> &) = &Kovo::text_to_int64;
  double (*const b) (const String<unsigned char> &) = &Kovo::text_to_double;
  bool (*const c) (const String<unsigned char> &) = &Kovo::text_to_bool;
  EXPECT_EQ (a (text ("5")), 5);
  // The kernel may land slightly below the exact value, as it does for 1, so the test does not ask
  // for 5 itself.
  EXPECT_GT (b (text ("5")), 4.99);
  EXPECT_TRUE (c (text ("true")));
}

}  // namespace
