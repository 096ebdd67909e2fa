#pragma once
// RegularReader: the look-ahead scanner of the JSON and XML parsers. It draws
// characters from a TextReader<unsigned char> into a small window, skips
// separating spaces, matches literal words, and scans a token in two steps: a
// scan measures the token on a copy and consumes nothing, the string read then
// takes exactly that token, decoding the escapes of a quoted string.

#include <cstdint>
#include <utility>

#include "kovo/array/deque.h"
#include "kovo/array/string.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/text_reader.h"

namespace Kovo {

class RegularReader {
 public:
  // A copy's own text reader, so that reading from the copy leaves the source where it is.
  struct HEAP_PACK {
    explicit HEAP_PACK (const TextReader<unsigned char> &reader) : mReader (reader) {}

    TextReader<unsigned char> mReader;
  };

  // A character literal as a byte of UTF-8 text.
  static constexpr unsigned char STRU8 (const char &item) { return (unsigned char) (item); }

  // The scans: a name, a number, a quoted string.
  static void HINT_IDENTIFIER (const ARGV<ARGVP<ARGC<1>>> &) {}
  static void HINT_SCALAR (const ARGV<ARGVP<ARGC<2>>> &) {}
  static void HINT_STRING (const ARGV<ARGVP<ARGC<3>>> &) {}
  // Takes the separating spaces.
  static void SKIP_GAP (const ARGV<ARGVP<ARGC<6>>> &) {}

  // Declares the spaces and escapes of both document formats on the reader's
  // attribute pack, skips a byte-order mark and fills the window.
  explicit RegularReader (PhanRef<TextReader<unsigned char>> &&reader, const LENGTH &size)
      : mReader (std::move (reader)), mHintIndex (0), mHintSize (0) {
    auto r1x = mReader.to ().attribute ();
    const unsigned char spaces[][2] = {{' ', 1}, {'\t', 1}, {'\v', 1}, {'\b', 1}, {'\r', 2}, {'\n', 2}, {'\f', 2}};
    for (const auto &i : spaces)
      r1x.modify_space (i[0], std::int32_t (i[1]));
    const unsigned char escapes[][2] = {{'t', '\t'}, {'v', '\v'}, {'b', '\b'}, {'r', '\r'},  {'n', '\n'},
                                        {'f', '\f'}, {'\'', '\''}, {'"', '"'}, {'/', '/'}, {'\\', '\\'}};
    for (const auto &i : escapes)
      r1x.modify_escape_r (i[0], i[1]);
    r1x.modify_escape_flag (false);
    mReader.to ().read (BOM);
    mCache.reserve (size < 1 ? size : size + 1);
    for (LENGTH i = 0; i < size; i++)
      mCache.add (next_character ());
  }

  RegularReader (const RegularReader &that)
      : mHeap (SharedRef<HEAP_PACK>::make (that.mReader.to ())),
        mReader (mHeap.to ().mReader),
        mCache (that.mCache),
        mHintIndex (0),
        mHintSize (0) {}

  // The text reader of a copy lives in its pack, so moving the pack keeps mReader valid.
  RegularReader (RegularReader &&) noexcept = default;
  RegularReader &operator= (RegularReader &&) noexcept = default;

  // The character index places ahead; 0 is the next one.
  const unsigned char &get (const LENGTH &index) const {
    dynamic_assert (index >= 0 && index < mCache.length ());
    return mCache.get (mCache.find_pos (index));
  }

  const unsigned char &operator[] (const LENGTH &index) const { return get (index); }

  void take () {
    mCache.take ();
    mCache.add (next_character ());
  }

  // The text must go on with exactly the literal's characters; they are taken.
  void read (const Plain<unsigned char> &item) {
    const unsigned char *const data = item.self ();
    for (LENGTH i = 0; i < item.size (); i++) {
      dynamic_assert (get (0) == data[i]);
      take ();
    }
  }

  void read (void (&)(const ARGV<ARGVP<ARGC<6>>> &)) {
    while (mReader.to ().varify_space (get (0)))
      take ();
  }

  // A letter or '_', then letters, digits, '_', '-', '.' and ':'.
  void read (void (&)(const ARGV<ARGVP<ARGC<1>>> &)) {
    mHintIndex = 0;
    mHintSize = 0;
    RegularReader rax (*this);
    while (true) {
      const unsigned char r4x = rax[0];
      const bool r1x = r4x >= STRU8 ('A') && r4x <= STRU8 ('Z');
      const bool r2x = r4x >= STRU8 ('a') && r4x <= STRU8 ('z');
      const bool r3x = r4x == STRU8 ('_');
      if (mHintSize == 0) {
        dynamic_assert (r1x || r2x || r3x);
      } else {
        const bool r5x = (r4x >= STRU8 ('0') && r4x <= STRU8 ('9')) || r4x == STRU8 ('-') || r4x == STRU8 ('.') ||
                         r4x == STRU8 (':');
        if (!(r1x || r2x || r3x || r5x))
          break;
      }
      rax.take ();
      mHintSize++;
    }
  }

  // Optional sign, digits (a leading 0 stands alone), an optional fraction
  // that may be empty, an optional exponent with at least one digit.
  void read (void (&)(const ARGV<ARGVP<ARGC<2>>> &)) {
    mHintIndex = 0;
    mHintSize = 0;
    RegularReader rax (*this);
    if (rax[0] == STRU8 ('+') || rax[0] == STRU8 ('-'))
      take_counted (rax);
    const unsigned char r1x = rax[0];
    dynamic_assert (r1x >= STRU8 ('0') && r1x <= STRU8 ('9'));
    take_counted (rax);
    if (r1x != STRU8 ('0'))
      take_digits (rax);
    if (rax[0] == STRU8 ('.')) {
      take_counted (rax);
      take_digits (rax);
    }
    if (rax[0] == STRU8 ('e') || rax[0] == STRU8 ('E')) {
      take_counted (rax);
      if (rax[0] == STRU8 ('+') || rax[0] == STRU8 ('-'))
        take_counted (rax);
      dynamic_assert (rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9'));
      take_digits (rax);
    }
  }

  // A quoted string; the size counts the characters after decoding.
  void read (void (&)(const ARGV<ARGVP<ARGC<3>>> &)) {
    mHintIndex = 1;
    mHintSize = 0;
    RegularReader rax (*this);
    dynamic_assert (rax[0] == STRU8 ('\"'));
    rax.take ();
    while (rax[0] != 0 && rax[0] != STRU8 ('\"')) {
      const unsigned char r1x = rax[0];
      rax.take ();
      if (r1x == STRU8 ('\\')) {
        const unsigned char r3x = rax[0];
        rax.take ();
        mReader.to ().attribute ().convert_escape_r (r3x);
      } else if (r1x < 33 || r1x == 127) {
        const bool r2x = !mReader.to ().varify_space (r1x);
        dynamic_assert (!r2x);
      }
      mHintSize++;
    }
    dynamic_assert (rax[0] == STRU8 ('\"'));
    rax.take ();
  }

  // Takes the token the last scan measured; UTF-8 bytes pass unchanged.
  void read (String<unsigned char> &item) {
    const bool r1x = mHintIndex != 0;
    const LENGTH r2x = mHintSize;
    mHintIndex = 0;
    mHintSize = 0;
    if (item.size () < r2x)
      item = String<unsigned char> (r2x);
    else
      item.clear ();
    if (r1x) {
      dynamic_assert (get (0) == STRU8 ('\"'));
      take ();
    }
    for (LENGTH i = 0; i < r2x; i++) {
      const unsigned char r3x = get (0);
      take ();
      if (r3x == STRU8 ('\\')) {
        const unsigned char r4x = get (0);
        take ();
        item.get (i) = mReader.to ().attribute ().convert_escape_r (r4x);
        continue;
      }
      if (r3x < 33 || r3x == 127) {
        const bool r5x = !mReader.to ().varify_space (r3x);
        dynamic_assert (!r5x);
      }
      item.get (i) = r3x;
    }
    if (r1x) {
      dynamic_assert (get (0) == STRU8 ('\"'));
      take ();
    }
  }

  // What the last scan measured.
  LENGTH hint_index () const { return mHintIndex; }
  LENGTH hint_size () const { return mHintSize; }

 private:
  unsigned char next_character () {
    unsigned char ret = 0;
    mReader.to ().read (ret);
    return ret;
  }

  void take_counted (RegularReader &copy) {
    copy.take ();
    mHintSize++;
  }

  void take_digits (RegularReader &copy) {
    while (copy[0] >= STRU8 ('0') && copy[0] <= STRU8 ('9'))
      take_counted (copy);
  }

  SharedRef<HEAP_PACK> mHeap;
  PhanRef<TextReader<unsigned char>> mReader;
  Deque<unsigned char> mCache;
  LENGTH mHintIndex;
  LENGTH mHintSize;
};

}  // namespace Kovo
