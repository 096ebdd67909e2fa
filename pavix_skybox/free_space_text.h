#pragma once
// The text pieces that the two free-space processes (FinalFreeSpace and
// EasyFreeSpace) share in their "final_freespace.csv" and ".obj": a writer
// over a buffer of its own, single bytes, the CSV's float fields, the size
// of the OBJ buffer, and the console lines that count the written points.

#include <cmath>

#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "kovo/stream/text_writer.h"

namespace Pavix {
namespace FreeSpaceText {

using Kovo::LENGTH;
using Kovo::TextWriter;

inline void put (TextWriter<unsigned char> &writer, const char &item) { writer.write ((unsigned char) (item)); }

// A writer over a new buffer of size bytes, which it keeps alive.
inline TextWriter<unsigned char> make_writer (const LENGTH &size) {
  return TextWriter<unsigned char> (Kovo::SharedRef<Kovo::Buffer<unsigned char, Kovo::ARGC<-1>>>::make (size));
}

// A field narrowed to float32 and written in the float form, then a blank.
inline void write_csv_field (TextWriter<unsigned char> &writer, const double &item) {
  writer.write (float (item));
  put (writer, ' ');
}

// The OBJ buffer: the configured size, or what items of at most item_size
// bytes and rest_size more can need when that is less. A text that fits the
// smaller buffer fits the larger one, and one that cannot fit the larger gets
// the larger, so the outcome is the same without filling 256 MiB for a grid
// of a few points.
inline LENGTH text_room (const __int64 &configured, const LENGTH &items, const LENGTH &item_size,
                         const LENGTH &rest_size) {
  LENGTH room = 0;
  if (__builtin_mul_overflow (items, item_size, &room) || __builtin_add_overflow (room, rest_size, &room))
    return configured;
  return Kovo::_MIN_ (LENGTH (configured), room);
}

// "total points count = " total, then "rest points count = " rest and its
// share in percent to one decimal, halves going up (DEBUG).
inline void print_point_counts (const LENGTH &total, const LENGTH &rest) {
  Kovo::ConsoleProc::debug ("total points count = ", total);
  const double percent = double (rest) * Kovo::MathProc::inverse (double (total)) * 100 + 0.05;
  const double rounded_percent = std::trunc (percent * 10) * 0.1;
  Kovo::ConsoleProc::debug ("rest points count = ", rest, " (", rounded_percent, "%)");
}

}  // namespace FreeSpaceText
}  // namespace Pavix
