// Bitmap: addressing and fill, construction checks, shared storage, and allocation failures that roll back.

#include "kovo/image/bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/failure.h"
#include "tests/support/probe.h"

namespace {

using Kovo::ARGC;
using Kovo::Array;
using Kovo::Bitmap;
using Kovo::LENGTH;
using kovo_test::Probe;
using kovo_test::probe_log;

// The storage item that element (x, y) lives in.
template <class T>
LENGTH storage_item (Bitmap<T> &bitmap, const LENGTH &x, const LENGTH &y) {
  return LENGTH (&bitmap.get (x, y) - bitmap.layout ().mAddress);
}

struct LayoutCase {
  LENGTH mCX, mCY, mCW, mCK;
  LENGTH mSize;
  LENGTH mX, mY, mItem;
};

class BitmapTest : public ::testing::Test {
 protected:
  kovo_test::HeapBalance mBalance;
};

// Element (x, y) is storage item y * stride + offset + x; fill writes only the elements in use.
TEST_F (BitmapTest, AddressingAndFill) {
  const LayoutCase cases[] = {
      {4, 3, 4, 0, 12, 3, 2, 11},
      {4, 3, 6, 2, 20, 0, 1, 8},
      {4, 3, 6, 2, 20, 3, 2, 17},
      {1, 1, 1, 0, 1, 0, 0, 0},
      {2, 5, 3, 7, 22, 1, 4, 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (testing::Message () << c.mCX << "," << c.mCY << "," << c.mCW << "," << c.mCK);
    Bitmap<int> bitmap (c.mCX, c.mCY, c.mCW, c.mCK);
    EXPECT_EQ (bitmap.size (), c.mSize);
    EXPECT_EQ (bitmap.width (), (Array<LENGTH, ARGC<2>> {c.mCX, c.mCY}));
    const auto layout = bitmap.layout ();
    EXPECT_EQ (layout.mCW, c.mCW);
    EXPECT_EQ (layout.mCK, c.mCK);
    EXPECT_EQ (storage_item (bitmap, c.mX, c.mY), c.mItem);
    for (LENGTH i = 0; i < c.mSize; i++)
      EXPECT_EQ (layout.mAddress[i], 0) << i;
    bitmap.fill (7);
    LENGTH written = 0;
    for (LENGTH i = 0; i < c.mSize; i++) {
      const LENGTH row = (i - c.mCK) / c.mCW;
      const LENGTH column = (i - c.mCK) % c.mCW;
      const bool used = i >= c.mCK && column < c.mCX && row < c.mCY;
      EXPECT_EQ (layout.mAddress[i], used ? 7 : 0) << i;
      written += layout.mAddress[i] == 7 ? 1 : 0;
    }
    EXPECT_EQ (written, c.mCX * c.mCY);
  }
}

TEST_F (BitmapTest, ElementOutsideFails) {
  Bitmap<int> bitmap (4, 3, 6, 2);
  const Bitmap<int> &view = bitmap;
  EXPECT_FAILS ("x >= 0 && x < mCX", bitmap.get (4, 0));
  EXPECT_FAILS ("x >= 0 && x < mCX", bitmap.get (-1, 0));
  EXPECT_FAILS ("y >= 0 && y < mCY", bitmap.get (0, 3));
  EXPECT_FAILS ("y >= 0 && y < mCY", bitmap.get (0, -1));
  // The width is tested before the height.
  EXPECT_FAILS ("x >= 0 && x < mCX", bitmap.get (4, 3));
  EXPECT_FAILS ("x >= 0 && x < mCX", view.get (4, 0));
  EXPECT_FAILS ("y >= 0 && y < mCY", view.get (0, 3));
  EXPECT_FAILS ("y >= 0 && y < mCY", (bitmap[{3, 3}]));
  bitmap[{3, 2}] = 5;
  EXPECT_EQ (view.get (3, 2), 5);
  EXPECT_EQ ((view[{3, 2}]), 5);
}

// The checks run in the order cx, cy, width against stride, ck; a count that
// does not fit in 64 bits is refused before anything is allocated.
TEST_F (BitmapTest, ConstructionChecks) {
  const LENGTH huge = LENGTH (1) << 62;
  EXPECT_FAILS ("cx_ <= cw_", Bitmap<int> (5, 3, 4, 0));
  EXPECT_FAILS ("cx_ >= 0", Bitmap<int> (-1, 3, 4, 0));
  EXPECT_FAILS ("cx_ >= 0", Bitmap<int> (-1, -1, -5, -1));
  EXPECT_FAILS ("cy_ >= 0", Bitmap<int> (1, -1, 0, -1));
  EXPECT_FAILS ("cx_ <= cw_", Bitmap<int> (1, 1, 0, -1));
  EXPECT_FAILS ("ck_ >= 0", Bitmap<int> (1, 1, 4, -1));
  EXPECT_FAILS ("r1x >= 0", Bitmap<int> (1, 4, huge, 0));
  EXPECT_FAILS ("r1x >= 0", Bitmap<int> (1, 1, huge, huge / 2 * 3));
  // The count fits; the heap's byte count does not.
  EXPECT_FAILS ("r1x > 0", Bitmap<int> (1, 1, huge, 0));
}

TEST_F (BitmapTest, EmptyBitmaps) {
  Bitmap<int> none;
  EXPECT_EQ (none.width (), (Array<LENGTH, ARGC<2>> {0, 0}));
  EXPECT_EQ (none.size (), 0);
  EXPECT_EQ (none.layout ().mAddress, nullptr);
  EXPECT_FAILS ("x >= 0 && x < mCX", none.get (0, 0));
  none.fill (1);
  none.update_layout ();
  EXPECT_EQ (none.layout ().mCW, 0);

  Bitmap<int> zero (0, 0, 0, 0);
  EXPECT_EQ (zero.size (), 0);
  zero.fill (1);
  EXPECT_FAILS ("x >= 0 && x < mCX", zero.get (0, 0));

  // A zero width with a stride still has storage, none of it in use.
  Bitmap<int> rows (0, 3, 2, 1);
  EXPECT_EQ (rows.size (), 7);
  rows.fill (1);
  for (LENGTH i = 0; i < 7; i++)
    EXPECT_EQ (rows.layout ().mAddress[i], 0);
}

// Copies share the elements; the storage lives until the last copy goes.
TEST_F (BitmapTest, CopySharesStorage) {
  const LENGTH before = kovo_test::heap_live_blocks ();
  Bitmap<int> copy;
  {
    Bitmap<int> source (3, 2, 4, 1);
    const LENGTH taken = kovo_test::heap_live_blocks ();
    copy = source.copy ();
    EXPECT_EQ (kovo_test::heap_live_blocks (), taken);
    EXPECT_EQ (copy.layout ().mAddress, source.layout ().mAddress);
    EXPECT_EQ (copy.width (), source.width ());
    EXPECT_EQ (copy.size (), source.size ());
    copy.get (2, 1) = 9;
    EXPECT_EQ (source.get (2, 1), 9);
    source.get (0, 0) = 4;
    EXPECT_EQ (copy.get (0, 0), 4);
  }
  EXPECT_GT (kovo_test::heap_live_blocks (), before);
  EXPECT_EQ (copy.get (2, 1), 9);
  EXPECT_EQ (copy.get (0, 0), 4);
  copy = Bitmap<int> ();
  EXPECT_EQ (kovo_test::heap_live_blocks (), before);
}

// Moving hands the storage over: the target's own pack goes at once, the source keeps nothing.
TEST_F (BitmapTest, MoveHandsStorageOver) {
  probe_log ().reset ();
  Bitmap<Probe> target (1, 1, 1, 0);
  Bitmap<Probe> source (2, 1, 2, 0);
  EXPECT_EQ (probe_log ().mLive, 3);
  Probe *const elements = source.layout ().mAddress;
  target = std::move (source);
  EXPECT_EQ (probe_log ().mLive, 2);
  EXPECT_EQ (target.layout ().mAddress, elements);
  EXPECT_EQ (target.width (), (Array<LENGTH, ARGC<2>> {2, 1}));
  EXPECT_EQ (source.size (), 0);
  EXPECT_FAILS ("x >= 0 && x < mCX", source.get (0, 0));
  Bitmap<Probe> third (std::move (target));
  EXPECT_EQ (third.layout ().mAddress, elements);
  EXPECT_FAILS ("x >= 0 && x < mCX", target.get (0, 0));
  Bitmap<Probe> &same = third;
  third = std::move (same);
  EXPECT_EQ (third.layout ().mAddress, elements);
  third = Bitmap<Probe> ();
  EXPECT_EQ (probe_log ().mLive, 0);
  probe_log ().reset ();
}

// A failed allocation at any step leaves no block and no element behind.
TEST_F (BitmapTest, AllocationFailureRollsBack) {
  probe_log ().reset ();
  // The element buffer is one block, its owner and elements together.
  const char *const texts[] = {"r1x != nullptr", "r1x != nullptr", "r2x != nullptr"};
  for (LENGTH n = 1; n <= 3; n++) {
    SCOPED_TRACE (n);
    kovo_test::HeapFault fault (n);
    EXPECT_FAILS (texts[n - 1], Bitmap<Probe> (2, 2, 3, 1));
    EXPECT_EQ (probe_log ().mLive, 0);
  }
  {
    kovo_test::HeapFault fault (4);
    Bitmap<Probe> bitmap (2, 2, 3, 1);
    EXPECT_EQ (probe_log ().mLive, 7);
  }
  EXPECT_EQ (probe_log ().mLive, 0);
  probe_log ().reset ();
}

// Every element type in use starts with all bytes zero.
TEST_F (BitmapTest, ElementTypesStartZero) {
  Bitmap<double> doubles (3, 2, 3, 0);
  Bitmap<bool> flags (3, 2, 4, 1);
  Bitmap<Array<double, ARGC<2>>> pairs (3, 2, 3, 0);
  Bitmap<Array<unsigned char, ARGC<4>>> colours (3, 2, 3, 0);
  for (LENGTH y = 0; y < 2; y++) {
    for (LENGTH x = 0; x < 3; x++) {
      EXPECT_EQ (doubles.get (x, y), 0.0);
      EXPECT_FALSE (flags.get (x, y));
      EXPECT_EQ (pairs.get (x, y), (Array<double, ARGC<2>> {0.0, 0.0}));
      EXPECT_EQ (colours.get (x, y), (Array<unsigned char, ARGC<4>> {0, 0, 0, 0}));
    }
  }
  pairs.fill ({0.25, 0.75});
  EXPECT_EQ (pairs.get (2, 1), (Array<double, ARGC<2>> {0.25, 0.75}));
  flags.fill (true);
  EXPECT_TRUE (flags.get (2, 1));
  EXPECT_FALSE (flags.layout ().mAddress[0]);
}

TEST_F (BitmapTest, RangeWalksEveryElement) {
  Bitmap<LENGTH> bitmap (3, 2, 5, 0);
  const auto range = bitmap.range ();
  EXPECT_EQ (range.size (), 6);
  LENGTH step = 0;
  for (const auto i : range)
    bitmap[i] = step++;
  EXPECT_EQ (step, 6);
  EXPECT_EQ (bitmap.get (2, 0), 2);
  EXPECT_EQ (bitmap.get (0, 1), 3);
  EXPECT_EQ (bitmap.layout ().mAddress[5], 3);
}

}  // namespace
