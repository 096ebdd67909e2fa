#pragma once
// ByteReader<unsigned char>: reads binary data in order from a read-only byte
// view: literal tags, big-endian integers and gaps (two zero bytes). Reading
// past the end is not a failure by itself: it yields zero bytes and stays put.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"

namespace Kovo {

template <class T>
class ByteReader {
  static_assert (sizeof (T) == 1 && std::is_unsigned_v<T>, "a byte reader reads unsigned bytes");

 public:
  // Shared by copies; a byte reader has no attributes, so the pack is empty.
  struct HEAP_PACK {};

  explicit ByteReader (Buffer<T, ARGC<-4>> &&stream)
      : mHeap (SharedRef<HEAP_PACK>::make ()), mStream (std::move (stream)), mRead (0), mWrite (mStream.size ()) {}

  ByteReader (const ByteReader &that)
      : mHeap (that.mHeap),
        mStream (ARGVP0, &that.mStream.self (), that.mStream.size ()),
        mRead (that.mRead),
        mWrite (that.mWrite) {}

  // How a look-ahead copy commits: it takes the other's pack, view and positions.
  ByteReader &operator= (ByteReader &&that) noexcept {
    if (&that == this)
      return *this;
    mHeap = std::move (that.mHeap);
    mStream = std::move (that.mStream);
    mRead = that.mRead;
    mWrite = that.mWrite;
    return *this;
  }

  // The value of each byte of a gap.
  T varify_space_item () const { return T (0); }

  // The index of the next byte and the end of the readable bytes.
  LENGTH position () const { return mRead; }
  LENGTH length () const { return mWrite; }

  // Each byte must equal the literal's; a mismatch leaves the reader after it.
  void read (const Plain<T> &item) {
    const T *const data = item.self ();
    for (LENGTH i = 0; i < item.size (); i++) {
      const T rax = take_byte ();
      dynamic_assert (rax == data[i]);
    }
  }

  // Most significant byte first.
  void read (std::int32_t &item) {
    std::uint32_t r1x = 0;
    for (LENGTH i = 0; i < 4; i++)
      r1x = (r1x << 8) | std::uint32_t (take_byte ());
    item = std::int32_t (r1x);
  }

  void read (__int64 &item) {
    std::uint64_t r1x = 0;
    for (LENGTH i = 0; i < 8; i++)
      r1x = (r1x << 8) | std::uint64_t (take_byte ());
    item = __int64 (r1x);
  }

  // Both bytes are checked on a copy, so a broken gap leaves the reader where it was.
  void read (void (&)(const ARGV<ARGVP<ARGC<3>>> &)) {
    ByteReader r1x (*this);
    for (LENGTH i = 0; i < 2; i++) {
      const T rbx = r1x.take_byte ();
      dynamic_assert (rbx == r1x.varify_space_item ());
    }
    *this = std::move (r1x);
  }

 private:
  T take_byte () {
    if (mRead >= mWrite)
      return T (0);
    const T ret = mStream.get (mRead);
    mRead++;
    return ret;
  }

  SharedRef<HEAP_PACK> mHeap;
  Buffer<T, ARGC<-4>> mStream;
  LENGTH mRead;
  LENGTH mWrite;
};

}  // namespace Kovo
