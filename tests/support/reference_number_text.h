#pragma once
// The number text worked out the slow, literal way: the kernel's
// binary-to-decimal step (MathProc::ieee754_e2e10, whose factor is summed as a
// series for every number), then one digit at a time. The fast text of
// Kovo::NumberText and of the free-space line writers is checked against it,
// character for character.

#include <cstdint>
#include <string>

#include "kovo/math/math_proc.h"

namespace kovo_test {

class ReferenceNumberText {
 public:
  // The text of a 64-bit integer.
  static std::string integer (const std::int64_t &item) {
    const std::uint64_t magnitude = item < 0 ? std::uint64_t (0) - std::uint64_t (item) : std::uint64_t (item);
    std::string ret;
    put_digits (magnitude, ret);
    if (item < 0)
      ret += '-';
    return reversed (ret);
  }

  // The text of a real at a precision, as the text writer writes a double
  // (13) or a float widened to double (6); infinities and NaNs by name.
  static std::string real (const double &item, const std::int64_t &precision) {
    using Kovo::MathProc;
    if (MathProc::is_infinity (item))
      return item > 0 ? "+inf" : item < 0 ? "-inf" : "nan";
    const MathProc::TRIPLE triple = MathProc::ieee754_e2e10 (MathProc::ieee754_decode (item));
    std::uint64_t m = std::uint64_t (triple[0]);
    std::int64_t e = triple[1];
    const std::int64_t digits = digit_count (m);
    if (digits > precision) {
      for (std::int64_t i = 0; i < digits - precision - 1; i++) {
        m /= 10;
        e++;
      }
      m = std::uint64_t (MathProc::round<__int64> (__int64 (m), 10)) / 10;
      e++;
    }
    std::string ret;
    if (m == 0)
      ret += '0';
    else
      put_real (m, e, precision, ret);
    if (triple[2] == -1)
      ret += '-';
    return reversed (ret);
  }

 private:
  static std::string reversed (const std::string &text) { return std::string (text.rbegin (), text.rend ()); }

  static std::int64_t digit_count (std::uint64_t m) {
    std::int64_t ret = 0;
    for (; m != 0; m /= 10)
      ret++;
    return ret;
  }

  // Last digit first.
  static void put_digits (std::uint64_t m, std::string &out) {
    do {
      out += char ('0' + int (m % 10));
      m /= 10;
    } while (m != 0);
  }

  static void put_point_digits (std::uint64_t m, std::int64_t fraction, std::string &out) {
    for (; fraction > 0; fraction--) {
      out += char ('0' + int (m % 10));
      m /= 10;
    }
    out += '.';
    put_digits (m, out);
  }

  static void strip_zeros (std::uint64_t &m, std::int64_t &count) {
    while (count > 0 && m % 10 == 0) {
      m /= 10;
      count--;
    }
  }

  // m * 10^e for m not 0, without the sign, last character first.
  static void put_real (std::uint64_t m, const std::int64_t &e, const std::int64_t &precision, std::string &out) {
    const std::int64_t digits = digit_count (m);
    const std::int64_t power = digits + e - 1;
    const std::int64_t magnitude = power < 0 ? -power : power;
    if (magnitude >= precision) {
      put_digits (std::uint64_t (magnitude), out);
      out += power > 0 ? '+' : '-';
      out += 'e';
      std::int64_t rest = digits - 1;
      strip_zeros (m, rest);
      if (rest > 0)
        put_point_digits (m, rest, out);
      else
        put_digits (m, out);
      return;
    }
    if (e >= 0) {
      out += std::string (std::size_t (e), '0');
      put_digits (m, out);
      return;
    }
    if (digits + e >= 1) {
      std::int64_t fraction = -e;
      strip_zeros (m, fraction);
      if (fraction > 0)
        put_point_digits (m, fraction, out);
      else
        put_digits (m, out);
      return;
    }
    std::int64_t fraction = -e;
    for (; fraction > precision; fraction--)
      m /= 10;
    while (m != 0 && m % 10 == 0) {
      m /= 10;
      fraction--;
    }
    put_digits (m, out);
    for (std::int64_t i = digit_count (m); i < fraction; i++)
      out += '0';
    out += ".0";
  }
};

}  // namespace kovo_test
