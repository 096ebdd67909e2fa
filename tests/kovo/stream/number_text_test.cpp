// Number text: the decimal forms of integers, floats and doubles, and the
// IEEE 754 kernel whose approximate steps fix every digit of them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kovo/math/math_proc.h"
#include "kovo/stream/number_text.h"
#include "kovo/stream/text_writer.h"
#include "tests/support/failure.h"
#include "tests/support/reference_number_text.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::MathProc;
using Kovo::MathStaticProc;
using Kovo::TextWriter;
using TRIPLE = MathProc::TRIPLE;

constexpr double INFINITE = std::numeric_limits<double>::infinity ();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN ();

// The text one write leaves in a writer of ample room.
template <class T, class ITEM>
std::string written (const ITEM &item) {
  // Both character types used with this helper are one byte wide, which is what lets the result be
  // viewed as char. The room of 64 leaves ample space over the longest expected text here, the 20
  // characters of the smallest integer.
  T room[64] = {};
  TextWriter<T> writer (Buffer<T, ARGC<-5>> (ARGVP0, &Kovo::Private::array_of (room), 64));
  writer.write (item);
  const auto raw = writer.raw ();
  return std::string (reinterpret_cast<const char *> (&raw.self ()[0]), std::size_t (raw.size ()));
}

// Turning triples into text lets one string comparison cover all three parts, and a failure then
// prints both triples.
std::string triple_text (const TRIPLE &x) {
  return "{" + std::to_string (x[0]) + ", " + std::to_string (x[1]) + ", " + std::to_string (x[2]) + "}";
}

struct RealCase {
  double mValue;
  const char *mText;
};

TEST (NumberText, DoublesWithThirteenDigits) {
  // Thirteen significant digits are kept and trailing zeros dropped, so 0.1 + 0.2 reads 0.3. Fixed
  // notation reaches from 1e-12 up to values of thirteen integer digits; 1e13 and 1e-13 switch to
  // an exponent. Rounding comes before the form is settled, so 0.99999999999999 becomes 1. Zero
  // keeps its sign, a NaN does not.
  const RealCase cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {12.0, "12"},
      {2.5, "2.5"},
      {-1234.5678, "-1234.5678"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.3333333333333"},
      {2.0 / 3.0, "0.6666666666667"},
      {3.14159265358979, "3.14159265359"},
      {123456789.0, "123456789"},
      {1e12, "1000000000000"},
      {1e13, "1e+13"},
      {12345678901234.5, "1.234567890123e+13"},
      {1.5e20, "1.5e+20"},
      {1e-5, "0.00001"},
      {1e-7, "0.0000001"},
      {1.2345678e-5, "0.000012345678"},
      {1e-12, "0.000000000001"},
      {1e-13, "1e-13"},
      {1.25e-20, "1.25e-20"},
      {0.99999999999999, "1"},
      {std::numeric_limits<double>::max (), "1.797693134862e+308"},
      {INFINITE, "+inf"},
      {-INFINITE, "-inf"},
      {NOT_A_NUMBER, "nan"},
      {std::copysign (NOT_A_NUMBER, -1.0), "nan"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ (written<unsigned char> (c.mValue), c.mText) << c.mText;
    EXPECT_EQ (written<char> (c.mValue), c.mText) << c.mText;
  }
}

TEST (NumberText, FloatsWithSixDigits) {
  struct Case {
    float mValue;
    const char *mText;
  };
  // With six digits the switches move to 1e-6 and to seven integer digits. 999999.5 rounds up to
  // seven digits and so takes the exponent form, while 99999.95 rounds to 100000 and stays fixed.
  // Fixed notation also stops at six places after the point, so 1.2345678e-5 keeps just 0.000012.
  const Case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {12.0f, "12"},
      {2.5f, "2.5"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.333333"},
      {2.0f / 3.0f, "0.666667"},
      {3.14159265358979f, "3.14159"},
      {12345.678f, "12345.7"},
      {99999.95f, "100000"},
      {100000.0f, "100000"},
      {999999.5f, "1e+6"},
      {1e6f, "1e+6"},
      {1234567.0f, "1.23457e+6"},
      {123456789.0f, "1.23457e+8"},
      {16777216.0f, "1.67772e+7"},
      {1e-5f, "0.00001"},
      {1e-6f, "1e-6"},
      {9.9999e-6f, "9.9999e-6"},
      {1e-7f, "1e-7"},
      {1.2345678e-5f, "0.000012"},
      {std::numeric_limits<float>::infinity (), "+inf"},
      {-std::numeric_limits<float>::infinity (), "-inf"},
      {std::numeric_limits<float>::quiet_NaN (), "nan"},
      {std::copysign (std::numeric_limits<float>::quiet_NaN (), -1.0f), "nan"},
  };
  for (const auto &c : cases)
    EXPECT_EQ (written<unsigned char> (c.mValue), c.mText) << c.mText;
}

TEST (NumberText, IntegersInDecimal) {
  struct Case {
    LENGTH mValue;
    const char *mText;
  };
  // The minimum is a case of its own: its magnitude, 9223372036854775808, does not fit the type as
  // a positive number.
  const Case cases[] = {{0, "0"},
                        {42, "42"},
                        {-7, "-7"},
                        {std::numeric_limits<LENGTH>::max (), "9223372036854775807"},
                        {std::numeric_limits<LENGTH>::min (), "-9223372036854775808"}};
  for (const auto &c : cases) {
    EXPECT_EQ (written<char> (c.mValue), c.mText);
    EXPECT_EQ (written<unsigned char> (c.mValue), c.mText);
  }
}

// The text ends just before the given position, which moves to its first character.
TEST (NumberText, ComputedBackwardsBeforeThePosition) {
  char room[40] = {};
  const Buffer<char, ARGC<-5>> view (ARGVP0, &Kovo::Private::array_of (room), 40);
  LENGTH pos = 30;
  TextWriter<char>::compute_write_number (LENGTH (-305), view, pos);
  // Four characters end at index 29, so the position drops from 30 to 26 and index 30 keeps its
  // zero.
  EXPECT_EQ (pos, 26);
  EXPECT_EQ (std::string (room + 26, room + 30), "-305");
  EXPECT_EQ (room[30], 0);
  // Continuing from the returned position puts the next text directly in front of the last one.
  // This is how a line can be built from its end, and the zero at index 30 ends the joined string
  // read below.
  pos = 26;
  TextWriter<char>::compute_write_number (0.0625, 13, view, pos);
  EXPECT_EQ (pos, 20);
  EXPECT_EQ (std::string (room + 20), "0.0625-305");
  // The ten characters of this text fill indexes 0 to 9 exactly, so the position ends at 0, the
  // lowest that works.
  pos = 10;
  TextWriter<char>::compute_write_number (1234567.0, 6, view, pos);
  EXPECT_EQ (std::string (room + pos, room + 10), "1.23457e+6");
}

// The text through the caller's view at any precision, as the sample
// project's generator asks for it.
std::string view_text (const double &item, const LENGTH &precision) {
  char room[400] = {};
  const Buffer<char, ARGC<-5>> view (ARGVP0, &Kovo::Private::array_of (room), 400);
  // The position starts one past the last element, because the text is stored before it.
  LENGTH pos = 400;
  Kovo::NumberText<char>::compute_write_number (item, precision, view, pos);
  return std::string (room + pos, room + 400);
}

double double_of (const std::uint64_t &bits) { return std::bit_cast<double> (bits); }

// Values at the edges of the text's rules: zeros, the ends of the range,
// subnormals, the switch between fixed and exponent notation, and mantissas
// that round or carry at the last kept digit.
std::vector<double> edge_values () {
  std::vector<double> ret = {0.0,
                             -0.0,
                             std::numeric_limits<double>::denorm_min (),
                             -std::numeric_limits<double>::denorm_min (),
                             std::numeric_limits<double>::min (),
                             std::numeric_limits<double>::max (),
                             -std::numeric_limits<double>::max (),
                             double (std::numeric_limits<float>::max ()),
                             double (std::numeric_limits<float>::min ()),
                             double (std::numeric_limits<float>::denorm_min ()),
                             1e-310,
                             INFINITE,
                             -INFINITE,
                             NOT_A_NUMBER,
                             std::copysign (NOT_A_NUMBER, -1.0)};
  for (int k = -20; k <= 20; k++) {
    const double power = std::pow (10.0, k);
    // The scales put digits next to a rounding step: 9.999995 is six nines and a 5, so at six
    // digits it either carries to 10 or stays at 9.99999. The neighbouring doubles on both sides
    // are added because the outcome can turn on the last bit.
    for (const double scale : {1.0, 9.9999995, 9.999995, 9.9999999999995, 9.999999999999, 1.0000005, 5.0, 2.5, 0.5})
      for (const double value : {power * scale, std::nextafter (power * scale, 0.0), std::nextafter (power * scale, 1e300)}) {
        ret.push_back (value);
        ret.push_back (-value);
        // Narrowing to float and back gives a value that the float tests can hold exactly, and one
        // more rounding pattern for the double tests.
        ret.push_back (double (float (value)));
      }
  }
  return ret;
}

// Every table entry: each biased exponent with mantissas of every width,
// subnormals of every width, against the kernel's own conversion.
TEST (NumberText, DecimalTripleIsTheKernels) {
  std::mt19937_64 random (7);
  std::uint64_t checked = 0;
  // Exponent 0 covers zero and the subnormals. The loop stops before 2047, which is kept for
  // infinities and NaNs and has no decimal triple to compare.
  for (std::uint64_t biased = 0; biased < 2047; biased++)
    for (int width = 0; width <= 52; width++) {
      // Setting bit width - 1 makes the mantissa exactly that wide: width 3 gives 100 to 111 in
      // binary. Width 0 is handled apart because the shift would be by -1.
      const std::uint64_t low = width == 0 ? 0 : (random () & ((std::uint64_t (1) << width) - 1)) | (std::uint64_t (1) << (width - 1));
      for (const std::uint64_t sign : {std::uint64_t (0), std::uint64_t (1) << 63}) {
        const double x = double_of (sign | (biased << 52) | low);
        // The kernel's slow conversion is the standard here. The fast one must match it digit for
        // digit, approximation errors included, or written texts would change.
        const TRIPLE expected = MathProc::ieee754_e2e10 (MathProc::ieee754_decode (x));
        const TRIPLE fast = Kovo::Private::decimal_triple (x);
        ASSERT_EQ (triple_text (fast), triple_text (expected)) << std::hex << std::bit_cast<std::uint64_t> (x);
        checked++;
      }
    }
  // The count proves that no combination was skipped: 2047 exponents, 53 widths and 2 signs make
  // 216982 checks.
  EXPECT_EQ (checked, 2047u * 53u * 2u);
}

// The text of the writer against the kernel's steps taken one by one: edge
// values and a few million random doubles (all bit patterns, and values of
// the magnitudes that files hold) and floats.
TEST (NumberText, TextIsTheKernelsStepByStep) {
  using kovo_test::ReferenceNumberText;
  for (const double value : edge_values ()) {
    ASSERT_EQ (written<unsigned char> (value), ReferenceNumberText::real (value, 13)) << value;
    ASSERT_EQ (written<char> (value), ReferenceNumberText::real (value, 13)) << value;
    ASSERT_EQ (written<unsigned char> (float (value)), ReferenceNumberText::real (double (float (value)), 6)) << value;
    // This test is true for NaNs as well, so just finite values go on to the sweep of precisions,
    // which includes zero and negative ones.
    if (MathProc::is_infinity (value))
      continue;
    for (LENGTH precision = -2; precision <= 40; precision++) {
      ASSERT_EQ (view_text (value, precision), ReferenceNumberText::real (value, precision)) << value << " " << precision;
    }
  }
  // The seed is fixed, so the generator gives the same sequence on each run and a failure can be
  // repeated.
  std::mt19937_64 random (11);
  std::uniform_real_distribution<double> unit (-1.0, 1.0);
  std::uniform_int_distribution<int> power (-12, 12);
  for (int i = 0; i < 1000000; i++) {
    // Raw bits spread evenly over the exponents, so they also bring up subnormals, infinities and
    // NaNs. Most are far larger or smaller than common data, which is why the scaled values below
    // are tested as well.
    const double any = double_of (random ());
    ASSERT_EQ (written<unsigned char> (any), ReferenceNumberText::real (any, 13)) << std::hex << std::bit_cast<std::uint64_t> (any);
    const float any_float = std::bit_cast<float> (std::uint32_t (random ()));
    ASSERT_EQ (written<unsigned char> (any_float), ReferenceNumberText::real (double (any_float), 6))
        << std::hex << std::bit_cast<std::uint32_t> (any_float);
    const double usual = unit (random) * std::pow (10.0, power (random));
    ASSERT_EQ (written<unsigned char> (usual), ReferenceNumberText::real (usual, 13)) << usual;
    ASSERT_EQ (written<unsigned char> (float (usual)), ReferenceNumberText::real (double (float (usual)), 6)) << usual;
  }
}

TEST (NumberText, IntegersAreTheDigitsOneByOne) {
  std::mt19937_64 random (13);
  for (int i = 0; i < 200000; i++) {
    // Unshifted random values would nearly all have 18 or 19 digits. Shifting by 0 to 63 bits
    // covers the shorter lengths too, down to 0 or -1 at a shift of 63.
    const LENGTH value = LENGTH (random ()) >> (i % 64);
    ASSERT_EQ (written<unsigned char> (value), kovo_test::ReferenceNumberText::integer (value));
    ASSERT_EQ (written<char> (-value), kovo_test::ReferenceNumberText::integer (-value));
  }
}

// A view too short for the text fails where the old text ran out, having
// stored the characters that fitted.
TEST (NumberText, ViewTooShortFailsAtItsStart) {
  char room[4] = {};
  const Buffer<char, ARGC<-5>> view (ARGVP0, &Kovo::Private::array_of (room), 4);
  LENGTH pos = 4;
  EXPECT_FAILS ("index >= 0 && index < size ()", Kovo::NumberText<char>::compute_write_number (0.0625, 13, view, pos));
  // The text is stored from its last character: 5, 2, 6 and 0 fill the four places, and the point
  // then fails at index -1.
  EXPECT_EQ (std::string (room, room + 4), "0625");
  pos = 3;
  EXPECT_FAILS ("index >= 0 && index < size ()", Kovo::NumberText<char>::compute_write_number (LENGTH (-1234), view, pos));
  // From position 3 the digits 4, 3 and 2 fit, and the 1 has no place left. The sign is never
  // reached.
  EXPECT_EQ (std::string (room, room + 3), "234");
}

TEST (MathKernel, ConstantsByTheirBits) {
  // The bits are pinned because these constants feed the approximate conversions, where a change
  // in the last bit can alter a digit. The first one is 2^-52.
  EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::EPSILON), 0x3CB0000000000000u);
  EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::LOG2_10), 0x400A934F0979A372u);
  EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::LOG10_2), 0x3FD34413509F79FEu);
  EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::LN_2), 0x3FE62E42FEFA39EFu);
  EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::LN_10), 0x40026BB1BBB55516u);
}

TEST (MathKernel, GuardedReciprocalFloorAndRound) {
  // A magnitude below EPSILON gives 0 in place of a huge reciprocal. EPSILON itself is still
  // inverted, to 2^52. A NaN fails the check and does not pass through.
  EXPECT_EQ (MathProc::inverse (1e-17), 0.0);
  EXPECT_EQ (MathProc::inverse (-1e-17), 0.0);
  EXPECT_EQ (MathProc::inverse (MathProc::EPSILON), 4503599627370496.0);
  EXPECT_EQ (MathProc::inverse (-4.0), -0.25);
  EXPECT_FAILS ("ret >= _ARG1 (0)", MathProc::inverse (NOT_A_NUMBER));

  // The result is the multiple of the second argument at or below the first, so negatives move
  // away from zero unless they are already a multiple.
  EXPECT_EQ (MathProc::floor (-0.5, 1.0), -1.0);
  EXPECT_EQ (MathProc::floor (2.0, 1.0), 2.0);
  EXPECT_EQ (MathProc::floor (-2.0, 1.0), -2.0);
  // A step smaller than EPSILON has a guarded reciprocal of 0, so the size of the first argument
  // is lost: 3.7 gives 0, and -3.7 gives one step below zero.
  EXPECT_EQ (MathProc::floor (3.7, 1e-20), 0.0);
  EXPECT_EQ (MathProc::floor (-3.7, 1e-20), -1e-20);
  EXPECT_FAILS ("y > 0", MathProc::floor (1.0, 0.0));
  // A NaN step is refused as well, since comparisons with NaN are false.
  EXPECT_FAILS ("y > 0", MathProc::floor (1.0, NOT_A_NUMBER));

  // Halves go towards plus infinity and not away from zero: 2.5 becomes 3 but -2.5 becomes -2, and
  // in tens 15 becomes 20 but -15 becomes -10.
  EXPECT_EQ (MathProc::round<double> (2.5, 1.0), 3.0);
  EXPECT_EQ (MathProc::round<double> (-2.5, 1.0), -2.0);
  EXPECT_EQ (MathProc::round<__int64> (15, 10), 20);
  EXPECT_EQ (MathProc::round<__int64> (14, 10), 10);
  // Rounding can carry through all the digits and add one, from seven to eight here, so code that
  // counts digits must do so after rounding.
  EXPECT_EQ (MathProc::round<__int64> (9999995, 10), 10000000);
  EXPECT_EQ (MathProc::round<__int64> (-15, 10), -10);
  EXPECT_FAILS ("y > _ARG1 (0)", MathProc::round<__int64> (15, 0));
  EXPECT_FAILS ("y > _ARG1 (0)", MathProc::round<double> (1.0, -1.0));
}

// Out-of-range conversions give what the platform's truncating conversion gives.
TEST (MathKernel, OutOfRangeConversionsAreDefined) {
  EXPECT_EQ (Kovo::Private::truncate_to_int64 (NOT_A_NUMBER), std::numeric_limits<__int64>::min ());
  EXPECT_EQ (Kovo::Private::truncate_to_int64 (1e300), std::numeric_limits<__int64>::min ());
  // This value is in range and converts exactly, so the minimum as a result does not by itself
  // mean that the input was out of range.
  EXPECT_EQ (Kovo::Private::truncate_to_int64 (-9223372036854775808.0), std::numeric_limits<__int64>::min ());
  EXPECT_EQ (Kovo::Private::truncate_to_int64 (-2.9), -2);
  // The maximum has no exact double. The nearest is 2^63, one past the range, so the result is the
  // minimum.
  EXPECT_EQ (MathProc::round<__int64> (std::numeric_limits<__int64>::max (), 1), std::numeric_limits<__int64>::min ());
}

TEST (MathKernel, InfinityTest) {
  EXPECT_TRUE (MathProc::is_infinity (INFINITE));
  EXPECT_TRUE (MathProc::is_infinity (-INFINITE));
  // Despite the name, NaNs count as well, so a caller that must tell the two apart needs a further
  // test.
  EXPECT_TRUE (MathProc::is_infinity (NOT_A_NUMBER));
  EXPECT_TRUE (MathProc::is_infinity (std::copysign (NOT_A_NUMBER, -1.0)));
  EXPECT_FALSE (MathProc::is_infinity (std::numeric_limits<double>::max ()));
}

TEST (MathKernel, TaylorExponential) {
  // The first argument is the natural logarithm of the base and the second is the exponent: LN_10
  // with 0.5 gives the square root of 10. Negative exponents are refused, so a caller has to
  // handle them outside.
  EXPECT_EQ (MathStaticProc::static_taylor_exp (MathProc::LN_2, 0.0), 1.0);
  EXPECT_NEAR (MathStaticProc::static_taylor_exp (MathProc::LN_10, 0.5), std::sqrt (10.0), 1e-14);
  EXPECT_FAILS ("r1x >= 0", MathStaticProc::static_taylor_exp (MathProc::LN_2, -0.5));
  EXPECT_FAILS ("r1x >= 0", MathStaticProc::static_taylor_exp (MathProc::LN_2, NOT_A_NUMBER));
  // A series whose sum overflows ends there.
  EXPECT_EQ (MathStaticProc::static_taylor_exp (1.0, 1000.0), INFINITE);
  EXPECT_EQ (MathStaticProc::static_taylor_exp (1.0, INFINITE), INFINITE);
  // Past the folded reciprocals the terms are divided at run time.
  EXPECT_NEAR (MathStaticProc::static_taylor_exp (1.0, 60.0) / std::exp (60.0), 1.0, 1e-13);
}

TEST (MathKernel, DecodeAndEncode) {
  struct Case {
    double mValue;
    TRIPLE mTriple;
  };
  // A triple holds mantissa, binary exponent and sign, the last being -1 for negatives and 0
  // otherwise. Factors of two are moved out of the mantissa, so -0.75 is 3 * 2^-2 with sign -1.
  // Zero has exponent 0 and keeps its sign.
  const Case cases[] = {{1.0, {1, 0, 0}},
                        {-0.75, {3, -2, -1}},
                        {0.0, {0, 0, 0}},
                        {-0.0, {0, 0, -1}},
                        {std::numeric_limits<double>::denorm_min (), {1, -1074, 0}},
                        {std::numeric_limits<double>::max (), {9007199254740991, 971, 0}},
                        {std::numeric_limits<double>::min (), {1, -1022, 0}}};
  for (const auto &c : cases) {
    EXPECT_EQ (triple_text (MathProc::ieee754_decode (c.mValue)), triple_text (c.mTriple));
    EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::ieee754_encode (c.mTriple)), std::bit_cast<std::uint64_t> (c.mValue));
  }
  // Decoding and encoding again is exact.
  for (const double x : {0.1, -123.456, 1e-310, 3e-320, 6.02214076e23, 1.0 / 3.0})
    EXPECT_EQ (MathProc::ieee754_encode (MathProc::ieee754_decode (x)), x);

  // With a zero mantissa the exponent 77 has no effect, and the sign still survives as -0.
  EXPECT_EQ (std::bit_cast<std::uint64_t> (MathProc::ieee754_encode ({0, 77, -1})), 0x8000000000000000u);
  EXPECT_EQ (MathProc::ieee754_encode ({1, -1200, 0}), 0.0);
  // The lowest possible exponent must not wrap round while it is adjusted; it ends as zero like
  // any other value that is too small.
  EXPECT_EQ (MathProc::ieee754_encode ({1, std::numeric_limits<__int64>::min (), 0}), 0.0);
  EXPECT_EQ (MathProc::ieee754_encode ({1, 1023, 0}), std::ldexp (1.0, 1023));
  // A wide mantissa is truncated to 53 bits, not rounded.
  EXPECT_EQ (MathProc::ieee754_encode ({(__int64 (1) << 54) - 1, 0, 0}), 18014398509481982.0);
  // 1023 is the largest exponent for a mantissa of 1. Above it the encoder fails and does not
  // return infinity, even at the largest 64-bit exponent.
  EXPECT_FAILS ("(r1x[1] & ~DATA (0X7FF0000000000000)) == 0", MathProc::ieee754_encode ({1, 1025, 0}));
  EXPECT_FAILS ("(r1x[1] & ~DATA (0X7FF0000000000000)) == 0", MathProc::ieee754_encode ({1, 1024, 0}));
  EXPECT_FAILS ("(r1x[1] & ~DATA (0X7FF0000000000000)) == 0",
                MathProc::ieee754_encode ({1, std::numeric_limits<__int64>::max (), 0}));
}

TEST (MathKernel, BinaryToDecimalIsApproximate) {
  // Exact 1 would have only zeros after its leading digit. The error of 58 sits in the last two of
  // seventeen digits, which is why rounding to thirteen digits still writes "1". These values pin
  // the error itself, so a more accurate kernel would fail here.
  EXPECT_EQ (triple_text (MathProc::ieee754_e2e10 (MathProc::ieee754_decode (1.0))), "{10000000000000058, -16, 0}");
  EXPECT_EQ (triple_text (MathProc::ieee754_e2e10 (MathProc::ieee754_decode (0.1))), "{10000000000000094, -17, 0}");
  EXPECT_EQ (triple_text (MathProc::ieee754_e2e10 (MathProc::ieee754_decode (1e300))), "{9999999999999308, 284, 0}");
  EXPECT_EQ (triple_text (MathProc::ieee754_e2e10 (MathProc::ieee754_decode (-0.0))), "{0, 0, -1}");
}

TEST (MathKernel, DecimalToBinaryIsApproximate) {
  // This runs the parser's route without any text: decimal triple to binary triple to double. The
  // first three results equal those of text_to_double for "1", "0.5" and "0.1".
  const auto decimal = [] (const TRIPLE &x) { return MathProc::ieee754_encode (MathProc::ieee754_e10e2 (x)); };
  EXPECT_EQ (decimal ({1, 0, 0}), 0.9999999999999964);
  EXPECT_EQ (decimal ({5, -1, 0}), 0.4999999999999982);
  EXPECT_EQ (decimal ({1, -1, 0}), 0.09999999999999964);
  EXPECT_EQ (decimal ({0, 0, 0}), 0.0);
  // The sign takes no part in the arithmetic, so both signs have the same error.
  EXPECT_EQ (decimal ({25, 0, -1}), -decimal ({25, 0, 0}));
  // 10^309 is above the largest double and fails in the encoder, while tiny values give zero. The
  // parser's refusal of 1e400 and its zero for 1e-400 come from this difference.
  EXPECT_FAILS ("(r1x[1] & ~DATA (0X7FF0000000000000)) == 0", decimal ({1, 309, 0}));
  EXPECT_EQ (decimal ({1, -400, 0}), 0.0);
  EXPECT_EQ (decimal ({1, std::numeric_limits<__int64>::min (), 0}), 0.0);
}

}  // namespace
