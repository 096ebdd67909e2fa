#pragma once
// ByteReader<unsigned char>: reads binary data in order from a read-only byte
// view: literal tags, big-endian integers and gaps (two zero bytes). Reading
// past the end is not a failure by itself: it yields zero bytes and stays put.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kovo/basic/buffer.h"
#include "kovo/core/exception.h"
#include "kovo/stream/manipulators.h"
#include "kovo/stream/stream_cursor.h"

namespace Kovo {

namespace Private {

// Shared by copies; a byte reader has no attributes, so the pack is empty.
struct ByteReaderPack {};

}  // namespace Private

template <class T>
class ByteReader : private StreamCursor<Private::ByteReaderPack, Buffer<T, ARGC<-4>>> {
  static_assert (sizeof (T) == 1 && std::is_unsigned_v<T>, "a byte reader reads unsigned bytes");

  using CURSOR = StreamCursor<Private::ByteReaderPack, Buffer<T, ARGC<-4>>>;
  using CURSOR::mRead;
  using CURSOR::mStream;
  using CURSOR::mWrite;

 public:
  using HEAP_PACK = Private::ByteReaderPack;

  explicit ByteReader (Buffer<T, ARGC<-4>> &&stream) : CURSOR (std::move (stream), CURSOR::VIEW_START::FULL) {}

  // A copy reads on by itself; moving it back commits what it read.
  ByteReader (const ByteReader &) = default;
  ByteReader &operator= (ByteReader &&) noexcept = default;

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
};

}  // namespace Kovo
