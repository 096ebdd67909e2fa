#pragma once
// ConsistencyCommonProc: the small procedures every process shares: identifier
// lists of a JSON document to bits, an ordering to a numbering, the text of an
// elapsed time, the test of a name that becomes a path component, and the
// tolerance tests of the geometry.

#include "kovo/array/array.h"
#include "kovo/array/bit_set.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/duration.h"
#include "kovo/runtime/time_point.h"
#include "kovo/serialization/json_parser.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_writer.h"

namespace Pavix {

class ConsistencyCommonProc {
 public:
  ConsistencyCommonProc () = delete;

  // Sets the bit of every identifier of the array that the index maps to a
  // position; elements that are no whole number read as -1, which no index holds.
  static void compute_read_array_from_json (const Kovo::Array<Kovo::JsonParser, Kovo::ARGC<-2>> &array,
                                            const Kovo::Set<__int64> &index, Kovo::BitSet<> &group) {
    for (const auto &i : array) {
      const __int64 identifier = i.value (__int64 (-1));
      const Kovo::LENGTH entry = index.find (identifier);
      if (entry == Kovo::VAR_NONE)
        continue;
      const Kovo::LENGTH ix = index.map_at (entry);
      if (ix == Kovo::VAR_NONE)
        continue;
      dynamic_assert (ix >= 0 && ix < group.size ());
      group.get (ix) = true;
    }
  }

  // ret[order[i]] = base + i, -1 where the ordering names nothing; a later rank wins.
  static Kovo::Array<__int64, Kovo::ARGC<-2>> inverse_order (const Kovo::Array<__int64, Kovo::ARGC<-2>> &order,
                                                             const Kovo::LENGTH &len, const Kovo::LENGTH &base) {
    Kovo::Array<__int64, Kovo::ARGC<-2>> ret (len);
    for (auto &i : ret)
      i = -1;
    for (Kovo::LENGTH i = 0; i < order.size (); i++)
      ret[order[i]] = base + i;
    return ret;
  }

  // "2h:3m:4.005s": hours only when there are any, minutes and seconds without
  // padding, three millisecond digits. A clock set back between the readings
  // gives a negative span, written as "-" and the text of its magnitude.
  static Kovo::String<char> time_cost_text (const Kovo::TimePoint &start, const Kovo::TimePoint &end) {
    const Kovo::Duration span = end.sub (start);
    const bool negative = span.milliseconds () < 0;
    const Kovo::LENGTH sign = negative ? -1 : 1;
    const Kovo::LENGTH hours = span.hours () * sign;
    const Kovo::LENGTH minutes = span.minutes () % 60 * sign;
    const Kovo::LENGTH seconds = span.seconds () % 60 * sign;
    const Kovo::LENGTH milliseconds = span.milliseconds () % 1000 * sign;
    Kovo::String<char> ret (TIME_TEXT_SIZE::compile ());
    Kovo::TextWriter<char> writer (ret.raw ());
    if (negative)
      writer << Kovo::Plain<char> ("-");
    if (hours != 0)
      writer << hours << Kovo::Plain<char> ("h:");
    writer << minutes << Kovo::Plain<char> ("m:") << seconds << Kovo::Plain<char> (".");
    writer.write (char ('0' + milliseconds / 100));
    writer.write (char ('0' + milliseconds / 10 % 10));
    writer.write (char ('0' + milliseconds % 10));
    writer << Kovo::Plain<char> ("s");
    writer.write (Kovo::EOS);
    return ret;
  }

  // Whether a name read from an input file can be one component of a path:
  // not empty, and free of "/", "\\", "..", control bytes (below 0x20, and
  // 0x7F) and of a NUL with more text after it, any of which could lead a
  // path out of its folder or cut it short. Bytes of UTF-8 are ordinary.
  static bool is_path_name (const Kovo::String<char> &name) { return is_below_folder (name, false); }

  // Whether a name read from an input file can name a file below a folder:
  // path names joined by "/" or "\\", none of them empty, so that it neither
  // starts at the root nor climbs out with "..".
  static bool is_relative_file (const Kovo::String<char> &name) { return is_below_folder (name, true); }

  // |x| < 1e-9; a NaN fails the absolute value's check.
  static bool is_zero (const double &x) { return Kovo::MathProc::abs (x) < TOLERANCE; }

  // x <= -1e-9.
  static bool is_negative (const double &x) {
    if (is_zero (x))
      return false;
    return x <= 0;
  }

 private:
  // The components between separators, which only a relative file may hold,
  // each a path name.
  static bool is_below_folder (const Kovo::String<char> &name, const bool &separators) {
    const Kovo::LENGTH size = name.size ();
    Kovo::LENGTH component = 0;
    bool after_nul = false;
    for (Kovo::LENGTH i = 0; i < size; i++) {
      const unsigned char byte = (unsigned char) (name.get (i));
      if (byte == 0) {
        after_nul = true;
        continue;
      }
      if (after_nul)
        return false;
      if (byte == '/' || byte == '\\') {
        if (!separators || component == 0)
          return false;
        component = 0;
        continue;
      }
      if (byte < 0X20 || byte == 0X7F)
        return false;
      if (byte == '.' && i + 1 < size && name.get (i + 1) == '.')
        return false;
      component++;
    }
    return component > 0;
  }

  // The absolute threshold of every geometric sign test.
  static constexpr double TOLERANCE = 1e-9;

  // 64 characters of text and the NUL.
  using TIME_TEXT_SIZE = Kovo::ARGC<65>;
};

}  // namespace Pavix
