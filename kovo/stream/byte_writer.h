#pragma once
// ByteWriter<unsigned char>: fills a caller's byte view in order with single
// bytes, literal tags, big-endian integers and gaps (two zero bytes). Every
// byte checks for room first; the view is never grown.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kovo/basic/buffer.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/stream_cursor.h"

namespace Kovo {

namespace Private {

// Shared by copies; the one word it holds is read by nothing.
struct ByteWriterPack {
  __int64 mReserve = 0;
};

}  // namespace Private

template <class T>
class ByteWriter : private StreamCursor<Private::ByteWriterPack, Buffer<T, ARGC<-5>>> {
  static_assert (sizeof (T) == 1 && std::is_unsigned_v<T>, "a byte writer writes unsigned bytes");

  using CURSOR = StreamCursor<Private::ByteWriterPack, Buffer<T, ARGC<-5>>>;
  using CURSOR::mRead;
  using CURSOR::mStream;
  using CURSOR::mWrite;

 public:
  using HEAP_PACK = Private::ByteWriterPack;

  explicit ByteWriter (Buffer<T, ARGC<-5>> &&stream) : CURSOR (std::move (stream), CURSOR::VIEW_START::EMPTY) {}

  // A copy writes on by itself, into the same bytes; moving it back commits
  // where it got to.
  ByteWriter (const ByteWriter &) = default;
  ByteWriter &operator= (ByteWriter &&) noexcept = default;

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
};

}  // namespace Kovo
