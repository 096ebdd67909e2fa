// Byte readers and writers: big-endian integers, reads past the end, literals, gaps and headers.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kovo/stream/byte_reader.h"
#include "kovo/stream/byte_writer.h"
#include "tests/support/failure.h"

namespace {

using Kovo::ARGC;
using Kovo::ARGVP0;
using Kovo::Buffer;
using Kovo::ByteReader;
using Kovo::ByteWriter;
using Kovo::LENGTH;
using Kovo::Plain;

using Bytes = std::vector<unsigned char>;

// The vector goes in as a pointer to an array of unknown bound, so the length passed beside it is
// the one end the reader can know.
ByteReader<unsigned char> reader_over (const Bytes &bytes) {
  const unsigned char (*const array)[] = reinterpret_cast<const unsigned char (*)[]> (bytes.data ());
  return ByteReader<unsigned char> (Buffer<unsigned char, ARGC<-4>> (ARGVP0, array, LENGTH (bytes.size ())));
}

// Writes land in the vector's own storage, which is how the tests can compare the vector
// afterwards. It must already have its full size, because the writer cannot grow it.
ByteWriter<unsigned char> writer_over (Bytes &bytes) {
  unsigned char (*const array)[] = reinterpret_cast<unsigned char (*)[]> (bytes.data ());
  return ByteWriter<unsigned char> (Buffer<unsigned char, ARGC<-5>> (ARGVP0, array, LENGTH (bytes.size ())));
}

// The array holds twelve characters and a terminator. The header test reserves twelve bytes for
// it, so the terminator is not part of what is written or matched.
constexpr unsigned char HEADER_TAG[] = "DatabaseLite";

TEST (ByteReader, IntegersAreBigEndian) {
  const Bytes bytes {0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x20, 0xFF, 0xFF, 0xFF, 0xFE};
  auto r = reader_over (bytes);
  std::int32_t a = 0;
  __int64 b = 0;
  std::int32_t c = 0;
  r.read (a);
  r.read (b);
  r.read (c);
  EXPECT_EQ (a, 16909060);
  EXPECT_EQ (b, 32);
  EXPECT_EQ (c, -2);
  EXPECT_EQ (r.position (), 16);
}

TEST (ByteReader, PastTheEndYieldsZerosAndStays) {
  const Bytes bytes {0x12, 0x34};
  auto r = reader_over (bytes);
  std::int32_t a = 7;
  r.read (a);
  // The two bytes present fill the high half and the missing ones count as zero, so 12 34 becomes
  // 0x12340000. The old value 7 leaves no trace.
  EXPECT_EQ (a, 0x12340000);
  EXPECT_EQ (r.position (), 2);
  r.read (a);
  EXPECT_EQ (a, 0);
  // A gap is two zero bytes, so the zeros supplied past the end satisfy it.
  r.read (Kovo::GAP);
  EXPECT_EQ (r.position (), 2);
  static constexpr unsigned char zeros[] = {0, 0, 0};
  r.read (Plain<unsigned char> (zeros));
  static constexpr unsigned char x[] = "x";
  // Past the end a literal is compared with zeros: the zero array above passes and 'x' fails.
  EXPECT_FAILS ("rax == data[i]", r.read (Plain<unsigned char> (x)));
}

TEST (ByteReader, LiteralMismatchStopsAfterTheByte) {
  const Bytes bytes {'D', 'a', 'X', 'a'};
  auto r = reader_over (bytes);
  EXPECT_FAILS ("rax == data[i]", r.read (Plain<unsigned char> (HEADER_TAG)));
  // 'D' and 'a' match, then 'X' is taken before it is compared with 't', so the position is 3 and
  // not 2.
  EXPECT_EQ (r.position (), 3);
}

TEST (ByteReader, BrokenGapDoesNotMove) {
  const Bytes bytes {0, 0, 0, 5, 9, 0};
  auto r = reader_over (bytes);
  r.read (Kovo::GAP);
  EXPECT_EQ (r.position (), 2);
  // The next two bytes are 0 and 5. Unlike a failed literal, a failed gap leaves the position
  // alone, so the integer below starts at the same 0 and reads 00 05 09 00.
  EXPECT_FAILS ("rbx == r1x.varify_space_item ()", r.read (Kovo::GAP));
  EXPECT_EQ (r.position (), 2);
  std::int32_t a = 0;
  r.read (a);
  EXPECT_EQ (a, 0x00050900);
}

TEST (ByteReader, CopiesReadOnTheirOwn) {
  const Bytes bytes {1, 2, 3, 4};
  auto r = reader_over (bytes);
  // The copy shares the bytes but has a position of its own, which allows reading ahead without
  // disturbing the original.
  auto c = r;
  std::int32_t a = 0;
  c.read (a);
  EXPECT_EQ (c.position (), 4);
  EXPECT_EQ (r.position (), 0);
}

TEST (ByteWriter, IntegersAreBigEndian) {
  Bytes bytes (12, 0xAA);
  auto w = writer_over (bytes);
  w.write (std::int32_t (16909060));
  w.write (__int64 (-2));
  EXPECT_EQ (bytes, (Bytes {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ (w.length (), 12);
  EXPECT_FAILS ("mWrite < mStream.size ()", w.write ((unsigned char) (1)));
}

TEST (ByteWriter, FullViewStopsAtTheByteThatDoesNotFit) {
  Bytes bytes (3, 0xAA);
  auto w = writer_over (bytes);
  w.write ((unsigned char) (7));
  EXPECT_FAILS ("mWrite < mStream.size ()", w.write (std::int32_t (0x01020304)));
  // A failed integer write is not undone: 1 and 2 were stored behind the 7 before the third byte
  // found no room.
  EXPECT_EQ (bytes, (Bytes {7, 1, 2}));
  EXPECT_EQ (w.length (), 3);
}

TEST (ByteWriter, GapWithoutRoomMovesNothing) {
  Bytes bytes (3, 0xAA);
  auto w = writer_over (bytes);
  w.write (Kovo::GAP);
  EXPECT_EQ (w.length (), 2);
  EXPECT_FAILS ("mWrite < mStream.size ()", w.write (Kovo::GAP));
  EXPECT_EQ (w.length (), 2);
  // The copy wrote its first zero into the shared bytes before it ran out.
  EXPECT_EQ (bytes, (Bytes {0, 0, 0}));
  // The length stayed at 2, so this byte replaces the zero that the failed gap left at index 2.
  w.write ((unsigned char) (9));
  EXPECT_EQ (bytes, (Bytes {0, 0, 9}));
}

// The record store's header: written, then checked field by field.
TEST (ByteStreams, HeaderRoundTrip) {
  kovo_test::HeapBalance balance;
  // The sum follows the order of the fields and comes to 86 bytes. The 0xAA fill matters because a
  // byte the writer skipped would otherwise pass for a zero.
  Bytes bytes (2 + 2 + 12 + 2 + 4 + 6 * (2 + 8) + 2 + 2, 0xAA);
  {
    auto w = writer_over (bytes);
    w.write (Kovo::GAP);
    w.write (Kovo::GAP);
    w.write (Plain<unsigned char> (HEADER_TAG));
    w.write (Kovo::GAP);
    w.write (std::int32_t (3));
    for (__int64 i = 0; i < 6; i++) {
      w.write (Kovo::GAP);
      // The first value is -5 and the later ones need more than 32 bits, so both the sign and the
      // high bytes are exercised.
      w.write (__int64 (1000000000000 * i - 5));
    }
    w.write (Kovo::GAP);
    w.write (Kovo::GAP);
    EXPECT_EQ (w.length (), LENGTH (bytes.size ()));
  }
  auto r = reader_over (bytes);
  r.read (Kovo::GAP);
  r.read (Kovo::GAP);
  r.read (Plain<unsigned char> (HEADER_TAG));
  r.read (Kovo::GAP);
  std::int32_t a = 0;
  r.read (a);
  EXPECT_EQ (a, 3);
  for (__int64 i = 0; i < 6; i++) {
    __int64 b = 0;
    r.read (Kovo::GAP);
    r.read (b);
    EXPECT_EQ (b, 1000000000000 * i - 5);
  }
  r.read (Kovo::GAP);
  r.read (Kovo::GAP);
  // Reads past the end give zeros and accept gaps, so the closing gaps alone would not reveal a
  // short read. The position does.
  EXPECT_EQ (r.position (), LENGTH (bytes.size ()));
}

TEST (ByteReader, EmptyViewReadsZeros) {
  auto r = ByteReader<unsigned char> (Buffer<unsigned char, ARGC<-4>> ());
  __int64 b = 5;
  r.read (b);
  EXPECT_EQ (b, 0);
  r.read (Kovo::GAP);
}

}  // namespace
