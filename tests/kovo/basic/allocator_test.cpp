// Allocator: slot growth and reuse, reservation and cleaning, the fixed counts, and failures that change nothing.

#include "tests/support/failure.h"

#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kovo/basic/allocator.h"

namespace {

using Kovo::Allocator;
using Kovo::ARGC;
using Kovo::LENGTH;

using Pool = Allocator<__int64, ARGC<-2>>;

TEST (Allocator, FirstAllocGrowsTo256) {
  Pool pool;
  EXPECT_EQ (pool.size (), 0);
  EXPECT_EQ (pool.alloc (__int64 (5)), 0);
  EXPECT_EQ (pool.size (), 256);
  EXPECT_EQ (pool.length (), 1);
  EXPECT_EQ (pool.alloc (__int64 (6)), 1);
}

TEST (Allocator, GrowthDoublesAndKeepsSlotNumbers) {
  Pool pool;
  std::vector<LENGTH> sizes;
  // 2049 is one more than 2048, which forces the fifth growth. Slots are handed out in ascending
  // order here, so value and slot number agree and the reads below can check every slot after all
  // the moves.
  for (__int64 i = 0; i < 2049; i++) {
    const LENGTH before = pool.size ();
    EXPECT_EQ (pool.alloc (i), i);
    if (pool.size () != before)
      sizes.push_back (pool.size ());
  }
  EXPECT_EQ (sizes, (std::vector<LENGTH> {256, 512, 1024, 2048, 4096}));
  for (__int64 i = 0; i < 2049; i++)
    ASSERT_EQ (pool.get (i), i);
}

TEST (Allocator, FreedSlotsComeBackLastInFirstOut) {
  // Ten slots for ten values leave nothing free, so the later allocations can only get the two
  // freed slots.
  Pool pool (10);
  for (__int64 i = 0; i < 10; i++)
    pool.alloc (i);
  pool.free (3);
  pool.free (7);
  EXPECT_EQ (pool.alloc (__int64 (70)), 7);
  EXPECT_EQ (pool.alloc (__int64 (30)), 3);
}

TEST (Allocator, AccessChecks) {
  Pool pool (4);
  pool.alloc (__int64 (1));
  // Index 1 is within the four slots but holds no value. That is reported by a condition other
  // than the range check.
  EXPECT_FAILS ("used (index)", pool.get (1));
  EXPECT_FAILS ("index >= 0 && index < size ()", pool.get (-1));
  EXPECT_FAILS ("index >= 0 && index < size ()", pool.get (4));
  EXPECT_FAILS ("len >= 0", pool.reserve (-1));
}

TEST (Allocator, ClearKeepsTheSlotCount) {
  Pool pool;
  for (__int64 i = 0; i < 5; i++)
    pool.alloc (i);
  // The hole shows that clear also renews the order of the free slots: otherwise slot 2 might be
  // handed out before slot 0.
  pool.free (2);
  pool.clear ();
  EXPECT_EQ (pool.size (), 256);
  EXPECT_EQ (pool.length (), 0);
  for (__int64 i = 0; i < 3; i++)
    EXPECT_EQ (pool.alloc (i), i);
}

TEST (Allocator, ReserveAddsExactlyTheMissingSlotsAheadOfOlderFreeOnes) {
  Pool pool (4);
  for (__int64 i = 0; i < 4; i++)
    pool.alloc (i);
  pool.free (1);
  pool.reserve (1);
  EXPECT_EQ (pool.size (), 4);
  // The request is for 3 free slots on top of the 3 used ones. 3 + 3 = 6 against 4 existing slots
  // adds exactly two, and these are handed out before the older free slot 1.
  pool.reserve (3);
  EXPECT_EQ (pool.size (), 6);
  EXPECT_EQ (pool.alloc (__int64 (40)), 4);
  EXPECT_EQ (pool.alloc (__int64 (50)), 5);
  EXPECT_EQ (pool.alloc (__int64 (10)), 1);
  EXPECT_EQ (pool.get (3), 3);
}

TEST (Allocator, CleanDropsTheFreeTail) {
  Pool pool;
  for (__int64 i = 0; i < 10; i++)
    pool.alloc (i);
  pool.clean ();
  EXPECT_EQ (pool.size (), 10);
  EXPECT_EQ (pool.get (9), 9);
  pool.clean ();
  EXPECT_EQ (pool.size (), 10);

  Pool holed;
  for (__int64 i = 0; i < 10; i++)
    holed.alloc (i);
  holed.free (5);
  // The last used slot is 9, so the used part ends at 10 while only 9 slots are taken. Cleaning
  // does not move values to close a hole; it fails and leaves the size alone.
  EXPECT_FAILS ("r1x == mLength", holed.clean ());
  EXPECT_EQ (holed.size (), 256);

  Pool none;
  none.alloc (__int64 (1));
  none.free (0);
  none.clean ();
  EXPECT_EQ (none.size (), 0);
  EXPECT_EQ (none.alloc (__int64 (2)), 0);
  EXPECT_EQ (none.size (), 256);
}

TEST (Allocator, FixedSlotCountsRefuseToGrow) {
  Allocator<__int64, ARGC<-1>> heap (3);
  // The slot count of this form comes from its type: four values fit although the constructor is
  // given 0.
  Allocator<__int64, ARGC<4>> inline_ (0);
  for (__int64 i = 0; i < 3; i++)
    heap.alloc (i);
  for (__int64 i = 0; i < 4; i++)
    inline_.alloc (i);
  EXPECT_FAILS ("false", heap.alloc (__int64 (9)));
  EXPECT_FAILS ("false", inline_.alloc (__int64 (9)));
  EXPECT_EQ (heap.length (), 3);
  EXPECT_EQ (inline_.length (), 4);
  heap.free (1);
  EXPECT_EQ (heap.alloc (__int64 (9)), 1);
}

TEST (Allocator, CopyAndMove) {
  Allocator<std::string, ARGC<-2>> pool;
  for (int i = 0; i < 5; i++)
    pool.alloc (std::string (30, char ('a' + i)));
  pool.free (1);
  pool.free (3);
  Allocator<std::string, ARGC<-2>> copy (pool);
  EXPECT_EQ (copy.get (4), std::string (30, 'e'));
  EXPECT_FALSE (copy.used (1));
  // The chain of free slots is copied with the values, so the copy also hands out 3, freed last,
  // before 1.
  EXPECT_EQ (copy.alloc (std::string ("x")), 3);
  EXPECT_EQ (copy.alloc (std::string ("y")), 1);
  EXPECT_EQ (pool.get (0), std::string (30, 'a'));

  Allocator<std::string, ARGC<-2>> moved (std::move (pool));
  EXPECT_EQ (pool.size (), 0);
  EXPECT_EQ (pool.length (), 0);
  EXPECT_EQ (moved.length (), 3);
  EXPECT_EQ (moved.get (2), std::string (30, 'c'));

  Allocator<std::string, ARGC<4>> inline_;
  inline_.alloc (std::string (40, 'q'));
  Allocator<std::string, ARGC<4>> inline_moved (std::move (inline_));
  EXPECT_EQ (inline_moved.get (0), std::string (40, 'q'));
  EXPECT_EQ (inline_.length (), 0);
}

TEST (Allocator, FailedGrowthAndThrowingConstructorsChangeNothing) {
  Pool pool;
  // All 256 slots have to be taken first, because only a full pool allocates on the next alloc and
  // can meet the injected failure.
  pool.alloc (__int64 (1));
  for (LENGTH i = 1; i < 256; i++)
    pool.alloc (i);
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r2x != nullptr", pool.alloc (__int64 (9)));
  }
  EXPECT_EQ (pool.size (), 256);
  EXPECT_EQ (pool.length (), 256);

  struct Picky {
    explicit Picky (int v) { dynamic_assert (v >= 0); }
  };
  Allocator<Picky, ARGC<-2>> picky;
  EXPECT_FAILS ("v >= 0", picky.alloc (-1));
  // The failed constructor leaves no trace, not even the growth to 256 slots that a first
  // successful alloc brings.
  EXPECT_EQ (picky.size (), 0);
  picky.alloc (1);
  EXPECT_FAILS ("v >= 0", picky.alloc (-1));
  EXPECT_EQ (picky.length (), 1);
  EXPECT_EQ (picky.alloc (2), 1);
}

// A reference model of the free list: the order in which slots are handed out.
struct PoolModel {
  // The front is the slot to be handed out next; freed slots are pushed there too, which gives
  // last in, first out.
  std::deque<LENGTH> mFree;
  std::map<LENGTH, __int64> mUsed;
  LENGTH mSize = 0;

  void add_fresh (LENGTH from, LENGTH to) {
    // Pushing from the highest number down leaves from at the front and puts the new slots ahead
    // of older free ones: for 4 to 6, first 5, then 4.
    for (LENGTH i = to - 1; i >= from; i--)
      mFree.push_front (i);
    mSize = to;
  }
};

void check_against (const Pool &pool, const PoolModel &model) {
  // A failed ASSERT leaves only this helper, so the calling test goes on with its next step.
  ASSERT_EQ (pool.size (), model.mSize);
  ASSERT_EQ (pool.length (), LENGTH (model.mUsed.size ()));
  for (LENGTH i = 0; i < pool.size (); i++) {
    const auto found = model.mUsed.find (i);
    ASSERT_EQ (pool.used (i), found != model.mUsed.end ()) << i;
    if (found != model.mUsed.end ()) {
      ASSERT_EQ (pool.get (i), found->second);
    }
  }
}

TEST (Allocator, RandomOperationsFollowTheModel) {
  // The fixed seed repeats the same sequence of operations in every run, so a failing step can be
  // reproduced.
  std::mt19937_64 random (7);
  Pool pool;
  PoolModel model;
  for (int step = 0; step < 20000; step++) {
    const auto op = random () % 100;
    if (op < 55) {
      const __int64 value = __int64 (random () % 1000);
      if (model.mFree.empty ())
        model.add_fresh (model.mSize, Kovo::_MAX_ (2 * model.mSize, model.mSize + 256));
      const LENGTH expected = model.mFree.front ();
      model.mFree.pop_front ();
      ASSERT_EQ (pool.alloc (value), expected);
      model.mUsed[expected] = value;
    } else if (op < 93) {
      // An empty map must be skipped, since the choice below takes a remainder by its size.
      if (model.mUsed.empty ())
        continue;
      auto it = model.mUsed.begin ();
      std::advance (it, random () % model.mUsed.size ());
      pool.free (it->first);
      model.mFree.push_front (it->first);
      model.mUsed.erase (it);
    } else if (op < 97) {
      const LENGTH len = LENGTH (random () % 300);
      // With 3 used of 4 slots and len 3 this gives 3 - 4 + 3 = 2; a negative result means there
      // are already enough free slots.
      const LENGTH missing = Kovo::_MAX_ (LENGTH (model.mUsed.size ()) - model.mSize + len, LENGTH (0));
      pool.reserve (len);
      if (missing > 0) {
        const LENGTH from = model.mSize;
        model.add_fresh (from, from + missing);
      }
    } else if (op < 99) {
      // top is one past the highest used slot. If it equals the number of used slots there is no
      // hole and clean cuts the tail; with a hole and a free tail it has to fail. With a hole but
      // no free tail, clean is not called.
      LENGTH top = model.mUsed.empty () ? 0 : model.mUsed.rbegin ()->first + 1;
      if (top == LENGTH (model.mUsed.size ())) {
        pool.clean ();
        model.mSize = top;
        model.mFree.clear ();
      } else if (top != model.mSize) {
        ASSERT_TRUE (kovo_test::fails_with ([&] () { pool.clean (); }, "r1x == mLength"));
      }
    } else {
      pool.clear ();
      model.mUsed.clear ();
      model.mFree.clear ();
      model.add_fresh (0, model.mSize);
    }
    if (step % 97 == 0)
      check_against (pool, model);
  }
  check_against (pool, model);
}

}  // namespace
