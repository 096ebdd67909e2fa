#pragma once
// String<T, ARGC<-2>>: NUL-terminated text on the framework heap. The capacity
// (size) and the text length (first NUL) are separate: a string either has no
// buffer or a buffer of size () + 1 characters whose last one is always NUL.

#include <cstring>
#include <type_traits>
#include <utility>

#include "kovo/array/array_iterator.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/exception.h"
#include "kovo/basic/function.h"
#include "kovo/stream/manipulators.h"

namespace Kovo {

template <class T>
class TextWriter;

template <class T, class SIZE = ARGC<-2>>
class String;

namespace Private {

// The elements from index on, as an array of their own.
template <class E>
inline E (&array_tail (E (&array)[], const LENGTH &index))[] {
  return *reinterpret_cast<E (*)[]> (&array[index]);
}

template <class E>
inline const E (&array_from (const E *pointer))[] {
  return *reinterpret_cast<const E (*)[]> (pointer);
}

// The first NUL among the first len characters, VAR_NONE when there is none.
// Byte texts use the C library's scan, which reads no further than the match.
template <class E>
inline LENGTH first_nul (const E (&src)[], const LENGTH &len) {
  if constexpr (sizeof (E) == 1) {
    const void *const r1x = std::memchr (src, 0, std::size_t (len));
    return r1x == nullptr ? VAR_NONE : LENGTH (static_cast<const E *> (r1x) - src);
  } else {
    return BasicProc::mem_chr (src, len, E (0));
  }
}

// Three-way order of the first len characters, taken as unsigned values.
template <class E>
inline int text_order (const E (&a)[], const E (&b)[], const LENGTH &len) {
  if constexpr (sizeof (E) == 1) {
    const int r1x = std::memcmp (a, b, std::size_t (len));
    return (r1x > 0) - (r1x < 0);
  } else {
    using UNIT = std::make_unsigned_t<E>;
    for (LENGTH i = 0; i < len; i++) {
      if (UNIT (a[i]) < UNIT (b[i]))
        return -1;
      if (UNIT (b[i]) < UNIT (a[i]))
        return 1;
    }
    return 0;
  }
}

}  // namespace Private

template <class T>
class String<T, ARGC<-2>> {
 public:
  // The room of a composed text: make writes at most this many characters, its NUL included.
  using MAKE_SIZE = ARGC<8195>;

  String () = default;

  // Room for len characters, all NUL; no buffer when len < 1.
  explicit String (const LENGTH &len) { reserve (len); }

  explicit String (const T *text) {
    const LENGTH r1x = plain_string_length (text);
    if (r1x < 1)
      return;
    reserve (r1x);
    BasicProc::mem_copy (mString.self (), Private::array_from (text), r1x);
  }

  String (const Plain<T> &text) {
    reserve (text.size ());
    BasicProc::mem_copy (mString.self (), Private::array_from (text.self ()), text.size ());
  }

  String (const String &) = default;
  String &operator= (const String &) = default;
  String (String &&) noexcept = default;
  String &operator= (String &&) noexcept = default;

  // Position of the first NUL, read no further than DEFAULT_HUGESTRING_SIZE; 0 for null.
  static LENGTH plain_string_length (const T *text) {
    if (text == nullptr)
      return 0;
    const LENGTH ret = Private::first_nul (Private::array_from (text), DEFAULT_HUGESTRING_SIZE::compile () + 1);
    dynamic_assert (ret >= 0 && ret <= DEFAULT_HUGESTRING_SIZE::compile ());
    return ret;
  }

  LENGTH size () const { return mString.size () > 0 ? mString.size () - 1 : 0; }

  LENGTH length () const {
    if (mString.size () == 0)
      return 0;
    return Private::first_nul (mString.self (), mString.size ());
  }

  bool empty () const { return mString.size () == 0 || mString.get (0) == T (0); }

  // The terminating slot is out of reach.
  T &get (const LENGTH &index) & {
    dynamic_assert (index >= 0 && index < size ());
    return mString.get (index);
  }

  const T &get (const LENGTH &index) const & {
    dynamic_assert (index >= 0 && index < size ());
    return mString.get (index);
  }

  // Reading views cover the text, writing views the whole room.
  Buffer<T, ARGC<-4>> raw () const & {
    dynamic_assert (mString.size () > 0);
    return Buffer<T, ARGC<-4>> (ARGVP0, &mString.self (), length ());
  }

  Buffer<T, ARGC<-5>> raw () & {
    dynamic_assert (mString.size () > 0);
    return Buffer<T, ARGC<-5>> (ARGVP0, &mString.self (), size ());
  }

  ArrayIterator<const String> begin () const { return {*this, 0}; }
  ArrayIterator<const String> end () const { return {*this, length ()}; }

  LENGTH iterator_next (const LENGTH &index) const { return index + 1; }
  const T &iterator_get (const LENGTH &index) const { return get (index); }

  void clear () { BasicProc::mem_fill (mString.self (), mString.size (), T (0)); }

  // The result's capacity is exactly the joint length.
  String operator+ (const String &that) const {
    const LENGTH la = length ();
    const LENGTH lb = that.length ();
    String ret (la + lb);
    BasicProc::mem_copy (ret.mString.self (), mString.self (), la);
    BasicProc::mem_copy (Private::array_tail (ret.mString.self (), la), that.mString.self (), lb);
    return ret;
  }

  String &operator+= (const String &that) {
    append (that.mString.self (), that.length ());
    return *this;
  }

  String &operator+= (const Plain<T> &that) {
    append (Private::array_from (that.self ()), that.size ());
    return *this;
  }

  // Positions lb to rb, both included and both within the capacity; empty when rb < lb.
  String segment (const LENGTH &lb, const LENGTH &rb) const {
    if (rb < lb)
      return String ();
    dynamic_assert (lb >= 0 && lb < size ());
    dynamic_assert (rb >= 0 && rb < size ());
    const LENGTH count = rb - lb + 1;
    String ret (count);
    for (LENGTH i = 0; i < count; i++)
      ret.get (i) = get (lb + i);
    return ret;
  }

  // A string without buffer equals one whose text is empty.
  bool equal (const String &that) const {
    const bool a = empty ();
    const bool b = that.empty ();
    if (a != b)
      return false;
    if (a)
      return true;
    return Private::text_order (mString.self (), that.mString.self (), walk_length (that)) == 0;
  }

  // The view's NUL takes part, so 'abc' does not match a text that goes on after it.
  bool equal (const Plain<T> &that) const {
    if (that.size () == 0)
      return empty ();
    if (mString.size () < that.size () + 1)
      return false;
    return BasicProc::mem_equal (mString.self (), Private::array_from (that.self ()), that.size () + 1);
  }

  // -1, 0 or 1. Capacity decides first: a string without buffer sorts before
  // every buffered one, even an empty text; then characters as unsigned values.
  int compare (const String &that) const {
    if (size () == 0)
      return that.size () > 0 ? -1 : 0;
    if (that.size () == 0)
      return 1;
    return Private::text_order (mString.self (), that.mString.self (), walk_length (that));
  }

  LENGTH hash () const {
    dynamic_assert (mString.size () > 0);
    return BasicProc::mem_hash (mString.self (), length ());
  }

  // A composed text: every piece written in order into one buffer of MAKE_SIZE + 1
  // characters, which is returned as it is. Pieces: strings, literal views,
  // signed 64-bit integers and functions that write into the writer.
  template <class... ARGS>
  static String make (const ARGS &...pieces);

 private:
  void reserve (const LENGTH &len) {
    if (len < 1)
      return;
    // A length at the very top of the range cannot take its NUL; the buffer refuses -1.
    LENGTH r1x = -1;
    if (__builtin_add_overflow (len, LENGTH (1), &r1x))
      r1x = -1;
    mString = Buffer<T, ARGC<-2>> (r1x);
  }

  // In place while the text fits the capacity, else rebuilt to the joint length.
  void append (const T (&src)[], const LENGTH &lb) {
    if (mString.size () > 0) {
      const LENGTH la = length ();
      if (la + lb <= size ()) {
        BasicProc::mem_copy (Private::array_tail (mString.self (), la), src, lb);
        mString.get (la + lb) = T (0);
        return;
      }
    }
    const LENGTH la = length ();
    String ret (la + lb);
    BasicProc::mem_copy (ret.mString.self (), mString.self (), la);
    BasicProc::mem_copy (Private::array_tail (ret.mString.self (), la), src, lb);
    *this = std::move (ret);
  }

  // How far the walk of equal and compare reads: this text with its NUL, cut to
  // that buffer. Where that text ends sooner, its NUL differs from this text
  // inside the range, so the first difference is the walk's stop; both have buffers.
  LENGTH walk_length (const String &that) const { return _MIN_ (length () + 1, that.mString.size ()); }

  static void make_piece (TextWriter<T> &writer, const String &piece) { writer.write (piece); }
  static void make_piece (TextWriter<T> &writer, const Plain<T> &piece) { writer << piece; }
  static void make_piece (TextWriter<T> &writer, const LENGTH &piece) { writer.write (piece); }
  static void make_piece (TextWriter<T> &writer, const Function<void (TextWriter<T> &)> &piece) {
    piece.invoke (writer);
  }

  Buffer<T, ARGC<-2>> mString;
};

}  // namespace Kovo

#include "kovo/stream/text_writer.h"

namespace Kovo {

template <class T>
template <class... ARGS>
inline String<T, ARGC<-2>> String<T, ARGC<-2>>::make (const ARGS &...pieces) {
  String ret (MAKE_SIZE::compile ());
  TextWriter<T> writer (ret.raw ());
  (make_piece (writer, pieces), ...);
  writer.write (Kovo::EOS);
  return ret;
}

}  // namespace Kovo
