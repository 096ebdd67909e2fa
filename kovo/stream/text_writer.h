#pragma once
// TextWriter<T>: appends characters to a fixed room that its caller provides,
// never growing it; every character checks for room first.
//
// The writer's shared attribute pack (HEAP_PACK: the escape flag and table,
// held through a SharedRef in front of mStream) is not part of this form: every
// writer made here writes characters unchanged, as a writer with escaping off does.

#include <cstdint>
#include <utility>

#include "kovo/array/string.h"
#include "kovo/basic/buffer.h"
#include "kovo/core/exception.h"

namespace Kovo {

template <class T>
class TextWriter {
 public:
  // Manipulator: passed itself to write, it ends the text with a NUL.
  static void EOS (const ARGV<ARGVP<ARGC<2>>> &) {}

  // The room is the view's characters; the writer takes the view over.
  explicit TextWriter (Buffer<T, ARGC<-5>> &&stream) : mStream (std::move (stream)), mRead (0), mWrite (0) {}

  LENGTH size () const { return mStream.size (); }
  LENGTH length () const { return mStream.size () > 0 ? mWrite - mRead : 0; }

  void write (const T &item) {
    dynamic_assert (mWrite < mStream.size ());
    mStream.self ()[mWrite] = item;
    mWrite++;
  }

  // The characters before the first NUL; a string without NUL writes nothing and fails.
  template <class SIZE>
  void write (const String<T, SIZE> &item) {
    const LENGTH r1x = item.length ();
    dynamic_assert (r1x >= 0 && r1x < VAR32_MAX);
    for (LENGTH i = 0; i < r1x; i++)
      write (item.get (i));
  }

  // Decimal digits, '-' first for a negative value.
  void write (const __int64 &item) {
    // The magnitude is taken unsigned, so the most negative value has one too.
    std::uint64_t r1x = item < 0 ? std::uint64_t (0) - std::uint64_t (item) : std::uint64_t (item);
    T digits[20];
    LENGTH ix = 0;
    do {
      digits[ix++] = T ('0' + int (r1x % 10));
      r1x /= 10;
    } while (r1x != 0);
    if (item < 0)
      write (T ('-'));
    while (ix > 0)
      write (digits[--ix]);
  }

  void write (void (&)(const ARGV<ARGVP<ARGC<2>>> &)) { write (T (0)); }

  // Every character of the literal.
  TextWriter &operator<< (const Plain<T> &item) {
    for (LENGTH i = 0; i < item.size (); i++)
      write (item.self ()[i]);
    return *this;
  }

 private:
  Buffer<T, ARGC<-5>> mStream;
  LENGTH mRead;
  LENGTH mWrite;
};

}  // namespace Kovo
