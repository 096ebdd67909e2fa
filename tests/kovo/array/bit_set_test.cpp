// BitSet: widths and their bytes, reading and writing single bits, the search for set bits, copies and moves.

#include "tests/support/failure.h"

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "kovo/array/bit_set.h"

namespace {

using Kovo::BitSet;
using Kovo::LENGTH;
using Kovo::VAR_NONE;

// Checks a bit set by writing single bits through get and reading the result back along two
// routes: walked collects positions () and ranged collects range (), both as ascending lists. size
// () is the width in bits, length () the number of set bits, and the searches answer VAR_NONE when
// no set bit is left. Failing calls are matched by the text of the condition they break. Random
// writes are compared with a std::set that receives the same changes.
std::vector<LENGTH> walked (const BitSet<> &bits) {
  std::vector<LENGTH> ret;
  for (const LENGTH i : bits.positions ())
    ret.push_back (i);
  return ret;
}

std::vector<LENGTH> ranged (const BitSet<> &bits) {
  std::vector<LENGTH> ret;
  for (const auto &i : bits.range ())
    ret.push_back (i);
  return ret;
}

TEST (BitSet, WidthZeroHoldsNothing) {
  // A default-built set and one built with width 0 have to behave alike.
  for (const BitSet<> &bits : {BitSet<> (), BitSet<> (0)}) {
    EXPECT_EQ (bits.size (), 0);
    EXPECT_EQ (bits.length (), 0);
    EXPECT_EQ (bits.first_index (), VAR_NONE);
    EXPECT_EQ (bits.next_index (VAR_NONE), VAR_NONE);
    EXPECT_EQ (bits.range ().length (), 0);
    EXPECT_TRUE (walked (bits).empty ());
    EXPECT_FAILS ("index >= 0 && index < mWidth", bits.get (0));
  }
}

TEST (BitSet, WidthLimits) {
  EXPECT_FAILS ("width >= 0 && width < VAR32_MAX", BitSet<> (-1));
  EXPECT_FAILS ("width >= 0 && width < VAR32_MAX", BitSet<> (2147483647));
  EXPECT_FAILS ("width >= 0 && width < VAR32_MAX", BitSet<>::forward_width (-1));
  // The byte count is the width divided by eight, rounded up: 2147483646 / 8 is 268435455.75, so
  // 268435456.
  EXPECT_EQ (BitSet<>::forward_width (2147483646), 268435456);
  EXPECT_EQ (BitSet<>::forward_width (9), 2);
  EXPECT_EQ (BitSet<>::forward_width (8), 1);
  EXPECT_EQ (BitSet<>::forward_width (1), 1);
  EXPECT_EQ (BitSet<>::forward_width (0), 0);
}

TEST (BitSet, NineBitsUseTwoBytes) {
  BitSet<> bits (9);
  EXPECT_EQ (bits.size (), 9);
  // get on a non-const set yields a proxy, so assigning to it writes the bit into the set.
  bits.get (8) = true;
  EXPECT_TRUE (bits.get (8));
  EXPECT_EQ (bits.length (), 1);
  EXPECT_FAILS ("index >= 0 && index < mWidth", bits.get (9));
  EXPECT_FAILS ("index >= 0 && index < mWidth", bits.get (-1));
  // as_const picks the const overload, which has to make the same index check.
  EXPECT_FAILS ("index >= 0 && index < mWidth", std::as_const (bits).get (9));
}

TEST (BitSet, FreshBitsAreClear) {
  const BitSet<> bits (16);
  for (LENGTH i = 0; i < 16; i++)
    EXPECT_FALSE (bits.get (i)) << i;
  EXPECT_EQ (bits.length (), 0);
  EXPECT_EQ (bits.first_index (), VAR_NONE);
}

TEST (BitSet, WritingABitTouchesOnlyThatBit) {
  BitSet<> bits (16);
  bits.get (2) = true;
  bits.get (3) = true;
  // Setting a bit twice must equal setting it once; a toggle would clear it here.
  bits.get (3) = true;
  EXPECT_EQ (ranged (bits), (std::vector<LENGTH> {2, 3}));
  bits.get (3) = false;
  EXPECT_EQ (ranged (bits), (std::vector<LENGTH> {2}));
  bits.get (3) = false;
  EXPECT_EQ (ranged (bits), (std::vector<LENGTH> {2}));
  // Bit 8 is the lowest bit of the second byte.
  bits.get (8) = true;
  bits.get (15) = true;
  EXPECT_EQ (ranged (bits), (std::vector<LENGTH> {2, 8, 15}));
  EXPECT_EQ (bits.length (), 3);
}

TEST (BitSet, SetPositionsAreFoundInOrder) {
  BitSet<> bits (10);
  bits.get (0) = true;
  bits.get (9) = true;
  EXPECT_EQ (bits.length (), 2);
  EXPECT_EQ (bits.first_index (), 0);
  EXPECT_EQ (bits.next_index (0), 9);
  EXPECT_EQ (bits.next_index (9), VAR_NONE);
  // VAR_NONE as the start means "from the beginning", so a loop can begin with it, feed each
  // answer back in and stop when it returns.
  EXPECT_EQ (bits.next_index (VAR_NONE), 0);
  EXPECT_EQ (ranged (bits), (std::vector<LENGTH> {0, 9}));
  EXPECT_EQ (walked (bits), (std::vector<LENGTH> {0, 9}));
}

TEST (BitSet, NextIndexAtOrPastTheEndTestsNothing) {
  BitSet<> bits (10);
  bits.get (4) = true;
  // 9 is the last index of width 10, so nothing is left to search. Starts at or beyond the width
  // get the same answer instead of a failure, while -2 below breaks the index check.
  EXPECT_EQ (bits.next_index (9), VAR_NONE);
  EXPECT_EQ (bits.next_index (10), VAR_NONE);
  EXPECT_EQ (bits.next_index (1000), VAR_NONE);
  EXPECT_FAILS ("index >= 0 && index < mWidth", bits.next_index (-2));
}

TEST (BitSet, CopyAndMove) {
  BitSet<> bits (20);
  bits.get (1) = true;
  bits.get (19) = true;
  BitSet<> copy (bits);
  copy.get (5) = true;
  EXPECT_EQ (ranged (bits), (std::vector<LENGTH> {1, 19}));
  EXPECT_EQ (ranged (copy), (std::vector<LENGTH> {1, 5, 19}));

  // Assignment replaces the width along with the bits: 3 becomes 20.
  BitSet<> target (3);
  target = copy;
  EXPECT_EQ (target.size (), 20);
  EXPECT_EQ (ranged (target), (std::vector<LENGTH> {1, 5, 19}));

  BitSet<> moved (4);
  moved = std::move (copy);
  EXPECT_EQ (moved.size (), 20);
  EXPECT_EQ (ranged (moved), (std::vector<LENGTH> {1, 5, 19}));
  // The source kept its width but has no storage left: it reports no bits.
  EXPECT_EQ (copy.size (), 0);
  EXPECT_EQ (copy.length (), 0);
  EXPECT_EQ (copy.first_index (), VAR_NONE);
}

TEST (BitSet, ClearDropsEveryBit) {
  BitSet<> bits (13);
  for (LENGTH i = 0; i < 13; i += 2)
    bits.get (i) = true;
  // The loop set 0, 2, ... 12, which makes seven bits.
  EXPECT_EQ (bits.length (), 7);
  bits.clear ();
  EXPECT_EQ (bits.length (), 0);
  EXPECT_EQ (bits.size (), 13);
}

// Random bits of random widths against std::set, spare bits included.
TEST (BitSet, RandomBitsAgreeWithAReferenceSet) {
  std::mt19937_64 rng (99);
  for (int round = 0; round < 200; round++) {
    // Widths run from 0 to 69, so the last byte is often only partly used.
    const LENGTH width = LENGTH (rng () % 70);
    BitSet<> bits (width);
    std::set<LENGTH> model;
    // The width test guards the modulo below, which would divide by zero for an empty set.
    for (int step = 0; width > 0 && step < 100; step++) {
      const LENGTH i = LENGTH (rng () % std::uint64_t (width));
      const bool value = rng () % 3 != 0;
      bits.get (i) = value;
      if (value)
        model.insert (i);
      else
        model.erase (i);
    }
    // std::set iterates in ascending order, the order both helpers have to deliver.
    const std::vector<LENGTH> expected (model.begin (), model.end ());
    ASSERT_EQ (bits.length (), LENGTH (model.size ()));
    ASSERT_EQ (ranged (bits), expected);
    ASSERT_EQ (walked (bits), expected);
    for (LENGTH i = 0; i < width; i++)
      ASSERT_EQ (bool (bits.get (i)), model.count (i) == 1);
  }
}

TEST (BitSet, AProxyReadsTheBitAsItIsNow) {
  BitSet<> bits (8);
  // The proxy refers to the bit and holds no copy of it; code that needs the old value must
  // convert to bool first.
  const auto bit = std::as_const (bits).get (6);
  EXPECT_FALSE (bit);
  bits.get (6) = true;
  EXPECT_TRUE (bit);
}

}  // namespace
