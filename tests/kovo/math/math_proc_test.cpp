// Scalar procedures: absolute value, the guarded reciprocal, floor and round to
// a step, the non-finite test and the math library's functions. The IEEE 754
// kernel under the number text has its golden values in number_text_test.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kovo/math/math_proc.h"
#include "tests/support/failure.h"

namespace {

using Kovo::MathProc;

constexpr double INFINITE = std::numeric_limits<double>::infinity ();
constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN ();
constexpr double EPSILON = MathProc::EPSILON;
constexpr __int64 LOWEST_64 = std::numeric_limits<__int64>::min ();
constexpr __int64 HIGHEST_64 = std::numeric_limits<__int64>::max ();

// Equal to the bit, so that the sign of a zero counts.
::testing::AssertionResult same_bits (const double &a, const double &b) {
  if (std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b))
    return ::testing::AssertionSuccess ();
  return ::testing::AssertionFailure () << a << " and " << b << " differ in their bits";
}

TEST (MathProcAbs, DoublesAndIntegers) {
  const struct {
    double mValue, mAbs;
  } REAL_CASES[] = {{3.5, 3.5}, {-3.5, 3.5}, {0.0, 0.0},
                    {-INFINITE, INFINITE}, {INFINITE, INFINITE}, {-1e-320, 1e-320}};
  for (const auto &c : REAL_CASES)
    EXPECT_TRUE (same_bits (MathProc::abs (c.mValue), c.mAbs)) << c.mValue;
  // Negative zero does not compare below zero and comes back unchanged.
  EXPECT_TRUE (same_bits (MathProc::abs (-0.0), -0.0));

  const struct {
    __int64 mValue, mAbs;
  } WHOLE_CASES[] = {{7, 7}, {-7, 7}, {0, 0}, {HIGHEST_64, HIGHEST_64}, {-HIGHEST_64, HIGHEST_64}};
  for (const auto &c : WHOLE_CASES)
    EXPECT_EQ (MathProc::abs (c.mValue), c.mAbs) << c.mValue;
}

// NaN compares with nothing; the smallest integer has no positive counterpart.
TEST (MathProcAbs, FailsWithoutAMagnitude) {
  EXPECT_FAILS ("ret >= _ARG1 (0)", MathProc::abs (NOT_A_NUMBER));
  EXPECT_FAILS ("ret >= _ARG1 (0)", MathProc::abs (-NOT_A_NUMBER));
  EXPECT_FAILS ("ret >= _ARG1 (0)", MathProc::abs (LOWEST_64));
}

TEST (MathProcInverse, ZeroWithinEpsilon) {
  const struct {
    double mValue, mInverse;
  } CASES[] = {
      {2.0, 0.5},
      {-0.125, -8.0},
      {-EPSILON, -4503599627370496.0},
      {std::nextafter (EPSILON, 0.0), 0.0},
      {-std::nextafter (EPSILON, 0.0), 0.0},
      {0.0, 0.0},
      {-0.0, 0.0},
      {std::numeric_limits<double>::denorm_min (), 0.0},
      // Large values have reciprocals of their own; infinities give zeros of their sign.
      {1e300, 1e-300},
      {INFINITE, 0.0},
      {-INFINITE, -0.0},
  };
  for (const auto &c : CASES)
    EXPECT_TRUE (same_bits (MathProc::inverse (c.mValue), c.mInverse)) << c.mValue;
}

struct StepCase {
  double mValue, mStep, mResult;
};

TEST (MathProcFloor, ToAStep) {
  const StepCase CASES[] = {
      {7.5, 2.0, 6.0},
      {-7.5, 2.0, -8.0},
      {-6.0, 2.0, -6.0},
      {6.0, 2.0, 6.0},
      {-0.0, 1.0, 0.0},
      {0.75, 0.25, 0.75},
      {-0.8, 0.25, -1.0},
      {1.9, 1.0, 1.0},
      {-1.9, 1.0, -2.0},
      {-1e-300, 1.0, -1.0},
      // The product goes through the reciprocal of the step and is not corrected:
      // 0.3 * 10 truncates to 3, and 3 * 0.1 lies just above 0.3.
      {0.3, 0.1, 0.30000000000000004},
      // A step within DBL_EPSILON of zero has the reciprocal 0.
      {5.0, 1e-17, 0.0},
      {-5.0, 1e-17, -1e-17},
  };
  for (const auto &c : CASES)
    EXPECT_TRUE (same_bits (MathProc::floor (c.mValue, c.mStep), c.mResult)) << c.mValue << " step " << c.mStep;
  EXPECT_TRUE (same_bits (MathProc::floor<double> (-0.5, 0.5), -0.5));
}

TEST (MathProcFloor, WholeNumbersGoThroughDoubles) {
  const struct {
    __int64 mValue, mStep, mResult;
  } CASES[] = {
      {7, 2, 6},
      {-7, 2, -8},
      {-6, 3, -6},
      {0, 5, 0},
      {-1, 10, -10},
      {99, 100, 0},
      // Beyond 2^53 the operand is rounded to a double first.
      {(__int64 (1) << 53) + 1, 1, __int64 (1) << 53},
      // 2^63 has no 64-bit value; the conversion gives the smallest one, as the platform's does.
      {HIGHEST_64, 1, LOWEST_64},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (MathProc::floor<__int64> (c.mValue, c.mStep), c.mResult) << c.mValue << " step " << c.mStep;
}

TEST (MathProcFloor, StepMustBePositive) {
  EXPECT_FAILS ("y > 0", MathProc::floor (1.0, -2.0));
  EXPECT_FAILS ("y > 0", MathProc::floor (1.0, -0.0));
  EXPECT_FAILS ("y > 0", MathProc::floor<__int64> (10, 0));
  EXPECT_FAILS ("y > 0", MathProc::floor<__int64> (10, -5));
}

// Halves round toward positive infinity, on both sides of zero.
TEST (MathProcRound, HalvesRoundUp) {
  const StepCase CASES[] = {
      {0.5, 1.0, 1.0},
      {-0.5, 1.0, 0.0},
      {1.5, 1.0, 2.0},
      {-1.5, 1.0, -1.0},
      {1.49, 1.0, 1.0},
      {-1.51, 1.0, -2.0},
      {7.5, 5.0, 10.0},
      {-7.5, 5.0, -5.0},
      {7.0, 5.0, 5.0},
      {0.375, 0.25, 0.5},
  };
  for (const auto &c : CASES)
    EXPECT_TRUE (same_bits (MathProc::round<double> (c.mValue, c.mStep), c.mResult)) << c.mValue << " step " << c.mStep;

  const struct {
    __int64 mValue, mStep, mResult;
  } WHOLE_CASES[] = {
      {25, 10, 30},
      {-25, 10, -20},
      {-14, 10, -10},
      {-16, 10, -20},
      {5, 1, 5},
      {-5, 1, -5},
      {149, 100, 100},
      {150, 100, 200},
  };
  for (const auto &c : WHOLE_CASES)
    EXPECT_EQ (MathProc::round<__int64> (c.mValue, c.mStep), c.mResult) << c.mValue << " step " << c.mStep;
}

TEST (MathProcRound, StepMustBePositive) {
  EXPECT_FAILS ("y > _ARG1 (0)", MathProc::round<double> (1.0, 0.0));
  EXPECT_FAILS ("y > _ARG1 (0)", MathProc::round<double> (1.0, NOT_A_NUMBER));
  EXPECT_FAILS ("y > _ARG1 (0)", MathProc::round<__int64> (1, -3));
}

TEST (MathProcInfinity, ExponentAllOnes) {
  const struct {
    double mValue;
    bool mInfinity;
  } CASES[] = {
      {INFINITE, true},
      {-INFINITE, true},
      {NOT_A_NUMBER, true},
      {std::numeric_limits<double>::signaling_NaN (), true},
      {std::bit_cast<double> (std::uint64_t (0xFFF0000000000001)), true},
      {std::numeric_limits<double>::max (), false},
      {-std::numeric_limits<double>::max (), false},
      {std::numeric_limits<double>::denorm_min (), false},
      {0.0, false},
      {-0.0, false},
      {1.0, false},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (MathProc::is_infinity (c.mValue), c.mInfinity) << std::bit_cast<std::uint64_t> (c.mValue);
}

// The wrappers give the library's results to the bit, computed at run time.
TEST (MathProcLibrary, SameAsTheMathLibrary) {
  volatile double inputs[] = {0.0, -0.0, 0.5, -0.75, 1.0, 2.0, 3.141592653589793, 1e-8, 123.456, 1e22};
  for (const volatile double &i : inputs) {
    const double x = i;
    EXPECT_TRUE (same_bits (MathProc::sqrt (MathProc::abs (x)), std::sqrt (MathProc::abs (x)))) << x;
    EXPECT_TRUE (same_bits (MathProc::sin (x), std::sin (x))) << x;
    EXPECT_TRUE (same_bits (MathProc::cos (x), std::cos (x))) << x;
    EXPECT_TRUE (same_bits (MathProc::log (MathProc::abs (x)), std::log (MathProc::abs (x)))) << x;
    EXPECT_TRUE (same_bits (MathProc::arccos (std::fmod (x, 1.0)), std::acos (std::fmod (x, 1.0)))) << x;
    EXPECT_TRUE (same_bits (MathProc::arctan (x, -1.5), std::atan2 (x, -1.5))) << x;
  }
}

TEST (MathProcLibrary, KnownValuesAndDomains) {
  EXPECT_EQ (MathProc::sqrt (2.25), 1.5);
  EXPECT_EQ (MathProc::log (1.0), 0.0);
  EXPECT_EQ (MathProc::log (0.0), -INFINITE);
  EXPECT_EQ (MathProc::arccos (1.0), 0.0);
  EXPECT_EQ (MathProc::arccos (-1.0), 3.141592653589793);
  EXPECT_EQ (MathProc::sin (0.0), 0.0);
  EXPECT_EQ (MathProc::cos (0.0), 1.0);
  // arctan takes y first and keeps the quadrant.
  EXPECT_EQ (MathProc::arctan (1.0, 0.0), 3.141592653589793 / 2);
  EXPECT_EQ (MathProc::arctan (0.0, -1.0), 3.141592653589793);
  EXPECT_EQ (MathProc::arctan (-0.0, -1.0), -3.141592653589793);
  EXPECT_DOUBLE_EQ (MathProc::arctan (-1.0, -1.0), -3.0 * 3.141592653589793 / 4);
  // Outside their domains they give NaN, as the library does; nothing fails.
  EXPECT_TRUE (std::isnan (MathProc::sqrt (-1.0)));
  EXPECT_TRUE (std::isnan (MathProc::log (-1.0)));
  EXPECT_TRUE (std::isnan (MathProc::arccos (1.5)));
}

}  // namespace
