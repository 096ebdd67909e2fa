#pragma once
// The number reads of TextReader and the converters that the document parsers
// store: text of a whole value into a signed 64-bit integer, a double or a bool.
// A double is built from the decimal mantissa and exponent read here by the
// approximate decimal-to-binary conversion of the math kernel, so it is accurate
// to about 14 digits and usually a little below the nearest double.

#include <cstdint>
#include <limits>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/core/exception.h"
#include "kovo/math/math_proc.h"
#include "kovo/stream/text_reader.h"

namespace Kovo {

// Optional sign, then decimal digits. The magnitude is collected before the
// sign is applied, so the most negative value cannot be read.
template <class T>
inline void TextReader<T>::read (__int64 &item) {
  T top = T (0);
  read (top);
  const bool r1x = top == REAL ('-');
  if (r1x || top == REAL ('+'))
    read (top);
  compute_read_number (item, top);
  if (r1x)
    item = -item;
}

template <class T>
inline void TextReader<T>::read (std::int32_t &item) {
  __int64 r1x = 0;
  read (r1x);
  dynamic_assert (r1x >= VAR32_MIN && r1x <= VAR32_MAX);
  item = std::int32_t (r1x);
}

// The magnitude: top, already read, and the digits after it. Each digit is
// looked at on a copy, so the character that ends the number stays unread.
template <class T>
inline void TextReader<T>::compute_read_number (__int64 &item, T &top) {
  TextReader r1x (*this);
  dynamic_assert (r1x.varify_number_item (top));
  constexpr std::uint64_t r2x = std::uint64_t (std::numeric_limits<__int64>::max ());
  std::uint64_t rax = std::uint64_t (top - T ('0'));
  while (true) {
    TextReader r3x (*this);
    T rbx = T (0);
    r3x.read (rbx);
    if (!r3x.varify_number_item (rbx))
      break;
    // Unsigned and checked: a product or sum past the range counts as too large.
    std::uint64_t data = 0;
    if (__builtin_mul_overflow (rax, std::uint64_t (10), &data) ||
        __builtin_add_overflow (data, std::uint64_t (rbx - T ('0')), &data))
      data = std::numeric_limits<std::uint64_t>::max ();
    dynamic_assert (data <= r2x);
    rax = data;
    *this = std::move (r3x);
  }
  item = __int64 (rax);
}

// Optional sign, then "inf", "INF", "nan", "NAN" or a decimal number. The
// not-a-number words give zero; the sign is applied to the finished value.
template <class T>
inline void TextReader<T>::read (double &item) {
  T top = T (0);
  read (top);
  const bool r1x = top == REAL ('-');
  if (r1x || top == REAL ('+'))
    read (top);
  T rax = T (0);
  if (top == REAL ('i')) {
    read (rax);
    dynamic_assert (rax == REAL ('n'));
    read (rax);
    dynamic_assert (rax == REAL ('f'));
    item = std::numeric_limits<double>::infinity ();
  } else if (top == REAL ('I')) {
    read (rax);
    dynamic_assert (rax == REAL ('N'));
    read (rax);
    dynamic_assert (rax == REAL ('F'));
    item = std::numeric_limits<double>::infinity ();
  } else if (top == REAL ('n')) {
    read (rax);
    dynamic_assert (rax == REAL ('a'));
    read (rax);
    dynamic_assert (rax == REAL ('n'));
    item = 0.0;
  } else if (top == REAL ('N')) {
    read (rax);
    dynamic_assert (rax == REAL ('A'));
    read (rax);
    dynamic_assert (rax == REAL ('N'));
    item = 0.0;
  } else {
    const bool r3x = varify_number_item (top);
    dynamic_assert (r3x);
    compute_read_number (item, top);
  }
  if (r1x)
    item = -item;
}

// The decimal number that begins with top: mantissa digits while they fit a
// signed 64-bit integer, then the exponent. This reader stays one character
// behind a look-ahead copy, so the character that ends the number stays unread.
template <class T>
inline void TextReader<T>::compute_read_number (double &item, T &top) {
  TextReader r1x (*this);
  const auto step = [&] () {
    *this = TextReader (r1x);
    r1x.read (top);
  };
  dynamic_assert (r1x.varify_number_item (top));
  while (top == REAL ('0'))
    step ();
  MathProc::TRIPLE r2x = {0, 0, 0};
  // Once a digit no longer fits, every later digit is dropped as well: a later
  // smaller digit that would fit again belongs to a lower decimal place.
  bool r3x = false;
  const auto fits = [&] (const __int64 &digit) {
    r3x = r3x || r2x[0] > (std::numeric_limits<__int64>::max () - digit) / 10;
    return !r3x;
  };
  while (varify_number_item (top)) {
    const __int64 r4x = __int64 (top - T ('0'));
    if (fits (r4x))
      r2x[0] = r2x[0] * 10 + r4x;
    else
      r2x[1]++;
    step ();
  }
  if (top == REAL ('.')) {
    step ();
    dynamic_assert (r1x.varify_number_item (top));
    while (varify_number_item (top)) {
      const __int64 r4x = __int64 (top - T ('0'));
      if (fits (r4x)) {
        r2x[0] = r2x[0] * 10 + r4x;
        r2x[1]--;
      }
      step ();
    }
  }
  if (top == REAL ('e') || top == REAL ('E')) {
    std::int32_t r5x = 0;
    r1x.read (r5x);
    r2x[1] += __int64 (r5x);
    *this = std::move (r1x);
  }
  item = MathProc::ieee754_encode (MathProc::ieee754_e10e2 (r2x));
}

// The converters: the number or truth value must be the whole text.
inline __int64 text_to_int64 (const String<unsigned char> &item) {
  TextReader<unsigned char> r1x (item.raw ());
  __int64 ret = 0;
  r1x.read (ret);
  r1x.read (EOS);
  return ret;
}

inline double text_to_double (const String<unsigned char> &item) {
  TextReader<unsigned char> r1x (item.raw ());
  double ret = 0;
  r1x.read (ret);
  r1x.read (EOS);
  return ret;
}

inline bool text_to_bool (const String<unsigned char> &item) {
  TextReader<unsigned char> r1x (item.raw ());
  bool ret = false;
  r1x.read (ret);
  r1x.read (EOS);
  return ret;
}

}  // namespace Kovo
