#pragma once
// NumberText<T>: the decimal text of 64-bit integers and of doubles at a given
// precision, written backwards so that it ends just before a position: into a
// caller's view, each character checked against its bounds, which moves the
// position to the text's first character; or into raw memory whose room the
// caller has made sure of (the text writer's and the free-space files' hot
// paths), which gives the first character back.
//
// A real is decoded and converted to a decimal mantissa by the math kernel, cut
// to the precision with the last digit rounded half up, and written in fixed
// notation when the leading digit's power of ten lies within the precision,
// in exponent notation otherwise; trailing fraction zeros never show.
//
// The kernel's binary-to-decimal step (MathProc::ieee754_e2e10) spends nearly
// all of its time on one factor, 10 to the fraction of the decimal exponent,
// summed as a series. That factor depends on the binary exponent alone, so it
// is summed once per program for every exponent a finite double can have, by
// the same series, and looked up: every digit stays the kernel's.

#include <bit>
#include <cstdint>

#include "kovo/basic/buffer.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"

namespace Kovo {

namespace Private {

// 10^f of ieee754_e2e10 for each binary exponent of a mantissa set into
// [2^51, 2^52): from the smallest subnormal (2^51 x 2^-1125) to the largest
// finite double (below 2^52 x 2^972).
struct DecimalFactorTable {
  static constexpr __int64 LOWEST = -1125;
  static constexpr __int64 HIGHEST = 972;

  double mItem[HIGHEST - LOWEST + 1];
};

// The decimal exponent ieee754_e2e10 takes for binary exponent e, and the
// fraction left over.
inline __int64 decimal_exponent_of (const __int64 &e, double &fraction) {
  const double r1x = double (e) * MathProc::LOG10_2;
  const __int64 ret = floor_to_int64 (r1x);
  fraction = r1x - double (ret);
  return ret;
}

inline const DecimalFactorTable &decimal_factor_table () {
  static const DecimalFactorTable ret = [] () {
    DecimalFactorTable table;
    for (__int64 e = DecimalFactorTable::LOWEST; e <= DecimalFactorTable::HIGHEST; e++) {
      double fraction = 0;
      decimal_exponent_of (e, fraction);
      table.mItem[e - DecimalFactorTable::LOWEST] = MathStaticProc::static_taylor_exp (MathProc::LN_10, fraction);
    }
    return table;
  }();
  return ret;
}

// MathProc::ieee754_e2e10 (MathProc::ieee754_decode (x)) for a finite x, its
// factor taken from the table.
inline MathProc::TRIPLE decimal_triple (const double &x) {
  const MathProc::TRIPLE r1x = MathProc::ieee754_decode (x);
  std::uint64_t m = std::uint64_t (r1x[0]);
  __int64 e = r1x[1];
  if (m == 0)
    return {0, 0, r1x[2]};
  // Into [2^51, 2^52) as the kernel sets it, losing the same low bit.
  const int r2x = std::bit_width (m);
  if (r2x > 52) {
    m >>= r2x - 52;
    e += r2x - 52;
  } else {
    m <<= 52 - r2x;
    e -= 52 - r2x;
  }
  if (e < DecimalFactorTable::LOWEST || e > DecimalFactorTable::HIGHEST)
    return MathProc::ieee754_e2e10 (r1x);
  double fraction = 0;
  __int64 e10 = decimal_exponent_of (e, fraction);
  // Below 10 x 2^52: the product converts exactly as the kernel truncates it.
  __int64 m10 = truncate_to_int64 (decimal_factor_table ().mItem[e - DecimalFactorTable::LOWEST] * double (m));
  while (m10 != 0 && m10 % 10 == 0) {
    m10 /= 10;
    e10++;
  }
  return {m10, e10, r1x[2]};
}

// "00" to "99", two characters each.
inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace Private

template <class T>
class NumberText {
 public:
  NumberText () = delete;

  // Raw room that any integer text needs: a sign and 19 digits.
  static constexpr LENGTH INTEGER_ROOM = 20;

  // Raw room that a real text needs at a precision up to REAL_PRECISION_LIMIT:
  // at most max (p + 1, 17) digits, a sign, a point, "e", the exponent's sign
  // and its three digits.
  static constexpr LENGTH REAL_PRECISION_LIMIT = 64;
  static constexpr LENGTH REAL_ROOM = REAL_PRECISION_LIMIT + 8;

  static void compute_write_number (const __int64 &item, const Buffer<T, ARGC<-5>> &out, LENGTH &pos) {
    ViewSink sink {out, pos};
    write_integer (item, sink);
  }

  static void compute_write_number (const double &item, const LENGTH &precision, const Buffer<T, ARGC<-5>> &out,
                                    LENGTH &pos) {
    ViewSink sink {out, pos};
    write_real (item, precision, sink);
  }

  // The text of item ending just before end, in raw room of INTEGER_ROOM; gives its first character.
  static T *write_before (const __int64 &item, T *end) {
    RawSink sink {end};
    write_integer (item, sink);
    return sink.mAt;
  }

  // The text of item at a precision up to REAL_PRECISION_LIMIT ending just
  // before end, in raw room of REAL_ROOM; gives its first character.
  // Infinities and NaNs are named as the text writer names them, the sign of
  // a NaN not shown.
  static T *write_before (const double &item, const LENGTH &precision, T *end) {
    RawSink sink {end};
    if (MathProc::is_infinity (item))
      put_name (item > 0 ? "+inf" : item < 0 ? "-inf" : "nan", sink);
    else
      write_real (item, precision, sink);
    return sink.mAt;
  }

 private:
  // A caller's view: the position moves before each character is stored, as
  // the bounds check sees it.
  struct ViewSink {
    const Buffer<T, ARGC<-5>> &mOut;
    LENGTH &mPos;

    void put (const T &item) {
      mPos--;
      mOut[mPos] = item;
    }
  };

  struct RawSink {
    T *mAt;

    void put (const T &item) {
      mAt--;
      *mAt = item;
    }
  };

  static constexpr std::uint64_t power_of_ten (const LENGTH &n) {
    std::uint64_t ret = 1;
    for (LENGTH i = 0; i < n; i++)
      ret *= 10;
    return ret;
  }

  struct POWER_TABLE {
    std::uint64_t mItem[20];
  };

  static constexpr POWER_TABLE POWER = [] () {
    POWER_TABLE ret {};
    for (LENGTH i = 0; i < 20; i++)
      ret.mItem[i] = power_of_ten (i);
    return ret;
  }();

  // m / 10 and m % 10 by one multiplication: the hot loops below would
  // otherwise wait on a division instruction for each digit.
  static std::uint64_t tenth (const std::uint64_t &m) {
    return std::uint64_t ((static_cast<unsigned __int128> (m) * 0xCCCCCCCCCCCCCCCDu) >> 67);
  }

  static unsigned last_digit (const std::uint64_t &m) { return unsigned (m - tenth (m) * 10); }

  // m / 10^n, each power divided by its constant (one multiplication).
  static std::uint64_t drop_digits (const std::uint64_t &m, const LENGTH &n) {
    switch (n) {
#define KOVO_DROP_DIGITS(N) \
  case N:                   \
    return m / POWER.mItem[N];
      KOVO_DROP_DIGITS (0)
      KOVO_DROP_DIGITS (1)
      KOVO_DROP_DIGITS (2)
      KOVO_DROP_DIGITS (3)
      KOVO_DROP_DIGITS (4)
      KOVO_DROP_DIGITS (5)
      KOVO_DROP_DIGITS (6)
      KOVO_DROP_DIGITS (7)
      KOVO_DROP_DIGITS (8)
      KOVO_DROP_DIGITS (9)
      KOVO_DROP_DIGITS (10)
      KOVO_DROP_DIGITS (11)
      KOVO_DROP_DIGITS (12)
      KOVO_DROP_DIGITS (13)
      KOVO_DROP_DIGITS (14)
      KOVO_DROP_DIGITS (15)
      KOVO_DROP_DIGITS (16)
      KOVO_DROP_DIGITS (17)
      KOVO_DROP_DIGITS (18)
      KOVO_DROP_DIGITS (19)
#undef KOVO_DROP_DIGITS
      default:
        return 0;
    }
  }

  // Digits of m, 0 for 0: estimated from the bit width, then corrected by one comparison.
  static LENGTH digit_count (const std::uint64_t &m) {
    const LENGTH r1x = (LENGTH (std::bit_width (m)) * 1233) >> 12;
    return r1x + LENGTH (r1x < 20 && m >= POWER.mItem[r1x]);
  }

  template <class SINK>
  static void put_name (const char *name, SINK &out) {
    LENGTH r1x = 0;
    while (name[r1x] != 0)
      r1x++;
    while (r1x > 0)
      out.put (T (name[--r1x]));
  }

  template <class SINK>
  static void write_integer (const __int64 &item, SINK &out) {
    // The magnitude is taken unsigned, so the smallest value has one too.
    const std::uint64_t r1x = item < 0 ? std::uint64_t (0) - std::uint64_t (item) : std::uint64_t (item);
    put_digits (r1x, out);
    if (item < 0)
      out.put (T ('-'));
  }

  template <class SINK>
  static void write_real (const double &item, const LENGTH &precision, SINK &out) {
    const auto r1x = Private::decimal_triple (item);
    std::uint64_t m = std::uint64_t (r1x[0]);
    LENGTH e = r1x[1];
    const LENGTH r2x = digit_count (m);
    if (r2x > precision) {
      // Dropping the digits one by one or all at once truncates alike.
      const LENGTH r3x = r2x - precision - 1;
      m = drop_digits (m, r3x);
      e += r3x;
      m = tenth (std::uint64_t (MathProc::round<__int64> (__int64 (m), 10)));
      e++;
    }
    if (m == 0)
      out.put (T ('0'));
    else
      put_real (m, e, precision, out);
    if (r1x[2] == -1)
      out.put (T ('-'));
  }

  // The last two digits of m, last first; m loses them.
  template <class SINK>
  static void put_pair (std::uint64_t &m, SINK &out) {
    const std::size_t r1x = std::size_t (m % 100) * 2;
    m /= 100;
    out.put (T (Private::DIGIT_PAIRS[r1x + 1]));
    out.put (T (Private::DIGIT_PAIRS[r1x]));
  }

  // Every digit of m, at least one.
  template <class SINK>
  static void put_digits (std::uint64_t m, SINK &out) {
    while (m >= 100)
      put_pair (m, out);
    if (m >= 10) {
      put_pair (m, out);
      return;
    }
    out.put (T ('0' + unsigned (m)));
  }

  // The digits of m, with the point placed after the last `fraction` of them.
  template <class SINK>
  static void put_point_digits (std::uint64_t m, LENGTH fraction, SINK &out) {
    for (; fraction >= 2; fraction -= 2)
      put_pair (m, out);
    if (fraction > 0) {
      out.put (T ('0' + last_digit (m)));
      m = tenth (m);
    }
    out.put (T ('.'));
    put_digits (m, out);
  }

  // m * 10^e for m not 0, without the sign.
  template <class SINK>
  static void put_real (std::uint64_t m, const LENGTH &e, const LENGTH &precision, SINK &out) {
    const LENGTH r1x = digit_count (m);
    const LENGTH r2x = r1x + e - 1;
    if (_ABS_ (r2x) >= precision) {
      // d[.ddd]e+k: the digits after the leading one lose their trailing zeros.
      put_digits (std::uint64_t (_ABS_ (r2x)), out);
      out.put (T (r2x > 0 ? '+' : '-'));
      out.put (T ('e'));
      LENGTH r3x = r1x - 1;
      while (r3x > 0 && last_digit (m) == 0) {
        m = tenth (m);
        r3x--;
      }
      if (r3x > 0)
        put_point_digits (m, r3x, out);
      else
        put_digits (m, out);
      return;
    }
    if (e >= 0) {
      for (LENGTH i = 0; i < e; i++)
        out.put (T ('0'));
      put_digits (m, out);
      return;
    }
    if (r1x + e >= 1) {
      LENGTH r3x = -e;
      while (r3x > 0 && last_digit (m) == 0) {
        m = tenth (m);
        r3x--;
      }
      if (r3x > 0)
        put_point_digits (m, r3x, out);
      else
        put_digits (m, out);
      return;
    }
    // Below 1: at most `precision` fraction digits, the rest dropped without
    // rounding; the leading digit lies within them, so m stays above 0.
    LENGTH r3x = -e;
    for (; r3x > precision; r3x--)
      m = tenth (m);
    while (m != 0 && last_digit (m) == 0) {
      m = tenth (m);
      r3x--;
    }
    const LENGTH r4x = digit_count (m);
    put_digits (m, out);
    for (LENGTH i = r4x; i < r3x; i++)
      out.put (T ('0'));
    out.put (T ('.'));
    out.put (T ('0'));
  }
};

}  // namespace Kovo
