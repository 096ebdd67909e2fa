// Deque: the ring's growth in place and by moving, the ends it takes and pops, reservation and appending.

#include "tests/support/failure.h"

#include <deque>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kovo/array/deque.h"

namespace {

using Kovo::LENGTH;
using Kovo::VAR_NONE;

using IntDeque = Kovo::Deque<__int64>;

// Exercises a ring buffer whose items run from head to tail and may wrap past the last slot to
// slot 0. Most tests build a known layout with ring_at, change it, then check slot numbers
// directly and contents through items_of, which reads in logical order. One slot stays free, so
// 256 slots hold 255 items and the next add enlarges the storage; a wrapped ring then has its
// upper part moved to the new top. Failed allocations must leave everything as it was, and a long
// random run is compared with std::deque.
static_assert (std::is_copy_constructible_v<IntDeque>);
static_assert (std::is_copy_assignable_v<IntDeque>);
// Copying is switched off at compile time for items that cannot be copied, so generic code can
// test for it.
static_assert (!std::is_copy_constructible_v<Kovo::Deque<std::unique_ptr<int>>>);
// The move has to stay noexcept even for move-only items; containers such as std::vector choose
// between moving and copying by this trait.
static_assert (std::is_nothrow_move_constructible_v<Kovo::Deque<std::unique_ptr<int>>>);

// The items from head to tail, through find_pos.
template <class T>
std::vector<T> items_of (const Kovo::Deque<T> &deque) {
  // Items are copied out, so this helper cannot serve a deque of move-only items.
  std::vector<T> ret;
  for (LENGTH i = 0; i < deque.length (); i++)
    ret.push_back (deque.get (deque.find_pos (i)));
  return ret;
}

// The write position, one past the tail.
LENGTH write_of (const IntDeque &deque) { return (deque.tail () + 1) % deque.size (); }

// A ring of 256 slots whose head stands at slot `read`, holding `count` items 0, 1, ...
IntDeque ring_at (const LENGTH &read, const LENGTH &count) {
  // Adding and then taking `read` items leaves the ring empty with both ends at slot `read`.
  // ring_at (250, 10) then puts 0 .. 5 into slots 250 .. 255 and 6 .. 9 into slots 0 .. 3. Neither
  // argument may exceed 255, or the ring grows and the slot numbers no longer fit.
  IntDeque deque;
  for (LENGTH i = 0; i < read; i++)
    deque.add (-1);
  for (LENGTH i = 0; i < read; i++)
    deque.take ();
  for (LENGTH i = 0; i < count; i++)
    deque.add (i);
  return deque;
}

TEST (Deque, FirstAddGives256Slots) {
  IntDeque deque;
  EXPECT_EQ (deque.size (), 0);
  EXPECT_EQ (deque.length (), 0);
  EXPECT_TRUE (deque.empty ());
  deque.add (5);
  EXPECT_EQ (deque.size (), 256);
  EXPECT_EQ (deque.head (), 0);
  EXPECT_EQ (deque.tail (), 0);
  EXPECT_EQ (write_of (deque), 1);
  EXPECT_EQ (deque.get (0), 5);
}

TEST (Deque, FullRingWithReadAtZeroGrowsInPlace) {
  IntDeque deque;
  std::vector<LENGTH> sizes;
  for (__int64 i = 0; i < 1024; i++) {
    const LENGTH before = deque.size ();
    deque.add (i);
    if (deque.size () != before)
      sizes.push_back (deque.size ());
    // The 256th item would use up the free slot, so this add already doubles the ring. With the
    // head at slot 0 the items are contiguous and none has to move.
    if (i == 255) {
      EXPECT_EQ (deque.size (), 512);
      EXPECT_EQ (deque.head (), 0);
      EXPECT_EQ (write_of (deque), 256);
      EXPECT_EQ (deque.length (), 256);
    }
  }
  // The last growth comes with i == 1023, the 1024th item, since 1024 slots hold only 1023.
  EXPECT_EQ (sizes, (std::vector<LENGTH> {256, 512, 1024, 2048}));
  // Appending only never moves an item.
  for (__int64 i = 0; i < 1024; i++)
    ASSERT_EQ (deque.get (i), i);
}

TEST (Deque, WrappedFullRingMovesTheUpperPartToTheTop) {
  // Items 0 .. 155 lie in slots 100 .. 255 and items 156 .. 254 in slots 0 .. 98, which leaves
  // slot 99 as the one free slot.
  IntDeque deque = ring_at (100, 255);
  EXPECT_EQ (deque.size (), 256);
  EXPECT_EQ (deque.head (), 100);
  EXPECT_EQ (write_of (deque), 99);
  // Item 255 goes to slot 99 and the write end meets the head at 100. The 256 new slots must open
  // up between them, so the head part moves up by 256, from 100 to 356.
  deque.add (255);
  EXPECT_EQ (deque.size (), 512);
  EXPECT_EQ (deque.head (), 356);
  EXPECT_EQ (write_of (deque), 100);
  EXPECT_EQ (deque.length (), 256);
  // Slots 0 .. 99 stayed, 100 .. 255 moved to 356 .. 511.
  for (LENGTH i = 0; i < 156; i++)
    ASSERT_EQ (deque.get (356 + i), i);
  for (LENGTH i = 0; i < 100; i++)
    ASSERT_EQ (deque.get (i), 156 + i);
  // Slots 100 and 355 are the two ends of the free gap; both must be refused although the storage
  // covers them.
  EXPECT_FAILS ("ensure_index (index)", deque.get (100));
  EXPECT_FAILS ("ensure_index (index)", deque.get (355));
  std::vector<__int64> expected;
  for (__int64 i = 0; i < 256; i++)
    expected.push_back (i);
  EXPECT_EQ (items_of (deque), expected);
}

TEST (Deque, InsertIndexNamesTheNewSlotAfterItsGrowth) {
  struct Case {
    LENGTH read;
    LENGTH slot;
  };
  // With the head at 0 the new slot is the last one, 255. With the head at 100 or 1 the ring has
  // wrapped, and the new slot lies just below the old head. In all three cases the growth leaves
  // that slot number valid.
  for (const Case &c : {Case {0, 255}, Case {100, 99}, Case {1, 0}}) {
    IntDeque deque = ring_at (c.read, 255);
    const LENGTH ix = deque.insert ();
    EXPECT_EQ (ix, c.slot) << c.read;
    EXPECT_EQ (deque.size (), 512);
    EXPECT_EQ (deque.tail (), ix);
    // insert only claims the slot; the caller supplies the value through the returned index.
    deque.get (ix) = 1000;
    EXPECT_EQ (items_of (deque).back (), 1000);
    EXPECT_EQ (items_of (deque).front (), 0);
  }
}

TEST (Deque, EmptyDequeRefusesTakePopHeadAndTail) {
  IntDeque fresh;
  IntDeque drained;
  drained.add (1);
  drained.take ();
  // fresh has no storage and drained has 256 slots, yet both are empty and must refuse the same
  // calls.
  for (IntDeque *deque : {&fresh, &drained}) {
    __int64 item = 9;
    EXPECT_FAILS ("!empty ()", deque->take ());
    EXPECT_FAILS ("!empty ()", deque->take (item));
    EXPECT_FAILS ("!empty ()", deque->pop ());
    EXPECT_FAILS ("!empty ()", deque->head ());
    EXPECT_FAILS ("!empty ()", deque->tail ());
    // A refused take leaves the caller's variable alone.
    EXPECT_EQ (item, 9);
    EXPECT_EQ (deque->length (), 0);
  }
  EXPECT_EQ (fresh.size (), 0);
  EXPECT_EQ (drained.size (), 256);
}

TEST (Deque, SlotLeftByTakeIsRefusedButKeepsItsValue) {
  IntDeque deque;
  deque.add (7);
  deque.add (8);
  // take of an integer only moves the head on; the 7 remains in slot 0, out of reach of get.
  deque.take ();
  EXPECT_FAILS ("ensure_index (index)", deque.get (0));
  EXPECT_EQ (deque.get (1), 8);
  // clear keeps the storage and starts again at slot 0.
  deque.clear ();
  EXPECT_EQ (deque.size (), 256);
  // insert leaves the slot as it was: the old value shows.
  EXPECT_EQ (deque.insert (), 0);
  EXPECT_EQ (deque.get (0), 7);
}

TEST (Deque, ClearThenAddWritesOverSlotZero) {
  IntDeque deque;
  deque.add (1);
  deque.add (2);
  deque.clear ();
  EXPECT_TRUE (deque.empty ());
  deque.add (3);
  EXPECT_EQ (deque.head (), 0);
  EXPECT_EQ (deque.get (0), 3);
  EXPECT_EQ (deque.length (), 1);
}

TEST (Deque, FindPosAndGetChecks) {
  // The occupied slots are 250 .. 255 and 0 .. 3. Slots 4 and 249 are the free neighbours on
  // either side, while 256 and -1 lie outside the storage.
  IntDeque deque = ring_at (250, 10);
  EXPECT_EQ (deque.find_pos (0), 250);
  EXPECT_EQ (deque.find_pos (5), 255);
  EXPECT_EQ (deque.find_pos (6), 0);
  EXPECT_EQ (deque.tail (), 3);
  EXPECT_FAILS ("pos >= 0 && pos < length ()", deque.find_pos (10));
  EXPECT_FAILS ("pos >= 0 && pos < length ()", deque.find_pos (-1));
  EXPECT_FAILS ("ensure_index (index)", deque.get (4));
  EXPECT_FAILS ("ensure_index (index)", deque.get (249));
  EXPECT_FAILS ("ensure_index (index)", deque.get (256));
  EXPECT_FAILS ("ensure_index (index)", deque.get (-1));
  // Without storage every position and index is out of range, 0 included.
  EXPECT_FAILS ("pos >= 0 && pos < length ()", IntDeque ().find_pos (0));
  EXPECT_FAILS ("ensure_index (index)", IntDeque ().get (0));
}

TEST (Deque, StackAndQueueUse) {
  IntDeque deque;
  for (__int64 i = 0; i < 5; i++)
    deque.add (i);
  EXPECT_EQ (deque.get (deque.tail ()), 4);
  deque.pop ();
  EXPECT_EQ (deque.get (deque.tail ()), 3);
  __int64 item = 0;
  deque.take (item);
  EXPECT_EQ (item, 0);
  EXPECT_EQ (deque.get (deque.head ()), 1);
  EXPECT_EQ (items_of (deque), (std::vector<__int64> {1, 2, 3}));
  // Popping past slot 0 wraps the write end.
  IntDeque wrapped = ring_at (254, 3);
  EXPECT_EQ (write_of (wrapped), 1);
  // The items sit in slots 254, 255 and 0. Two pops take the write end from 1 over 0 to 255, which
  // leaves only slot 254.
  wrapped.pop ();
  wrapped.pop ();
  EXPECT_EQ (wrapped.tail (), 254);
  EXPECT_EQ (wrapped.length (), 1);
}

TEST (Deque, ReserveMakesRoomByExactlyTheMissingSlots) {
  struct Case {
    LENGTH read;
    LENGTH count;
    LENGTH len;
    LENGTH size;
    LENGTH head;
  };
  // Room is size - length - 1. Ten items in 256 slots leave 245, so reserve (300) lacks 55 and
  // gives 256 + 55 = 311 slots, not a doubled ring. A request already covered, or a negative one,
  // changes nothing.
  const Case cases[] = {
      {0, 10, 245, 256, 0},    // room 255 - 10 is enough
      {0, 10, 300, 311, 0},    // 55 slots missing, items stay
      {5, 10, 246, 257, 5},    // unwrapped with the head above 0
      {250, 10, 245, 256, 250},
      {250, 10, 300, 311, 305},  // wrapped: the upper part moves up by 55
      {0, 10, -5, 256, 0},
  };
  for (const Case &c : cases) {
    IntDeque deque = ring_at (c.read, c.count);
    const auto before = items_of (deque);
    // The tail keeps its slot in every case: only the part from the head to the old top moves, and
    // only when the ring is wrapped.
    const LENGTH tail = deque.tail ();
    deque.reserve (c.len);
    EXPECT_EQ (deque.size (), c.size) << c.read << " " << c.len;
    EXPECT_EQ (deque.head (), c.head);
    EXPECT_EQ (deque.tail (), tail);
    EXPECT_EQ (items_of (deque), before);
    // The room is there: len more items do not grow the storage.
    const LENGTH size = deque.size ();
    for (LENGTH i = 0; i < c.len; i++)
      deque.add (i);
    EXPECT_EQ (deque.size (), size);
  }
}

// The ring keeps one slot free: storage taken from nothing has room for exactly len items.
TEST (Deque, ReserveWithoutStorageGivesRoomForThatMany) {
  IntDeque deque;
  deque.reserve (10);
  EXPECT_EQ (deque.size (), 11);
  EXPECT_TRUE (deque.empty ());
  for (__int64 i = 0; i < 10; i++)
    deque.add (i);
  EXPECT_EQ (deque.size (), 11);
  // Eleven slots are full with ten items. This growth adds 256 slots instead of doubling, so 11
  // becomes 267.
  deque.add (10);
  EXPECT_EQ (deque.size (), 267);
  EXPECT_EQ (deque.length (), 11);

  IntDeque one;
  one.reserve (1);
  EXPECT_EQ (one.size (), 2);
  one.add (4);
  EXPECT_EQ (one.size (), 2);
  EXPECT_EQ (items_of (one), (std::vector<__int64> {4}));

  IntDeque none;
  // Asking for nothing must not even allocate the spare slot.
  none.reserve (0);
  EXPECT_EQ (none.size (), 0);

  // A total beyond any storage is refused and changes nothing.
  const LENGTH huge = 9223372036854775807;
  EXPECT_FAILS ("r1x > 0", none.reserve (huge));
  EXPECT_EQ (none.size (), 0);
  IntDeque held = ring_at (250, 10);
  EXPECT_FAILS ("len > 0", held.reserve (huge));
  EXPECT_EQ (held.size (), 256);
  EXPECT_EQ (held.head (), 250);
  EXPECT_EQ (held.length (), 10);
}

TEST (Deque, AppandCopiesTheOthersItemsHeadFirst) {
  IntDeque deque;
  deque.add (1);
  // The source is wrapped, with its items in slots 255 and 0; a copy in slot order would give 1,
  // 0.
  IntDeque other = ring_at (255, 2);
  deque.appand (other);
  EXPECT_EQ (items_of (deque), (std::vector<__int64> {1, 0, 1}));
  EXPECT_EQ (items_of (other), (std::vector<__int64> {0, 1}));
  EXPECT_EQ (other.head (), 255);

  IntDeque empty;
  deque.appand (empty);
  EXPECT_EQ (items_of (deque), (std::vector<__int64> {1, 0, 1}));
  IntDeque none;
  // Appending an empty deque to one without storage must not allocate.
  none.appand (empty);
  EXPECT_EQ (none.size (), 0);
  none.appand (none);
  EXPECT_EQ (none.size (), 0);

  // Appending itself doubles the contents.
  deque.appand (deque);
  EXPECT_EQ (items_of (deque), (std::vector<__int64> {1, 0, 1, 1, 0, 1}));
}

TEST (Deque, IterationVisitsTheOccupiedSlotsInOrder) {
  std::vector<__int64> seen;
  const IntDeque none;
  for (const __int64 i : none)
    seen.push_back (i);
  EXPECT_TRUE (seen.empty ());
  // Without storage there is no slot to name, so both ends hold VAR_NONE, compare equal, and the
  // loop body never runs.
  EXPECT_EQ (none.begin ().index (), VAR_NONE);
  EXPECT_EQ (none.end ().index (), VAR_NONE);

  IntDeque deque = ring_at (254, 4);
  // The loop crosses from slot 255 to slot 0 and yields references, so the additions land in the
  // deque.
  for (auto &i : deque)
    i += 10;
  for (const __int64 i : std::as_const (deque))
    seen.push_back (i);
  EXPECT_EQ (seen, (std::vector<__int64> {10, 11, 12, 13}));
}

TEST (Deque, CopyIsDeep) {
  IntDeque deque = ring_at (200, 100);
  IntDeque copy (deque);
  copy.get (copy.head ()) = 77;
  EXPECT_EQ (deque.get (deque.head ()), 0);
  // The copy keeps the slot layout, head at 200, and is not packed down to slot 0.
  EXPECT_EQ (copy.head (), deque.head ());
  IntDeque assigned;
  assigned.add (5);
  assigned = deque;
  EXPECT_EQ (items_of (assigned), items_of (deque));
  // Self-assignment goes through a reference, which keeps compilers from warning about it; the
  // items must survive.
  const IntDeque &same = assigned;
  assigned = same;
  EXPECT_EQ (items_of (assigned), items_of (deque));
}

TEST (Deque, MovedFromDequeIsEmptyAndUsable) {
  IntDeque deque = ring_at (100, 3);
  IntDeque moved (std::move (deque));
  EXPECT_EQ (items_of (moved), (std::vector<__int64> {0, 1, 2}));
  EXPECT_EQ (deque.size (), 0);
  EXPECT_EQ (deque.length (), 0);
  EXPECT_TRUE (deque.empty ());
  EXPECT_FAILS ("!empty ()", deque.head ());
  // The emptied source must not keep its old ends: the next add lands in slot 0, not at 103.
  deque.add (4);
  EXPECT_EQ (deque.head (), 0);
  EXPECT_EQ (items_of (deque), (std::vector<__int64> {4}));

  IntDeque target;
  target = std::move (moved);
  EXPECT_EQ (items_of (target), (std::vector<__int64> {0, 1, 2}));
  EXPECT_TRUE (moved.empty ());
  EXPECT_EQ (moved.length (), 0);
  moved.add (9);
  EXPECT_EQ (moved.get (0), 9);
  IntDeque &same = target;
  // A move onto itself must not release the storage it is about to take over.
  target = std::move (same);
  EXPECT_EQ (target.length (), 3);
}

TEST (Deque, OwningItemsSurviveWrappedGrowth) {
  Kovo::Deque<std::string> deque;
  for (int i = 0; i < 100; i++)
    deque.add (std::string (40, 'x'));
  // Taking all hundred items puts the head at slot 100. The ring is therefore wrapped at both
  // growths, with the 256th and the 512th of the 700 items.
  for (int i = 0; i < 100; i++)
    deque.take ();
  std::vector<std::string> expected;
  for (int i = 0; i < 700; i++) {
    std::string text = "item number " + std::to_string (i) + " with text long enough for the heap";
    // The copy has to be stored before the move below empties text.
    expected.push_back (text);
    deque.add (std::move (text));
  }
  EXPECT_EQ (deque.size (), 1024);
  EXPECT_EQ (items_of (deque), expected);
  std::string out;
  deque.take (out);
  EXPECT_EQ (out, expected.front ());
}

TEST (Deque, MoveOnlyItems) {
  Kovo::Deque<std::unique_ptr<int>> deque;
  // 300 items force one growth, which can only move them, as unique_ptr has no copy.
  for (int i = 0; i < 300; i++)
    deque.add (std::make_unique<int> (i));
  EXPECT_EQ (deque.size (), 512);
  std::unique_ptr<int> item;
  deque.take (item);
  ASSERT_NE (item, nullptr);
  EXPECT_EQ (*item, 0);
  EXPECT_EQ (*deque.get (deque.tail ()), 299);
}

TEST (Deque, AddOfAnItemHeldInTheDequeSurvivesTheGrowth) {
  Kovo::Deque<std::string> deque;
  for (int i = 0; i < 255; i++)
    deque.add ("long enough to live on the heap, number " + std::to_string (i));
  // The ring holds 255 items, so this add grows while its argument refers to an item inside the
  // old storage. That item must be copied before the old storage goes away, or the reference
  // dangles.
  deque.add (deque.get (deque.head ()));
  EXPECT_EQ (deque.size (), 512);
  EXPECT_EQ (deque.get (deque.tail ()), deque.get (deque.head ()));
}

TEST (Deque, FailedGrowthLeavesTheDequeAsItWas) {
  struct Case {
    LENGTH read;
    LENGTH fault;
    const char *condition;
  };
  // One block per heap buffer: its owner and elements together.
  const Case cases[] = {{0, 1, "r2x != nullptr"}, {100, 1, "r2x != nullptr"}};
  // With 255 items the next one needs new storage. Head 0 tests the growth in place, head 100 the
  // one that moves the upper part.
  for (const Case &c : cases) {
    IntDeque deque = ring_at (c.read, 255);
    const auto before = items_of (deque);
    const LENGTH head = deque.head ();
    const LENGTH tail = deque.tail ();
    {
      // The faults are confined to this block so that the add after it can allocate. add, insert
      // and reserve each get one of their own, and none of them may have moved an end or an item
      // when it fails.
      kovo_test::HeapFault injected (c.fault);
      EXPECT_FAILS (c.condition, deque.add (255));
      kovo_test::HeapFault again (c.fault);
      EXPECT_FAILS (c.condition, deque.insert ());
      kovo_test::HeapFault third (c.fault);
      EXPECT_FAILS (c.condition, deque.reserve (1));
    }
    EXPECT_EQ (deque.size (), 256);
    EXPECT_EQ (deque.length (), 255);
    EXPECT_EQ (deque.head (), head);
    EXPECT_EQ (deque.tail (), tail);
    EXPECT_EQ (items_of (deque), before);
    deque.add (255);
    EXPECT_EQ (deque.size (), 512);
    EXPECT_EQ (deque.length (), 256);
    EXPECT_EQ (items_of (deque).back (), 255);
  }
  IntDeque none;
  {
    kovo_test::HeapFault injected (1);
    EXPECT_FAILS ("r2x != nullptr", none.add (1));
  }
  EXPECT_EQ (none.size (), 0);
  EXPECT_TRUE (none.empty ());
}

TEST (Deque, FailedGrowthKeepsAMovedInItemWithTheCaller) {
  Kovo::Deque<std::string> deque;
  for (int i = 0; i < 255; i++)
    deque.add (std::to_string (i));
  std::string item = "kept by the caller when the growth fails";
  {
    kovo_test::HeapFault injected (1);
    // std::move is only a cast; the text leaves the caller when the deque constructs or assigns
    // from it. The growth therefore has to succeed before the item is touched.
    EXPECT_FAILS ("r2x != nullptr", deque.add (std::move (item)));
  }
  EXPECT_EQ (item, "kept by the caller when the growth fails");
  EXPECT_EQ (deque.length (), 255);
  EXPECT_EQ (deque.get (deque.tail ()), "254");
}

TEST (Deque, RandomOperationsMatchStdDeque) {
  std::mt19937_64 random (7);
  IntDeque deque;
  std::deque<__int64> model;
  for (int step = 0; step < 200000; step++) {
    // Half of the steps add an item and six in sixteen remove one, so the ring tends to fill and
    // grow. The clear further down comes about once in 1024 steps.
    const auto op = random () % 16;
    if (op < 6) {
      const __int64 item = __int64 (random ());
      deque.add (item);
      model.push_back (item);
    } else if (op < 8) {
      const __int64 item = __int64 (random ());
      // The index is fetched in a statement of its own because insert may replace the storage that
      // get refers into.
      const LENGTH ix = deque.insert ();
      deque.get (ix) = item;
      model.push_back (item);
    } else if (op < 11) {
      if (model.empty ()) {
        EXPECT_FAILS ("!empty ()", deque.take ());
      } else {
        __int64 item = 0;
        deque.take (item);
        ASSERT_EQ (item, model.front ());
        model.pop_front ();
      }
    } else if (op < 14) {
      if (model.empty ()) {
        EXPECT_FAILS ("!empty ()", deque.pop ());
      } else {
        deque.pop ();
        model.pop_back ();
      }
    } else if (op == 14) {
      deque.reserve (LENGTH (random () % 64));
    } else if (random () % 64 == 0) {
      deque.clear ();
      model.clear ();
    }
    ASSERT_EQ (deque.length (), LENGTH (model.size ()));
    ASSERT_EQ (deque.empty (), model.empty ());
    // A free slot is always left between the write end and the head.
    ASSERT_TRUE (deque.size () == 0 || deque.length () < deque.size ());
    if (!model.empty ()) {
      ASSERT_EQ (deque.get (deque.head ()), model.front ());
      ASSERT_EQ (deque.get (deque.tail ()), model.back ());
    }
    // Comparing every item is costly, so it happens on each 101st step only; the ends and the
    // length are checked on all of them.
    if (step % 101 == 0) {
      for (LENGTH i = 0; i < deque.length (); i++)
        ASSERT_EQ (deque.get (deque.find_pos (i)), model[std::size_t (i)]);
    }
  }
}

}  // namespace
