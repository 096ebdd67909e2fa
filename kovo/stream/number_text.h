#pragma once
// NumberText<T>: the decimal text of 64-bit integers and of doubles at a given
// precision, written backwards into a caller's buffer so that it ends just
// before a position, which is then moved to the text's first character.
//
// A real is decoded and converted to a decimal mantissa by the math kernel, cut
// to the precision with the last digit rounded half up, and written in fixed
// notation when the leading digit's power of ten lies within the precision,
// in exponent notation otherwise; trailing fraction zeros never show.

#include <bit>
#include <cstdint>

#include "kovo/basic/buffer.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"

namespace Kovo {

template <class T>
class NumberText {
 public:
  NumberText () = delete;

  static void compute_write_number (const __int64 &item, const Buffer<T, ARGC<-5>> &out, LENGTH &pos) {
    // The magnitude is taken unsigned, so the smallest value has one too.
    const std::uint64_t r1x = item < 0 ? std::uint64_t (0) - std::uint64_t (item) : std::uint64_t (item);
    put_digits (r1x, out, pos);
    if (item < 0)
      put (T ('-'), out, pos);
  }

  static void compute_write_number (const double &item, const LENGTH &precision, const Buffer<T, ARGC<-5>> &out,
                                    LENGTH &pos) {
    const auto r1x = MathProc::ieee754_e2e10 (MathProc::ieee754_decode (item));
    std::uint64_t m = std::uint64_t (r1x[0]);
    LENGTH e = r1x[1];
    const LENGTH r2x = digit_count (m);
    if (r2x > precision) {
      // Dropping the digits one by one or all at once truncates alike.
      const LENGTH r3x = r2x - precision - 1;
      m = r3x < 20 ? m / POWER.mItem[r3x] : 0;
      e += r3x;
      m = std::uint64_t (MathProc::round<__int64> (__int64 (m), 10)) / 10;
      e++;
    }
    if (m == 0)
      put (T ('0'), out, pos);
    else
      put_real (m, e, precision, out, pos);
    if (r1x[2] == -1)
      put (T ('-'), out, pos);
  }

 private:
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

  // Digits of m, 0 for 0: estimated from the bit width, then corrected by one comparison.
  static LENGTH digit_count (const std::uint64_t &m) {
    const LENGTH r1x = (LENGTH (std::bit_width (m)) * 1233) >> 12;
    return r1x + LENGTH (r1x < 20 && m >= POWER.mItem[r1x]);
  }

  static void put (const T &item, const Buffer<T, ARGC<-5>> &out, LENGTH &pos) {
    pos--;
    out[pos] = item;
  }

  // Every digit of m, at least one.
  static void put_digits (std::uint64_t m, const Buffer<T, ARGC<-5>> &out, LENGTH &pos) {
    do {
      put (T ('0' + int (m % 10)), out, pos);
      m /= 10;
    } while (m != 0);
  }

  // The digits of m, with the point placed after the last `fraction` of them.
  static void put_point_digits (std::uint64_t m, LENGTH fraction, const Buffer<T, ARGC<-5>> &out, LENGTH &pos) {
    for (; fraction > 0; fraction--) {
      put (T ('0' + int (m % 10)), out, pos);
      m /= 10;
    }
    put (T ('.'), out, pos);
    put_digits (m, out, pos);
  }

  // m * 10^e for m not 0, without the sign.
  static void put_real (std::uint64_t m, const LENGTH &e, const LENGTH &precision, const Buffer<T, ARGC<-5>> &out,
                        LENGTH &pos) {
    const LENGTH r1x = digit_count (m);
    const LENGTH r2x = r1x + e - 1;
    if (_ABS_ (r2x) >= precision) {
      // d[.ddd]e+k: the digits after the leading one lose their trailing zeros.
      put_digits (std::uint64_t (_ABS_ (r2x)), out, pos);
      put (T (r2x > 0 ? '+' : '-'), out, pos);
      put (T ('e'), out, pos);
      LENGTH r3x = r1x - 1;
      while (r3x > 0 && m % 10 == 0) {
        m /= 10;
        r3x--;
      }
      if (r3x > 0)
        put_point_digits (m, r3x, out, pos);
      else
        put_digits (m, out, pos);
      return;
    }
    if (e >= 0) {
      for (LENGTH i = 0; i < e; i++)
        put (T ('0'), out, pos);
      put_digits (m, out, pos);
      return;
    }
    if (r1x + e >= 1) {
      LENGTH r3x = -e;
      while (r3x > 0 && m % 10 == 0) {
        m /= 10;
        r3x--;
      }
      if (r3x > 0)
        put_point_digits (m, r3x, out, pos);
      else
        put_digits (m, out, pos);
      return;
    }
    // Below 1: at most `precision` fraction digits, the rest dropped without
    // rounding; the leading digit lies within them, so m stays above 0.
    LENGTH r3x = -e;
    for (; r3x > precision; r3x--)
      m /= 10;
    while (m != 0 && m % 10 == 0) {
      m /= 10;
      r3x--;
    }
    const LENGTH r4x = digit_count (m);
    put_digits (m, out, pos);
    for (LENGTH i = r4x; i < r3x; i++)
      put (T ('0'), out, pos);
    put (T ('.'), out, pos);
    put (T ('0'), out, pos);
  }
};

}  // namespace Kovo
