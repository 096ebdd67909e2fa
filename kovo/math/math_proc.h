#pragma once
// MathProc and MathStaticProc: scalar procedures on doubles and 64-bit integers,
// among them the IEEE 754 kernel that the number text of the streams rests on.
// The kernel is approximate on purpose and its results are fixed to the bit: the
// text of every written number follows its steps, so none of them is replaced by
// a correctly rounded library routine.
//
// Triples are {mantissa, exponent, sign}: sign 0 for a positive value and -1 for
// a negative one; the exponent is a power of two or of ten depending on the step.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "kovo/array/array.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"

namespace Kovo {

namespace Private {

// What the x86-64 truncating conversion gives, written as defined behaviour:
// the value toward zero, or the smallest 64-bit value for a NaN or a value
// outside the 64-bit range.
inline __int64 truncate_to_int64 (const double &x) {
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0)
    return __int64 (x);
  return std::numeric_limits<__int64>::min ();
}

// x - 1 with the two's-complement wrap of the platform, so no step is undefined.
inline __int64 wrapping_decrement (const __int64 &x) { return __int64 (std::uint64_t (x) - 1); }

// The largest integer not above x, through the truncating conversion.
inline __int64 floor_to_int64 (const double &x) {
  const __int64 ret = truncate_to_int64 (x);
  if (x < 0 && x < double (ret))
    return wrapping_decrement (ret);
  return ret;
}

// Exponents beyond this magnitude give zero or fail whatever their value; bounding
// them keeps every exponent step inside the 64-bit range.
inline constexpr __int64 EXPONENT_BOUND = __int64 (1) << 60;

inline __int64 bound_exponent (const __int64 &e) { return _MAX_ (-EXPONENT_BOUND, _MIN_ (e, EXPONENT_BOUND)); }

// 1 / i for the first terms of a Taylor series, folded when the program is built;
// the same division at run time gives the same bits.
inline constexpr LENGTH RECIPROCAL_COUNT = 64;

struct RECIPROCAL_TABLE {
  double mItem[RECIPROCAL_COUNT];
};

inline constexpr RECIPROCAL_TABLE RECIPROCAL = [] () {
  RECIPROCAL_TABLE ret {};
  for (LENGTH i = 1; i < RECIPROCAL_COUNT; i++)
    ret.mItem[i] = 1.0 / double (i);
  return ret;
}();

}  // namespace Private

class MathProc {
 public:
  using TRIPLE = Array<__int64, ARGC<3>>;

  // The constants by their bit patterns: log2 (10) and log10 (2) are one unit in
  // the last place off the correctly rounded values, and the text depends on it.
  static constexpr double EPSILON = std::bit_cast<double> (std::uint64_t (0x3CB0000000000000));
  static constexpr double LOG2_10 = std::bit_cast<double> (std::uint64_t (0x400A934F0979A372));
  static constexpr double LOG10_2 = std::bit_cast<double> (std::uint64_t (0x3FD34413509F79FE));
  static constexpr double LN_2 = std::bit_cast<double> (std::uint64_t (0x3FE62E42FEFA39EF));
  static constexpr double LN_10 = std::bit_cast<double> (std::uint64_t (0x40026BB1BBB55516));

  MathProc () = delete;

  // Fails for a NaN, which compares with nothing, and for the smallest integer,
  // whose negation wraps to itself (negated in unsigned, so the wrap is defined).
  template <class _ARG1>
  static _ARG1 abs (const _ARG1 &x) {
    _ARG1 ret = x;
    if (_ARG1 (0) > x) {
      if constexpr (std::is_integral_v<_ARG1>)
        ret = _ARG1 (std::make_unsigned_t<_ARG1> (0) - std::make_unsigned_t<_ARG1> (x));
      else
        ret = -x;
    }
    dynamic_assert (ret >= _ARG1 (0));
    return ret;
  }

  // A reciprocal with a guard: values within EPSILON of zero give 0.
  static double inverse (const double &x) {
    const double r1x = abs (x);
    if (EPSILON > r1x)
      return 0.0;
    return 1.0 / x;
  }

  // The largest multiple of y not above x, through the reciprocal of y; integers
  // are floored in doubles.
  template <class _ARG1>
  static _ARG1 floor (const _ARG1 &x, const _ARG1 &y) {
    if constexpr (std::is_same_v<_ARG1, double>) {
      dynamic_assert (y > 0);
      const __int64 r1x = Private::truncate_to_int64 (x * inverse (y));
      const double r2x = double (r1x) * y;
      if (x < 0 && x < r2x)
        return double (Private::wrapping_decrement (r1x)) * y;
      return r2x;
    } else {
      static_assert (std::is_same_v<_ARG1, __int64>, "steps are doubles or 64-bit integers");
      return Private::truncate_to_int64 (floor (double (x), double (y)));
    }
  }

  // x rounded half up to a multiple of y; integers are rounded in doubles.
  template <class _ARG1>
  static _ARG1 round (const _ARG1 &x, const _ARG1 &y) {
    dynamic_assert (y > _ARG1 (0));
    if constexpr (std::is_same_v<_ARG1, double>) {
      return floor (y * 0.5 + x, y);
    } else {
      static_assert (std::is_same_v<_ARG1, __int64>, "steps are doubles or 64-bit integers");
      const double r1x = double (y);
      return Private::truncate_to_int64 (floor (r1x * 0.5 + double (x), r1x));
    }
  }

  // An infinity or a NaN: the exponent field is all ones.
  static bool is_infinity (const double &x) {
    return (std::bit_cast<std::uint64_t> (x) & std::uint64_t (0x7FF0000000000000)) == std::uint64_t (0x7FF0000000000000);
  }

  // The binary triple of a finite double, its mantissa odd (or 0).
  static TRIPLE ieee754_decode (const double &x) {
    const std::uint64_t r1x = std::bit_cast<std::uint64_t> (x);
    std::uint64_t m = r1x & std::uint64_t (0x000FFFFFFFFFFFFF);
    const __int64 r2x = __int64 ((r1x >> 52) & std::uint64_t (0x7FF));
    if (r2x != 0)
      m |= std::uint64_t (1) << 52;
    __int64 e = 0;
    if (m != 0) {
      e = r2x != 0 ? r2x - 1075 : -1074;
      const int r3x = std::countr_zero (m);
      m >>= r3x;
      e += r3x;
    }
    return {__int64 (m), e, -__int64 (r1x >> 63)};
  }

  // m * 2^e as M * 10^E: the mantissa is set to 52 bits, the fraction of the
  // decimal exponent becomes a factor summed as a series, and the product is truncated.
  static TRIPLE ieee754_e2e10 (const TRIPLE &x);

  // M * 10^E as m * 2^e, with M taken as unsigned and scaled to the most digits below 2^52.
  static TRIPLE ieee754_e10e2 (const TRIPLE &x);

  // The double of a binary triple, its mantissa truncated to 53 bits; subnormals
  // lose their low bits. A biased exponent of 2047 or more (from 2^1024 up) is
  // refused with the range check rather than encoded as an infinity or NaN pattern.
  static double ieee754_encode (const TRIPLE &x) {
    using DATA = __int64;
    constexpr std::uint64_t r2x = std::uint64_t (1) << 52;
    std::uint64_t m = std::uint64_t (x[0]);
    __int64 e = Private::bound_exponent (x[1]);
    if (m != 0) {
      // Into [2^52, 2^53).
      const int r3x = std::bit_width (m);
      if (r3x > 53) {
        m >>= r3x - 53;
        e += r3x - 53;
      } else {
        m <<= 53 - r3x;
        e -= 53 - r3x;
      }
    }
    if (e < -1074) {
      m = e < -1074 - 63 ? 0 : m >> (-1074 - e);
      e = -1075;
    }
    TRIPLE r1x = {DATA (m), 0, x[2]};
    if (m != 0) {
      const __int64 r4x = e + 1075;
      r1x[1] = r4x >= 0 && r4x < 2047 ? DATA (r4x << 52) : ~DATA (0);
    }
    dynamic_assert ((r1x[0] & ~DATA (0X001FFFFFFFFFFFFF)) == 0);
    dynamic_assert ((r1x[1] & ~DATA (0X7FF0000000000000)) == 0);
    const std::uint64_t ret = (std::uint64_t (r1x[2]) & std::uint64_t (0x8000000000000000)) |
                              (std::uint64_t (r1x[1]) & std::uint64_t (0x7FF0000000000000)) |
                              (m & (r2x - 1));
    return std::bit_cast<double> (ret);
  }

  // The square root is correctly rounded wherever it is computed, so it may be inlined.
  static double sqrt (const double &x) { return std::sqrt (x); }

  // The math library's other functions, each compiled out of line (below).
  static double sin (const double &x);
  static double cos (const double &x);
  static double log (const double &x);
  static double arccos (const double &x);
  static double arctan (const double &y, const double &x);
};

class MathStaticProc {
 public:
  MathStaticProc () = delete;

  // e^(lnbase * x) by its Taylor series, summed until a term falls below EPSILON
  // (that term is left out). A sum that overflows is returned as infinity at once:
  // every later term would stay infinite and the series would never end.
  static double static_taylor_exp (const double &lnbase, const double &x) {
    const double r1x = lnbase * x;
    dynamic_assert (r1x >= 0);
    double ret = 1.0;
    double term = 1.0;
    // The terms of the folded reciprocals first, in a loop that calls nothing.
    LENGTH i = 1;
    for (; i < Private::RECIPROCAL_COUNT; i++)
      if (!add_taylor_term (ret, term, Private::RECIPROCAL.mItem[i] * r1x))
        return ret;
    for (;; i++)
      if (!add_taylor_term (ret, term, MathProc::inverse (double (i)) * r1x))
        return ret;
  }

 private:
  // Multiplies the term by its factor and adds it; false when the series ends.
  // r1x is not negative and not NaN, so no term is: term is its own absolute value.
  static bool add_taylor_term (double &sum, double &term, const double &factor) {
    term = term * factor;
    if (term < MathProc::EPSILON)
      return false;
    sum += term;
    return sum != std::numeric_limits<double>::infinity ();
  }
};

inline MathProc::TRIPLE MathProc::ieee754_e2e10 (const TRIPLE &x) {
  std::uint64_t m = std::uint64_t (x[0]);
  __int64 e = Private::bound_exponent (x[1]);
  if (m != 0) {
    // Into [2^51, 2^52), the low bits shifted out are lost.
    const int r1x = std::bit_width (m);
    if (r1x > 52) {
      m >>= r1x - 52;
      e += r1x - 52;
    } else {
      m <<= 52 - r1x;
      e -= 52 - r1x;
    }
  }
  const double r2x = double (e) * LOG10_2;
  const __int64 r3x = Private::floor_to_int64 (r2x);
  const double r4x = MathStaticProc::static_taylor_exp (LN_10, r2x - double (r3x));
  __int64 m10 = Private::truncate_to_int64 (r4x * double (m));
  __int64 e10 = r3x;
  while (m10 != 0 && m10 % 10 == 0) {
    m10 /= 10;
    e10++;
  }
  return {m10, e10, x[2]};
}

inline MathProc::TRIPLE MathProc::ieee754_e10e2 (const TRIPLE &x) {
  constexpr std::uint64_t r1x = std::uint64_t (1) << 52;
  std::uint64_t m = std::uint64_t (x[0]);
  __int64 e = Private::bound_exponent (x[1]);
  while (m != 0 && m >= r1x) {
    m /= 10;
    e++;
  }
  while (m != 0 && m * 10 < r1x) {
    m *= 10;
    e--;
  }
  const double r2x = double (e) * LOG2_10;
  const __int64 r3x = Private::floor_to_int64 (r2x);
  const double r4x = MathStaticProc::static_taylor_exp (LN_2, r2x - double (r3x));
  __int64 m2 = Private::truncate_to_int64 (r4x * double (m));
  __int64 e2 = r3x;
  while (m2 != 0 && m2 % 2 == 0) {
    m2 /= 2;
    e2++;
  }
  return {m2, e2, x[2]};
}

// The wrappers are never inlined or cloned for a constant argument: a value
// folded while the program is built may differ in the last place from what the
// math library computes at run time, and every caller is to see the library's.
#if defined(__clang__)
#define KOVO_MATH_OUT_OF_LINE __attribute__ ((noinline))
#else
#define KOVO_MATH_OUT_OF_LINE __attribute__ ((noipa))
#endif

KOVO_MATH_OUT_OF_LINE inline double MathProc::sin (const double &x) { return std::sin (x); }

KOVO_MATH_OUT_OF_LINE inline double MathProc::cos (const double &x) { return std::cos (x); }

KOVO_MATH_OUT_OF_LINE inline double MathProc::log (const double &x) { return std::log (x); }

KOVO_MATH_OUT_OF_LINE inline double MathProc::arccos (const double &x) { return std::acos (x); }

KOVO_MATH_OUT_OF_LINE inline double MathProc::arctan (const double &y, const double &x) { return std::atan2 (y, x); }

#undef KOVO_MATH_OUT_OF_LINE

}  // namespace Kovo
