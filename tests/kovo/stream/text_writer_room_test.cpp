// TextWriter::append_room: a stretch of the room counted as written at once
// and filled afterwards, as the free-space writers' workers fill theirs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kovo/basic/shared_ref.h"
#include "kovo/stream/text_writer.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Kovo::TextWriter;

TEST (TextWriterRoom, StretchIsCountedAsWrittenAndFilledAfterwards) {
  TextWriter<char> w (Kovo::SharedRef<Kovo::Buffer<char, Kovo::ARGC<-1>>>::make (LENGTH (6)));
  w << "a";
  EXPECT_EQ (w.append_room (0), nullptr);
  char *const stretch = w.append_room (3);
  ASSERT_NE (stretch, nullptr);
  EXPECT_EQ (w.length (), 4);
  w << "e";
  std::memcpy (stretch, "bcd", 3);
  const auto raw = w.raw ();
  EXPECT_EQ (std::string (&raw.self ()[0], std::size_t (raw.size ())), "abcde");
  EXPECT_EQ (stretch, &raw.self ()[1]);
  // A stretch that does not fit leaves the writer where it was.
  EXPECT_FAILS ("len >= 0 && len <= mStream.size () - mWrite", w.append_room (2));
  EXPECT_FAILS ("len >= 0 && len <= mStream.size () - mWrite", w.append_room (-1));
  EXPECT_EQ (w.length (), 5);
  EXPECT_EQ (w.append_room (1), &raw.self ()[5]);
  EXPECT_EQ (w.length (), 6);
  // Escaped characters have no fixed width: an escaping writer gives no stretch.
  w.reset ();
  w.attribute ().mEscapeFlag = true;
  EXPECT_FAILS ("!attribute ().mEscapeFlag", w.append_room (1));
  EXPECT_EQ (w.length (), 0);
}

}  // namespace
