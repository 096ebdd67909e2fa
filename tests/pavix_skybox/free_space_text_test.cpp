// The free-space files' lines built in blocks on several workers: the same
// bytes as adding them one by one, and, where the room runs out or a line
// fails, the same failure with the same text written before it.

#include "pavix_skybox/free_space_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/text_lines.h"

namespace {

using Kovo::LENGTH;
using Pavix::FreeSpaceText::make_writer;
using Pavix::FreeSpaceText::write_lines;

// Item i adds i % 3 lines of numbers of several lengths, and fails where it is `failing`.
struct Items {
  LENGTH mFailing = -1;

  template <class LINES>
  void operator() (LINES &lines, const LENGTH &i) const {
    dynamic_assert (i != mFailing);
    for (LENGTH k = 0; k < i % 3; k++) {
      lines.add ([&] (auto &line) {
        line.put ('l');
        line.put (' ');
        line.write (__int64 (i * 7919 % 100003 - k));
        line.put (' ');
        line.write (double (i) / 7.0 + double (k));
        line.put (' ');
        line.write (float (i) * 0.001f);
        line.write (Kovo::GAP);
      });
    }
  }
};

// What a writer of `room` bytes holds after the items, one line at a time,
// and the failure's text ("" where none).
struct Outcome {
  std::string mText;
  std::string mFailure;
};

template <class WRITE>
Outcome outcome_of (const LENGTH &room, WRITE &&write) {
  Kovo::TextWriter<unsigned char> writer = make_writer (room);
  Outcome ret;
  try {
    write (writer);
  } catch (const Kovo::Exception &e) {
    ret.mFailure = e.what ();
  }
  ret.mText = kovo_test::writer_text (writer);
  return ret;
}

Outcome one_by_one (const LENGTH &room, const LENGTH &count, const Items &items) {
  return outcome_of (room, [&] (Kovo::TextWriter<unsigned char> &writer) {
    Pavix::FreeSpaceText::WriterLines lines (writer);
    for (LENGTH i = 0; i < count; i++)
      items (lines, i);
  });
}

Outcome in_blocks (const LENGTH &room, const LENGTH &count, const Items &items, const __int64 &threads,
                   const LENGTH &block_items) {
  return outcome_of (room, [&] (Kovo::TextWriter<unsigned char> &writer) {
    write_lines (writer, count, threads, items, block_items);
  });
}

void expect_same (const Outcome &expected, const Outcome &got, const std::string &what) {
  EXPECT_EQ (got.mFailure, expected.mFailure) << what;
  EXPECT_EQ (got.mText.size (), expected.mText.size ()) << what;
  EXPECT_TRUE (got.mText == expected.mText) << what;
}

TEST (FreeSpaceTextLines, BlocksOnSeveralWorkersGiveTheBytesOfOneLineAtATime) {
  // Small blocks for the small counts: every block is a wave of workers.
  const LENGTH counts[] = {0, 1, 5, 6, 7, 64, 1000, 20011};
  for (const LENGTH count : counts) {
    const Outcome expected = one_by_one (LENGTH (1) << 22, count, Items ());
    ASSERT_EQ (expected.mFailure, "");
    for (const __int64 threads : {1, 2, 3, 8})
      for (const LENGTH block : count > 1000 ? std::vector<LENGTH> {64, 4096} : std::vector<LENGTH> {1, 5, 64})
        expect_same (expected, in_blocks (LENGTH (1) << 22, count, Items (), threads, block),
                     "count " + std::to_string (count) + " threads " + std::to_string (threads) + " block " +
                         std::to_string (block));
  }
}

// Rooms that run out inside a block, at its edge and one byte either side
// of the whole text, and a line that fails in the middle: the writer ends
// with the text written before the failure, and the failure's text.
TEST (FreeSpaceTextLines, RoomThatRunsOutAndLinesThatFailEndAsOneLineAtATime) {
  constexpr LENGTH COUNT = 3001;
  const std::string whole = one_by_one (LENGTH (1) << 22, COUNT, Items ()).mText;
  const LENGTH size = LENGTH (whole.size ());
  const LENGTH rooms[] = {1, 2, 100, size / 3, size / 2 + 17, size - 1, size, size + 1, size + 2};
  for (const LENGTH room : rooms) {
    const Outcome expected = one_by_one (room, COUNT, Items ());
    for (const __int64 threads : {2, 8})
      expect_same (expected, in_blocks (room, COUNT, Items (), threads, 64),
                   "room " + std::to_string (room) + " threads " + std::to_string (threads));
  }
  for (const LENGTH failing : {LENGTH (0), LENGTH (63), LENGTH (64), LENGTH (1500), COUNT - 1}) {
    const Items items {failing};
    const Outcome expected = one_by_one (LENGTH (1) << 22, COUNT, items);
    EXPECT_EQ (kovo_test::condition_of (expected.mFailure.c_str ()), "i != mFailing");
    for (const __int64 threads : {2, 8})
      expect_same (expected, in_blocks (LENGTH (1) << 22, COUNT, items, threads, 64),
                   "failing " + std::to_string (failing) + " threads " + std::to_string (threads));
  }
}

}  // namespace
