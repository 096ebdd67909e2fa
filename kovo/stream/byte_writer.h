#pragma once
// ByteWriter<unsigned char>: fills a caller's byte view in order with single
// bytes, literal tags, big-endian integers and gaps (two zero bytes). Every
// byte checks for room first; the view is never grown.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kovo/basic/buffer.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"

namespace Kovo {

template <class T>
class ByteWriter {
  static_assert (sizeof (T) == 1 && std::is_unsigned_v<T>, "a byte writer writes unsigned bytes");

 public:
  // Shared by copies; the one word it holds is read by nothing.
  struct HEAP_PACK {
    __int64 mReserve = 0;
  };

  explicit ByteWriter (Buffer<T, ARGC<-5>> &&stream)
      : mHeap (SharedRef<HEAP_PACK>::make ()), mStream (std::move (stream)), mRead (0), mWrite (0) {}

  ByteWriter (const ByteWriter &that)
      : mHeap (that.mHeap),
        mStream (ARGVP0, &that.mStream.self (), that.mStream.size ()),
        mRead (that.mRead),
        mWrite (that.mWrite) {}

  ByteWriter &operator= (ByteWriter &&that) noexcept {
    if (&that == this)
      return *this;
    mHeap = std::move (that.mHeap);
    mStream = std::move (that.mStream);
    mRead = that.mRead;
    mWrite = that.mWrite;
    return *this;
  }

  LENGTH size () const { return mStream.size (); }
  // The bytes written so far.
  LENGTH length () const { return mWrite - mRead; }

  void write (const T &item) {
    dynamic_assert (mWrite < mStream.size ());
    mStream.get (mWrite) = item;
    mWrite++;
  }

  void write (const Plain<T> &item) {
    for (LENGTH i = 0; i < item.size (); i++)
      write (item.self ()[i]);
  }

  // Most significant byte first; a write that runs out of room keeps the bytes before.
  void write (const std::int32_t &item) {
    const std::uint32_t r1x = std::uint32_t (item);
    for (LENGTH i = 0; i < 4; i++)
      write (T (r1x >> (8 * (3 - i))));
  }

  void write (const __int64 &item) {
    const std::uint64_t r1x = std::uint64_t (item);
    for (LENGTH i = 0; i < 8; i++)
      write (T (r1x >> (8 * (7 - i))));
  }

  // Written on a copy: a gap that does not fit moves nothing.
  void write (void (&)(const ARGV<ARGVP<ARGC<3>>> &)) {
    ByteWriter r1x (*this);
    r1x.write (T (0));
    r1x.write (T (0));
    *this = std::move (r1x);
  }

 private:
  SharedRef<HEAP_PACK> mHeap;
  Buffer<T, ARGC<-5>> mStream;
  LENGTH mRead;
  LENGTH mWrite;
};

}  // namespace Kovo
