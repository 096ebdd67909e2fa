#pragma once
// TextReader<T>: reads characters one at a time from text already in memory,
// through a read-only view of the caller's characters and two positions. The
// attribute pack (escape table, space set, flags) is shared by every copy, so
// a look-ahead copy and the reader it came from agree on what the characters
// mean. The end of the text, and a NUL inside it, read as the ending item 0.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kovo/array/deque.h"
#include "kovo/array/hash_set.h"
#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/stream_cursor.h"

namespace Kovo {

namespace Private {

template <class T>
struct TextReaderPack {
  // Characters of one byte are their own byte in any order, so the flag changes nothing they read.
  bool mEndianFlag = false;
  bool mEscapeFlag = false;
  Deque<T> mEscapeList;
  HashSet<T> mEscapeMappingSet;
  Deque<PACK<T, __int64>> mSpaceList;
  HashSet<T> mSpaceMappingSet;
  // Whether each character value is a space: the set above as a table, so
  // that a scanner testing every character asks no hash.
  Buffer<bool, ARGC<256>> mSpaceTable;
};

}  // namespace Private

template <class T>
class TextReader : private StreamCursor<Kovo::Private::TextReaderPack<T>, Buffer<T, ARGC<-4>>> {
  static_assert (std::is_same_v<T, unsigned char> || std::is_same_v<T, char>, "text is read as char or unsigned char");

  using CURSOR = StreamCursor<Kovo::Private::TextReaderPack<T>, Buffer<T, ARGC<-4>>>;
  using CURSOR::mHeap;
  using CURSOR::mRead;
  using CURSOR::mStream;
  using CURSOR::mWrite;

 public:
  using HEAP_PACK = Kovo::Private::TextReaderPack<T>;

  // The signed 32-bit bounds that the integer read checks against.
  static constexpr __int64 VAR32_MIN = -2147483647 - 1;
  static constexpr __int64 VAR32_MAX = 2147483647;

  // A character literal as a character of the text.
  static constexpr T REAL (const char &item) { return T (item); }

  class Private {
   public:
    // A light handle on the reader's attribute pack.
    class Attribute {
     public:
      explicit Attribute (PhanRef<TextReader> &&reader) : mReader (std::move (reader)) {}

      void modify_escape_r (const T &str_a, const T &str_e) {
        HEAP_PACK &r1x = pack ();
        dynamic_assert (str_e != varify_ending_item ());
        const LENGTH ix = r1x.mEscapeMappingSet.map (str_a);
        dynamic_assert (ix == VAR_NONE);
        const LENGTH iy = r1x.mEscapeList.insert ();
        r1x.mEscapeList.get (iy) = str_e;
        r1x.mEscapeMappingSet.add (str_a, iy);
      }

      // The class is kept for the callers that declared it; no read consults it.
      void modify_space (const T &item, const std::int32_t &type) {
        HEAP_PACK &r1x = pack ();
        dynamic_assert (item != varify_ending_item ());
        const LENGTH ix = r1x.mSpaceMappingSet.map (item);
        dynamic_assert (ix == VAR_NONE);
        const LENGTH iy = r1x.mSpaceList.insert ();
        r1x.mSpaceList.get (iy) = PACK<T, __int64> {item, __int64 (type)};
        r1x.mSpaceMappingSet.add (item, iy);
        r1x.mSpaceTable[LENGTH ((unsigned char) item)] = true;
      }

      // Whether read (T &) turns a backslash and the letter after it into one character.
      void modify_escape_flag (const bool &flag) { pack ().mEscapeFlag = flag; }

      T convert_escape_r (const T &str_a) const {
        const HEAP_PACK &r1x = pack ();
        const LENGTH ix = r1x.mEscapeMappingSet.map (str_a);
        dynamic_assert (ix != VAR_NONE);
        return r1x.mEscapeList.get (ix);
      }

      T varify_ending_item () const { return T (0); }

      bool varify_number_item (const T &item) const { return item >= T ('0') && item <= T ('9'); }

      bool varify_space (const T &item) const { return pack ().mSpaceTable[LENGTH ((unsigned char) item)]; }

      bool escape_flag () const { return pack ().mEscapeFlag; }
      bool endian_flag () const { return pack ().mEndianFlag; }

     private:
      HEAP_PACK &pack () const { return mReader.to ().mHeap.to (); }

      PhanRef<TextReader> mReader;
    };
  };

  explicit TextReader (Buffer<T, ARGC<-4>> &&stream) : CURSOR (std::move (stream), CURSOR::VIEW_START::FULL) {}

  // A copy reads on by itself with the same pack; moving it back is how a
  // look-ahead copy commits what it has read.
  TextReader (const TextReader &) = default;
  TextReader &operator= (TextReader &&) noexcept = default;

  typename Private::Attribute attribute () { return typename Private::Attribute (PhanRef<TextReader> (*this)); }

  T varify_ending_item () const { return T (0); }
  bool varify_number_item (const T &item) const { return item >= T ('0') && item <= T ('9'); }
  bool varify_space (const T &item) const { return mHeap.to ().mSpaceTable[LENGTH ((unsigned char) item)]; }

  // The attribute pack, for a scanner that consults its tables many times
  // within one step; valid while this reader keeps the pack.
  const HEAP_PACK &attribute_pack () const { return mHeap.to (); }

  // The index of the next character and the end of the readable ones.
  LENGTH position () const { return mRead; }
  LENGTH length () const { return mWrite; }

  // Goes back (or on) to a position taken from position (): how a scanner
  // that looked ahead on this very reader gives back what it read.
  void seek (const LENGTH &position_) {
    dynamic_assert (position_ >= 0 && position_ <= mWrite);
    mRead = position_;
  }

  // The characters not read yet, in place: for a scanner that looks ahead
  // without reading when reading has no side effect (no escapes decoded).
  Buffer<T, ARGC<-4>> rest () const {
    const LENGTH r1x = mWrite - mRead;
    if (r1x <= 0)
      return Buffer<T, ARGC<-4>> ();
    return Buffer<T, ARGC<-4>> (ARGVP0, &Kovo::Private::array_tail (mStream.self (), mRead), r1x);
  }

  // Whether read (T &) decodes escapes. A scanner that reads many characters
  // in one step asks once and hands the answer to read (T &, bool).
  bool escape_flag () const { return mHeap.to ().mEscapeFlag; }

  // The pack is consulted only for a character that is there.
  void read (T &item) {
    if (mRead >= mWrite) {
      item = varify_ending_item ();
      return;
    }
    read (item, escape_flag ());
  }

  // read (T &) with the escape flag as the caller looked it up.
  void read (T &item, const bool &escape) {
    if (mRead >= mWrite) {
      item = varify_ending_item ();
      return;
    }
    item = mStream.get (mRead);
    mRead++;
    if (escape && item == T ('\\'))
      read_escape (item);
  }

  // A leading UTF-8 byte-order mark is taken whole or not at all.
  void read (void (&)(const ARGV<ARGVP<ARGC<5>>> &)) {
    TextReader r1x (*this);
    T rax = T (0);
    r1x.read (rax);
    if (rax != T (0xEF))
      return;
    r1x.read (rax);
    if (rax != T (0xBB))
      return;
    r1x.read (rax);
    if (rax != T (0xBF))
      return;
    r1x.mHeap.to ().mEndianFlag = false;
    *this = std::move (r1x);
  }

  // The end of the text must come next; a NUL inside the text is taken.
  void read (void (&)(const ARGV<ARGVP<ARGC<4>>> &)) {
    TextReader r1x (*this);
    T rbx = T (0);
    r1x.read (rbx);
    dynamic_assert (rbx == r1x.varify_ending_item ());
    *this = std::move (r1x);
  }

  // Exactly "true", "TRUE", "false" or "FALSE"; what follows is left unread.
  void read (bool &item) {
    T rax = T (0);
    read (rax);
    if (rax == REAL ('t')) {
      read (rax);
      dynamic_assert (rax == REAL ('r'));
      read (rax);
      dynamic_assert (rax == REAL ('u'));
      read (rax);
      dynamic_assert (rax == REAL ('e'));
      item = true;
      return;
    }
    if (rax == REAL ('T')) {
      read (rax);
      dynamic_assert (rax == REAL ('R'));
      read (rax);
      dynamic_assert (rax == REAL ('U'));
      read (rax);
      dynamic_assert (rax == REAL ('E'));
      item = true;
      return;
    }
    if (rax == REAL ('f')) {
      read (rax);
      dynamic_assert (rax == REAL ('a'));
      read (rax);
      dynamic_assert (rax == REAL ('l'));
      read (rax);
      dynamic_assert (rax == REAL ('s'));
      read (rax);
      dynamic_assert (rax == REAL ('e'));
      item = false;
      return;
    }
    if (rax == REAL ('F')) {
      read (rax);
      dynamic_assert (rax == REAL ('A'));
      read (rax);
      dynamic_assert (rax == REAL ('L'));
      read (rax);
      dynamic_assert (rax == REAL ('S'));
      read (rax);
      dynamic_assert (rax == REAL ('E'));
      item = false;
      return;
    }
    dynamic_assert (false);
  }

  // The characters up to the next space or the end; the space is left unread.
  void read (String<T> &item) {
    LENGTH r1x = 0;
    {
      TextReader r2x (*this);
      while (true) {
        T rax = T (0);
        r2x.read (rax);
        if (rax == varify_ending_item () || r2x.varify_space (rax))
          break;
        r1x++;
      }
    }
    dynamic_assert (r1x >= 0 && r1x < VAR32_MAX);
    if (item.size () < r1x)
      item = String<T> (r1x);
    item.clear ();
    for (LENGTH i = 0; i < r1x; i++)
      read (item.get (i));
  }

  // The number reads (defined with the number parsing): the reader is left on
  // the first character that is not part of the number.
  void read (__int64 &item);
  void read (std::int32_t &item);
  void read (double &item);
  void compute_read_number (__int64 &item, T &top);
  void compute_read_number (double &item, T &top);

 private:
  // The letter after a backslash, turned into its character; apart from the
  // plain read so that the plain one stays small enough to inline.
  void read_escape (T &item) {
    dynamic_assert (mRead < mWrite);
    item = attribute ().convert_escape_r (mStream.get (mRead));
    mRead++;
  }
};

}  // namespace Kovo

#include "kovo/stream/number_parse.h"
