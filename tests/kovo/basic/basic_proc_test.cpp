// The basic procedures on element runs: equality, hashing, searching, copying, moving and filling.

#include "tests/support/failure.h"

#include <string>

#include "kovo/basic/basic_proc.h"

namespace {

using Kovo::BasicProc;
using Kovo::LENGTH;

// Views a plain element pointer as a reference to an array of unknown bound, so a run can start in
// the middle of an array, as with as_array (a + 3). The bound is lost, so each call passes its
// length separately.
template <class T>
T (&as_array (T *pointer))[] {
  return *reinterpret_cast<T (*)[]> (pointer);
}

// The arrays are real and only the length is bad, so the expected message ties each failure to the
// length check.
TEST (BasicProc, NegativeLengthFailsBeforeAnyAccess) {
  char a[4] = {};
  unsigned char b[4] = {};
  EXPECT_FAILS ("len >= 0", BasicProc::mem_equal (as_array (a), as_array (a), -1));
  EXPECT_FAILS ("len >= 0", BasicProc::mem_hash (as_array (b), -1));
  EXPECT_FAILS ("len >= 0", BasicProc::mem_chr (as_array (a), -1, 'x'));
  EXPECT_FAILS ("len >= 0", BasicProc::mem_rchr (as_array (a), -1, 'x'));
  EXPECT_FAILS ("len >= 0", BasicProc::mem_copy (as_array (a), as_array (a), -1));
  EXPECT_FAILS ("len >= 0", BasicProc::mem_move (as_array (a), as_array (a), -1));
  EXPECT_FAILS ("len >= 0", BasicProc::mem_fill (as_array (a), -1, 'x'));
}

// The arrays first differ at index 3, 'd' against 'e': length 3 stops short of it and length 4
// reaches it. Length 0 is equal whatever the contents.
TEST (BasicProc, EqualShortcutsAndCompares) {
  char a[] = "abcd";
  char b[] = "abce";
  EXPECT_TRUE (BasicProc::mem_equal (as_array (a), as_array (b), 0));
  EXPECT_TRUE (BasicProc::mem_equal (as_array (a), as_array (a), 4));
  EXPECT_TRUE (BasicProc::mem_equal (as_array (a), as_array (b), 3));
  EXPECT_FALSE (BasicProc::mem_equal (as_array (a), as_array (b), 4));
}

TEST (BasicProc, HashIsFnv1aWithTopBitCleared) {
  unsigned char text[] = "abc";
  // With no bytes to mix in, the result is the FNV-1a 64 offset basis, 14695981039346656037, less
  // 2^63 for the cleared top bit.
  EXPECT_EQ (BasicProc::mem_hash (as_array (text), 0), 5472609002491880229);
  // FNV-1a 64 of "abc" is 0xe71fa2190541574b; the top bit is cleared.
  EXPECT_EQ (BasicProc::mem_hash (as_array (text), 3), LENGTH (0x671fa2190541574bULL));
  // Bytes of 0x80 and above must still give a non-negative LENGTH, which the cleared top bit
  // ensures.
  unsigned char high[] = {0xFF, 0x80, 0x01};
  EXPECT_GE (BasicProc::mem_hash (as_array (high), 3), 0);
}

// 'v' stands at 2 and 5, so the two directions must give different answers. A missing value and an
// empty run both give -1, even though 'x' is at index 0.
TEST (BasicProc, FirstAndLastOccurrence) {
  char a[] = {'x', 'y', 'v', 'y', 'y', 'v', 'z'};
  EXPECT_EQ (BasicProc::mem_chr (as_array (a), 7, 'v'), 2);
  EXPECT_EQ (BasicProc::mem_rchr (as_array (a), 7, 'v'), 5);
  EXPECT_EQ (BasicProc::mem_chr (as_array (a), 7, 'q'), -1);
  EXPECT_EQ (BasicProc::mem_rchr (as_array (a), 7, 'q'), -1);
  EXPECT_EQ (BasicProc::mem_chr (as_array (a), 0, 'x'), -1);
  EXPECT_EQ (BasicProc::mem_rchr (as_array (a), 0, 'x'), -1);
}

TEST (BasicProc, CopyRefusesOverlap) {
  char a[] = "abcdef";
  // Copying a run onto itself is accepted although the distance is 0 and the length 6.
  BasicProc::mem_copy (as_array (a), as_array (a), 6);
  EXPECT_STREQ (a, "abcdef");
  // The distance is 1 and the length 2, so the runs overlap; the call fails and leaves the text
  // unchanged.
  EXPECT_FAILS ("_ABS_ (dst - src) >= len", BasicProc::mem_copy (as_array (a + 1), as_array (a), 2));
  EXPECT_STREQ (a, "abcdef");
  // Distance 3 equals length 3: runs that only touch are allowed.
  BasicProc::mem_copy (as_array (a + 3), as_array (a), 3);
  EXPECT_STREQ (a, "abcabc");
}

// The first move shifts up by one, where copying in ascending order would spread the 1 over the
// whole run. The second shifts down by one, where descending order would spread the 4.
TEST (BasicProc, MoveHandlesOverlapBothWays) {
  __int64 up[] = {1, 2, 3, 4, 0};
  BasicProc::mem_move (as_array (up + 1), as_array (up), 4);
  EXPECT_EQ ((std::vector<__int64> (up + 1, up + 5)), (std::vector<__int64> {1, 2, 3, 4}));
  __int64 down[] = {0, 1, 2, 3, 4};
  BasicProc::mem_move (as_array (down), as_array (down + 1), 4);
  EXPECT_EQ ((std::vector<__int64> (down, down + 4)), (std::vector<__int64> {1, 2, 3, 4}));
}

// up[1] is both a source and a target, so its old string must reach up[2] before up[0] is moved
// into it.
TEST (BasicProc, MoveOfOwningElementsLeavesSourcesEmpty) {
  std::string up[] = {"aaaaaaaaaaaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbbbbbbbb", ""};
  BasicProc::mem_move (as_array (up + 1), as_array (up), 2);
  EXPECT_EQ (up[1], "aaaaaaaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ (up[2], "bbbbbbbbbbbbbbbbbbbbbbbbbb");
  EXPECT_TRUE (up[0].empty ());
}

// Checks both ends of the run, so a fill that stopped one short would show at index 2.
TEST (BasicProc, Fill) {
  __int64 a[3] = {};
  BasicProc::mem_fill (as_array (a), 3, __int64 (-1));
  EXPECT_EQ (a[0], -1);
  EXPECT_EQ (a[2], -1);
}

}  // namespace
