#pragma once
// The text pieces that the two free-space processes (FinalFreeSpace and
// EasyFreeSpace) share in their "final_freespace.csv" and ".obj": a writer
// over a buffer of its own, single bytes, lines built whole and added in one
// copy, or blocks of them built side by side on several workers, the CSV's
// float fields, the size of the OBJ buffer, and the console lines that count
// the written points.

#include <cmath>
#include <cstring>
#include <vector>

#include "kovo/basic/buffer.h"
#include "kovo/basic/function.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "kovo/runtime/work_thread.h"
#include "kovo/stream/number_text.h"
#include "kovo/stream/text_writer.h"

namespace Pavix {
namespace FreeSpaceText {

using Kovo::LENGTH;
using Kovo::TextWriter;

// A writer over a new buffer of size bytes, which it keeps alive. The bytes
// are left unset: a writer only hands out what it wrote (raw), so the block
// is touched only as far as the text goes, and a large room costs nothing.
inline TextWriter<unsigned char> make_writer (const LENGTH &size) {
  return TextWriter<unsigned char> (
      Kovo::SharedRef<Kovo::Buffer<unsigned char, Kovo::ARGC<-1>>>::make (Kovo::UNSET_ELEMENTS, size));
}

// One line of a free-space file, built in a room of its own and added to
// the writer in one copy (write_line). Its pieces are those of the writer:
// single bytes, integers, floats and doubles in the writer's number text,
// and the line end.
class LineText {
 public:
  // The longest line (a CSV line of four floats and eight integers, each
  // with its blank) takes 160 bytes; every number checks that its largest
  // text still fits.
  static constexpr LENGTH ROOM = 256;

  void put (const char &item) {
    dynamic_assert (mSize < ROOM);
    mItem[mSize++] = (unsigned char) (item);
  }

  void write (const __int64 &item) {
    dynamic_assert (mSize + NUMBER::INTEGER_ROOM <= ROOM);
    unsigned char *const end = mItem + mSize + NUMBER::INTEGER_ROOM;
    append (NUMBER::write_before (item, end), end);
  }

  // As the writer writes them: a float at 6 digits, a double at 13.
  void write (const float &item) { write_real (double (item), 6); }
  void write (const double &item) { write_real (item, 13); }

  void write (void (&)(const Kovo::ARGV<Kovo::ARGVP<Kovo::ARGC<3>>> &)) {
    put ('\r');
    put ('\n');
  }

  LENGTH size () const { return mSize; }
  const unsigned char *data () const { return mItem; }

 private:
  using NUMBER = Kovo::NumberText<unsigned char>;

  void write_real (const double &item, const LENGTH &precision) {
    dynamic_assert (mSize + NUMBER::REAL_ROOM <= ROOM);
    unsigned char *const end = mItem + mSize + NUMBER::REAL_ROOM;
    append (NUMBER::write_before (item, precision, end), end);
  }

  // The text was written backwards to end, past the line's end: it moves to its place.
  void append (const unsigned char *first, const unsigned char *end) {
    const LENGTH length = LENGTH (end - first);
    std::memmove (mItem + mSize, first, std::size_t (length));
    mSize += length;
  }

  unsigned char mItem[ROOM];
  LENGTH mSize = 0;
};

// The same pieces written straight into the writer, each checking its room.
class WriterLine {
 public:
  explicit WriterLine (TextWriter<unsigned char> &writer) : mWriter (writer) {}

  void put (const char &item) { mWriter.write ((unsigned char) (item)); }

  template <class ITEM>
  void write (const ITEM &item) {
    mWriter.write (item);
  }

 private:
  TextWriter<unsigned char> &mWriter;
};

// Adds the line that build (line) makes, build taking a LineText or a
// WriterLine. The pieces of a line that ends with its line end all fit when
// the line leaves the byte of room that a line end keeps free; then the line
// is copied in one step. Otherwise it is written piece by piece, and fails
// at the piece and with the check where the room runs out.
template <class BUILD>
inline void write_line (TextWriter<unsigned char> &writer, BUILD &&build) {
  LineText line;
  build (line);
  if (line.size () < writer.size () - writer.length ()) {
    writer.write (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
        Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (line.data ()), line.size ()));
    return;
  }
  WriterLine direct (writer);
  build (direct);
}

// Where the lines of write_lines go: each add (build) a write_line into the writer.
class WriterLines {
 public:
  explicit WriterLines (TextWriter<unsigned char> &writer) : mWriter (writer) {}

  template <class BUILD>
  void add (BUILD &&build) {
    write_line (mWriter, build);
  }

 private:
  TextWriter<unsigned char> &mWriter;
};

// Or the text of one block of them, built apart from the writer.
class BlockLines {
 public:
  explicit BlockLines (std::vector<unsigned char> &text) : mText (text) {}

  template <class BUILD>
  void add (BUILD &&build) {
    LineText line;
    build (line);
    mText.insert (mText.end (), line.data (), line.data () + line.size ());
  }

 private:
  std::vector<unsigned char> &mText;
};

// The lines that build (lines, i) adds for each i in [0, count), in that
// order, with the bytes and failures of adding them one by one (write_line).
// On more than one worker, blocks of block_items items are built side by side
// into texts of their own, a wave of blocks at a time, and added in order: a
// block's text goes in one copy where it leaves the byte of room that
// write_line keeps free, since then every line of it did; a block that does
// not fit, or whose build failed, is built again into the writer, which ends
// as adding the lines one by one ends. The blocks that go in one after
// another take their stretches of the writer at once and are copied into
// them side by side, so that no one thread moves the whole text.
template <class BUILD>
inline void write_lines (TextWriter<unsigned char> &writer, const LENGTH &count, const __int64 &threads,
                         const BUILD &build, const LENGTH &block_items = 4096) {
  WriterLines direct (writer);
  const auto add_block = [&] (const LENGTH &begin, const LENGTH &end) {
    for (LENGTH i = begin; i < end; i++)
      build (direct, i);
  };
  if (threads <= 1 || count <= block_items) {
    add_block (0, count);
    return;
  }
  const LENGTH wave = 2 * LENGTH (threads);
  std::vector<std::vector<unsigned char>> texts (static_cast<std::size_t> (wave));
  std::vector<char> built (static_cast<std::size_t> (wave));
  std::vector<unsigned char *> stretch (static_cast<std::size_t> (wave));
  LENGTH first = 0;
  // What the pool's workers do with a block: build its text, or copy it to its stretch.
  bool copying = false;
  const auto build_block = [&] (const __int64 &block) {
    std::vector<unsigned char> &text = texts[std::size_t (block)];
    if (copying) {
      if (!text.empty ())
        std::memcpy (stretch[std::size_t (block)], text.data (), text.size ());
      return;
    }
    const LENGTH begin = first + block * block_items;
    const LENGTH end = Kovo::_MIN_ (count, begin + block_items);
    text.clear ();
    built[std::size_t (block)] = false;
    try {
      BlockLines lines (text);
      for (LENGTH i = begin; i < end; i++)
        build (lines, i);
      built[std::size_t (block)] = true;
    } catch (...) {
      // Built again into the writer, which fails as the lines one by one fail.
    }
  };
  // One pool for every wave: a pool's start costs its workers' queues.
  const Kovo::WorkThread<__int64> pool;
  pool.start (Kovo::_MIN_ (threads, __int64 (wave)), Kovo::Function<void (const __int64 &)> (build_block));
  const auto run = [&] (const LENGTH &begin, const LENGTH &end) {
    pool.post_all (Kovo::Array<__int64, Kovo::ARGC<-2>>::make (begin, end));
    pool.join ();
  };
  for (; first < count; first += wave * block_items) {
    const LENGTH blocks = Kovo::_MIN_ (wave, (count - first + block_items - 1) / block_items);
    copying = false;
    run (0, blocks);
    LENGTH block = 0;
    while (block < blocks) {
      // The blocks from here that were built and fit, each in the room the ones before it leave.
      const LENGTH room = writer.size () - writer.length ();
      LENGTH bytes = 0;
      LENGTH fitting = block;
      while (fitting < blocks && built[std::size_t (fitting)] &&
             LENGTH (texts[std::size_t (fitting)].size ()) < room - bytes) {
        bytes += LENGTH (texts[std::size_t (fitting)].size ());
        fitting++;
      }
      if (fitting > block) {
        unsigned char *at = writer.append_room (bytes);
        for (LENGTH k = block; k < fitting; k++) {
          stretch[std::size_t (k)] = at;
          at += texts[std::size_t (k)].size ();
        }
        copying = true;
        run (block, fitting);
        block = fitting;
        continue;
      }
      const LENGTH begin = first + block * block_items;
      add_block (begin, Kovo::_MIN_ (count, begin + block_items));
      block++;
    }
  }
  pool.stop ();
}

// A field narrowed to float32 and written in the float form, then a blank.
template <class LINE>
inline void write_csv_field (LINE &line, const double &item) {
  line.write (float (item));
  line.put (' ');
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
