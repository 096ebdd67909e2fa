// Buffer: the heap and fixed kinds, value-initialised elements, deep copies, views and failed copies that roll back.

#include "tests/support/failure.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "kovo/basic/buffer.h"

namespace {

using Kovo::ARGC;
using Kovo::Buffer;
using Kovo::LENGTH;
using Kovo::UNSET_ELEMENTS;

// Records constructions, copies and destructions; a copy can be made to fail.
struct Tracked {
  // Static, so the records outlive the elements and carry over between tests; each test that uses
  // them starts and ends with reset ().
  static inline std::vector<int> sDestroyed;
  static inline int sCopies = 0;
  // Zero-based number of the copy that fails. The count starts at 0 and only rises, so -1 matches
  // no copy.
  static inline int sFailAtCopy = -1;

  int mId = 0;
  Tracked () = default;
  explicit Tracked (int id) : mId (id) {}
  Tracked (const Tracked &that) : mId (that.mId) {
    // The old count is compared, so a value of 2 lets two copies finish and fails the third. An
    // element whose constructor fails is never destroyed, so its id does not reach sDestroyed.
    dynamic_assert (sCopies++ != sFailAtCopy);
  }
  // Assignment is neither counted nor able to fail; only copy construction is.
  Tracked &operator= (const Tracked &that) {
    mId = that.mId;
    return *this;
  }
  ~Tracked () { sDestroyed.push_back (mId); }
  static void reset () {
    sDestroyed.clear ();
    sCopies = 0;
    sFailAtCopy = -1;
  }
};

// Length 0 is valid for both heap kinds but leaves no valid index, so even get (0) fails. A
// negative length is refused.
TEST (Buffer, HeapKindsOfLengthZeroOwnNothing) {
  Buffer<__int64, ARGC<-1>> fixed (0);
  Buffer<__int64, ARGC<-2>> growable (0);
  EXPECT_EQ (fixed.size (), 0);
  EXPECT_EQ (growable.size (), 0);
  EXPECT_FAILS ("index >= 0 && index < size ()", growable.get (0));
  EXPECT_FAILS ("len > 0", Buffer<__int64, ARGC<-1>> (-1));
  EXPECT_FAILS ("len > 0", Buffer<__int64, ARGC<-2>> (-1));
}

// The elements are read without being written first: integers must be zero and strings empty.
TEST (Buffer, ElementsAreValueInitialised) {
  Buffer<__int64, ARGC<-2>> buffer (3);
  EXPECT_EQ (buffer.size (), 3);
  for (LENGTH i = 0; i < 3; i++)
    EXPECT_EQ (buffer[i], 0);
  Buffer<std::string, ARGC<-1>> strings (2);
  EXPECT_TRUE (strings[1].empty ());
}

TEST (Buffer, CopiesAreDeepAndEmptyCopiesTakeNoBlock) {
  Buffer<std::string, ARGC<-2>> empty;
  {
    // While the fault is in force, a copy that asked for a heap block would fail. The inner scope
    // ends it before source takes its own block.
    kovo_test::HeapFault fault (1);
    Buffer<std::string, ARGC<-2>> copy (empty);
    EXPECT_EQ (copy.size (), 0);
  }
  Buffer<std::string, ARGC<-2>> source (3);
  source[0] = "a";
  source[2] = "c";
  Buffer<std::string, ARGC<-2>> copy (source);
  // Writing to the copy must not show in source, which proves that the elements are not shared.
  copy[0] = "changed";
  EXPECT_EQ (source[0], "a");
  EXPECT_EQ (copy[2], "c");
}

TEST (Buffer, MoveLeavesSourceEmptyAndSelfAssignmentKeepsAll) {
  Buffer<__int64, ARGC<-2>> source (2);
  source[1] = 7;
  Buffer<__int64, ARGC<-2>> target (std::move (source));
  EXPECT_EQ (source.size (), 0);
  EXPECT_FAILS ("index >= 0 && index < size ()", source.get (0));
  EXPECT_EQ (target[1], 7);
  // Self-assignment, by move and then by copy, must keep the elements. An assignment that released
  // the target first would lose the 7.
  auto &alias = target;
  target = std::move (alias);
  EXPECT_EQ (target[1], 7);
  const auto &same = target;
  target = same;
  EXPECT_EQ (target[1], 7);
}

// For this kind the length argument is only checked against the range 0 to 4. The size stays 4
// even when 2 is passed, so index 3 is valid and index 4 is the first refused.
TEST (Buffer, FixedKindChecksItsLength) {
  for (LENGTH len = 0; len <= 4; len++)
    EXPECT_NO_THROW ((Buffer<__int64, ARGC<4>> (len)));
  EXPECT_FAILS ("len >= 0 && len <= SIZE::compile ()", Buffer<__int64, ARGC<4>> (5));
  EXPECT_FAILS ("len >= 0 && len <= SIZE::compile ()", Buffer<__int64, ARGC<4>> (-1));
  Buffer<__int64, ARGC<4>> buffer (2);
  EXPECT_EQ (buffer.size (), 4);
  EXPECT_FAILS ("index >= 0 && index < size ()", buffer.get (4));
}

// The two other kinds refuse to expand at all. The growable kind returns a new buffer of
// value-initialised elements and carries nothing over: bigger[0] is 0 while buffer[0] is still 5.
// A caller that grows a buffer must move the elements itself.
TEST (Buffer, ExpandGivesAFreshBufferOnlyOnTheGrowableKind) {
  EXPECT_FAILS ("false", Buffer<__int64, ARGC<4>> ().expand (8));
  EXPECT_FAILS ("false", Buffer<__int64, ARGC<-1>> (2).expand (8));
  Buffer<__int64, ARGC<-2>> buffer (2);
  buffer[0] = 5;
  auto bigger = buffer.expand (5);
  EXPECT_EQ (bigger.size (), 5);
  EXPECT_EQ (bigger[0], 0);
  EXPECT_EQ (buffer.size (), 2);
  EXPECT_EQ (buffer[0], 5);
}

TEST (Buffer, Views) {
  __int64 storage[3] = {1, 2, 3};
  // The views take a pointer to an array of unknown bound plus a length. They work on storage
  // itself, so storage has to outlive them.
  __int64 (*const pointer)[] = reinterpret_cast<__int64 (*)[]> (storage);
  Buffer<__int64, ARGC<-5>> empty (Kovo::ARGVP0, pointer, 0);
  EXPECT_EQ (empty.size (), 0);
  EXPECT_FAILS ("size_ > 0", Buffer<__int64, ARGC<-5>> (Kovo::ARGVP0, pointer, -1));
  Buffer<__int64, ARGC<-5>> writable (Kovo::ARGVP0, pointer, 3);
  writable.get (1) = 20;
  EXPECT_EQ (storage[1], 20);
  // The read-only view covers the same storage, so it sees the 20 written through the writable
  // one, and its get () yields a const reference even on a non-const view.
  const __int64 (*const readable_pointer)[] = pointer;
  Buffer<__int64, ARGC<-4>> readable (Kovo::ARGVP0, readable_pointer, 3);
  static_assert (std::is_same_v<decltype (readable.get (0)), const __int64 &>);
  EXPECT_EQ (readable.get (1), 20);
  // Moving a view hands over its pointer and length, and the source is left with size 0.
  Buffer<__int64, ARGC<-4>> moved (std::move (readable));
  EXPECT_EQ (readable.size (), 0);
  EXPECT_EQ (moved.get (2), 3);
}

// The source ids are 1 to 5. Copies 0 and 1 finish, copy 2 fails, and the finished ones are
// destroyed last to first, giving {2, 1}.
TEST (Buffer, FailedCopyDestroysFinishedCopiesInReverse) {
  Tracked::reset ();
  {
    Buffer<Tracked, ARGC<-2>> source (5);
    for (LENGTH i = 0; i < 5; i++)
      source[i].mId = int (i + 1);
    Buffer<Tracked, ARGC<-2>> target (1);
    target[0].mId = 9;
    // Clears the log so that it holds only what the failing copy destroys.
    Tracked::sDestroyed.clear ();
    Tracked::sFailAtCopy = 2;
    EXPECT_FAILS ("sCopies++ != sFailAtCopy", Buffer<Tracked, ARGC<-2>> copy (source));
    EXPECT_EQ (Tracked::sDestroyed, (std::vector<int> {2, 1}));
    // A failing copy assignment releases the old contents first and leaves the target empty.
    Tracked::sDestroyed.clear ();
    // The count stands at 3 after the failed copy, past the failing number 2. Without this reset
    // the assignment below would succeed.
    Tracked::sCopies = 0;
    EXPECT_FAILS ("sCopies++ != sFailAtCopy", target = source);
    EXPECT_EQ (Tracked::sDestroyed, (std::vector<int> {9, 2, 1}));
    EXPECT_EQ (target.size (), 0);
    // The target is already empty, so from here on only the source's own release is logged when
    // the scope ends.
    Tracked::sDestroyed.clear ();
  }
  // Release runs in ascending index order.
  EXPECT_EQ (Tracked::sDestroyed, (std::vector<int> {1, 2, 3, 4, 5}));
  // Clears the failing copy number too, which would otherwise stay in force for later tests.
  Tracked::reset ();
}

// The owner and the elements share one block: a refused block builds nothing.
TEST (Buffer, FailedBlockAllocationBuildsNothing) {
  Tracked::reset ();
  const LENGTH before = kovo_test::heap_live_blocks ();
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r2x != nullptr", Buffer<Tracked, ARGC<-2>> (3));
  }
  EXPECT_TRUE (Tracked::sDestroyed.empty ());
  EXPECT_EQ (kovo_test::heap_live_blocks (), before);
  {
    const Buffer<Tracked, ARGC<-2>> buffer (3);
    // A count of one more block, not two, confirms that the owner and elements are allocated
    // together.
    EXPECT_EQ (kovo_test::heap_live_blocks (), before + 1);
  }
  EXPECT_EQ (Tracked::sDestroyed.size (), 3u);
  Tracked::reset ();
}

// The unset form: the length constructor's block and checks, elements that
// hold what is written into them.
TEST (Buffer, UnsetElementsKeepWhatIsWrittenAndCheckTheirLength) {
  const LENGTH before = kovo_test::heap_live_blocks ();
  {
    Buffer<unsigned char, ARGC<-1>> buffer (UNSET_ELEMENTS, 5);
    EXPECT_EQ (buffer.size (), 5);
    EXPECT_EQ (kovo_test::heap_live_blocks (), before + 1);
    // The elements have no defined value until written, so all five are set before any is read.
    for (LENGTH i = 0; i < 5; i++)
      buffer[i] = (unsigned char) ('a' + i);
    // The bytes have no terminator, so the string is built with an explicit length of 5.
    EXPECT_EQ (std::string (reinterpret_cast<const char *> (&buffer.self ()[0]), 5), "abcde");
    EXPECT_FAILS ("index >= 0 && index < size ()", buffer.get (5));
  }
  EXPECT_EQ (kovo_test::heap_live_blocks (), before);
  // Length 0 takes no block in this form either, and a negative length fails the same check as in
  // the length constructor.
  const Buffer<double, ARGC<-1>> empty (UNSET_ELEMENTS, 0);
  EXPECT_EQ (empty.size (), 0);
  EXPECT_EQ (kovo_test::heap_live_blocks (), before);
  EXPECT_FAILS ("len > 0", Buffer<unsigned char, ARGC<-1>> (UNSET_ELEMENTS, -1));
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r2x != nullptr", Buffer<unsigned char, ARGC<-1>> (UNSET_ELEMENTS, 3));
  }
  EXPECT_EQ (kovo_test::heap_live_blocks (), before);
}

// The resident pages of this process, from /proc/self/statm.
LENGTH resident_pages () {
  // The first two fields of statm are the total program size and the resident size, both counted
  // in pages. If the file can't be opened, the result is 0.
  std::ifstream statm ("/proc/self/statm");
  LENGTH size = 0;
  LENGTH resident = 0;
  statm >> size >> resident;
  return resident;
}

// The unset form does not touch its block: a large one stays out of memory
// until written, where the length constructor's fill brings it all in.
TEST (Buffer, UnsetElementsLeaveTheBlockUntouched) {
  // 64 MiB, large enough for the block to stand out from other changes in the process's memory.
  constexpr LENGTH SIZE = LENGTH (64) << 20;
  const LENGTH page = LENGTH (sysconf (_SC_PAGESIZE));
  {
    const LENGTH before = resident_pages ();
    const Buffer<unsigned char, ARGC<-1>> unset (UNSET_ELEMENTS, SIZE);
    // The limit is 8 MiB, not zero, which leaves room for pages touched elsewhere between the two
    // readings.
    EXPECT_LT ((resident_pages () - before) * page, SIZE / 8);
  }
  {
    // The baseline is read again here, after the first buffer has been released at the end of its
    // scope.
    const LENGTH before = resident_pages ();
    const Buffer<unsigned char, ARGC<-1>> filled (SIZE);
    // Value-initialising writes to the block's pages, so at least 32 MiB of the 64 must have
    // become resident.
    EXPECT_GE ((resident_pages () - before) * page, SIZE / 2);
  }
}

}  // namespace
