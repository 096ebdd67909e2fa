// The cursor that the byte and text streams share: moving a stream over other bytes into
// another takes its pack, view and position, and moving a stream into itself changes nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kovo/stream/byte_reader.h"
#include "kovo/stream/byte_writer.h"
#include "kovo/stream/text_reader.h"
#include "tests/support/failure.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::LENGTH;

using Bytes = std::vector<unsigned char>;
using U8Reader = Kovo::TextReader<unsigned char>;
using ByteReader = Kovo::ByteReader<unsigned char>;
using ByteWriter = Kovo::ByteWriter<unsigned char>;

// The view refers to the vector's own storage, so the vector must outlive it and must not
// reallocate meanwhile.
Buffer<unsigned char, ARGC<-4>> view_of (const Bytes &bytes) {
  return Buffer<unsigned char, ARGC<-4>> (ARGVP0, reinterpret_cast<const unsigned char (*)[]> (bytes.data ()),
                                          LENGTH (bytes.size ()));
}

// What a writer puts in this room lands in the vector itself, which is how the tests below inspect
// the result.
Buffer<unsigned char, ARGC<-5>> room_of (Bytes &bytes) {
  return Buffer<unsigned char, ARGC<-5>> (ARGVP0, reinterpret_cast<unsigned char (*)[]> (bytes.data ()),
                                          LENGTH (bytes.size ()));
}

// The space is declared on the source alone, so finding it on the target shows that the attributes
// move along with the position. One byte was read before the move, and the next read gives 'y'.
TEST (StreamCursor, AMovedTextReaderReadsOnInTheOtherText) {
  kovo_test::HeapBalance balance;
  const Bytes first {'a', 'b'};
  const Bytes second {'x', 'y', 'z'};
  U8Reader r (view_of (first));
  U8Reader other (view_of (second));
  other.attribute ().modify_space ((unsigned char) (' '), 0);
  unsigned char c = 0;
  other.read (c);
  r = std::move (other);
  EXPECT_EQ (r.position (), 1);
  EXPECT_EQ (r.length (), 3);
  EXPECT_TRUE (r.varify_space ((unsigned char) (' ')));
  r.read (c);
  EXPECT_EQ (c, 'y');
}

// The gap takes two bytes, and the four left, 0 0 0 7, read as 7 with the highest byte first. A
// position lost in the move would give 0 instead.
TEST (StreamCursor, AMovedByteReaderReadsOnInTheOtherBytes) {
  const Bytes first {1, 2};
  const Bytes second {0, 0, 0, 0, 0, 7};
  ByteReader r (view_of (first));
  ByteReader other (view_of (second));
  other.read (Kovo::GAP);
  r = std::move (other);
  EXPECT_EQ (r.position (), 2);
  EXPECT_EQ (r.length (), 6);
  std::int32_t value = 0;
  r.read (value);
  EXPECT_EQ (value, 7);
}

// The move brings length 1 along, so 2 and 3 land behind the 1 and fill the three places. The
// fourth write fails before storing, and the target's former bytes stay 0xAA.
TEST (StreamCursor, AMovedByteWriterWritesOnInTheOtherBytes) {
  Bytes first (2, 0xAA);
  Bytes second (3, 0xAA);
  ByteWriter w (room_of (first));
  ByteWriter other (room_of (second));
  other.write ((unsigned char) (1));
  w = std::move (other);
  EXPECT_EQ (w.size (), 3);
  EXPECT_EQ (w.length (), 1);
  w.write ((unsigned char) (2));
  w.write ((unsigned char) (3));
  EXPECT_FAILS ("mWrite < mStream.size ()", w.write ((unsigned char) (4)));
  EXPECT_EQ (first, (Bytes {0xAA, 0xAA}));
  EXPECT_EQ (second, (Bytes {1, 2, 3}));
}

// The reference makes both sides of the assignment one object. An assignment that cleared its
// target before taking from the source would lose the position, and the next read would not give
// 'b'.
TEST (StreamCursor, MovingAStreamIntoItselfChangesNothing) {
  kovo_test::HeapBalance balance;
  const Bytes text {'a', 'b'};
  U8Reader r (view_of (text));
  unsigned char c = 0;
  r.read (c);
  U8Reader &same = r;
  r = std::move (same);
  EXPECT_EQ (r.position (), 1);
  r.read (c);
  EXPECT_EQ (c, 'b');

  Bytes room (2, 0xAA);
  // The writer must keep its length of 1 too, or the second write would not land in the second
  // place.
  ByteWriter w (room_of (room));
  w.write ((unsigned char) (1));
  ByteWriter &same_writer = w;
  w = std::move (same_writer);
  w.write ((unsigned char) (2));
  EXPECT_EQ (room, (Bytes {1, 2}));
}

}  // namespace
