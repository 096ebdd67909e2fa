// Priority: the heap's growth, the order of equal and array keys, and a failed growth that leaves the heap as it was.

#include "tests/support/failure.h"

#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/array/priority.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using Kovo::VAR_NONE;

using Key = Kovo::Array<__int64, ARGC<2>>;
using DoubleHeap = Kovo::Priority<double>;
using KeyHeap = Kovo::Priority<Key>;

// Takes every entry, smallest first, and returns the map values in that order.
template <class HEAP>
std::vector<LENGTH> drain (HEAP &heap) {
  // The heap is taken by reference and is empty afterwards. A test that still needs the entries
  // has to drain a copy.
  std::vector<LENGTH> ret;
  while (!heap.empty ()) {
    ret.push_back (heap.map_at (heap.head ()));
    heap.take ();
  }
  return ret;
}

TEST (Priority, FirstAddGives256Entries) {
  DoubleHeap heap;
  EXPECT_EQ (heap.size (), 0);
  EXPECT_TRUE (heap.empty ());
  // Until something has been placed there is no position to report.
  EXPECT_EQ (heap.top (), VAR_NONE);
  heap.add (1.5, 7);
  EXPECT_EQ (heap.size (), 256);
  EXPECT_EQ (heap.length (), 1);
  EXPECT_EQ (heap.map_at (heap.head ()), 7);
  EXPECT_EQ (heap.get (0).mItem, 1.5);
}

TEST (Priority, GrowthSequence) {
  struct Case {
    LENGTH capacity;
    LENGTH initial;
    std::vector<LENGTH> sizes;
  };
  // A nonzero capacity reserves one entry more than asked, since the length must stay below the
  // size. Growth takes the larger of doubling and adding 256: 11 becomes 267, then 534, then 1068.
  // Capacity 0 reserves nothing.
  const Case cases[] = {
      {0, 0, {256, 512, 1024}},
      {10, 11, {267, 534, 1068}},
      {255, 256, {512, 1024}},
  };
  for (const Case &c : cases) {
    DoubleHeap heap (c.capacity);
    EXPECT_EQ (heap.size (), c.initial);
    std::vector<LENGTH> sizes;
    std::vector<LENGTH> at;
    for (LENGTH i = 0; i < 600; i++) {
      const LENGTH before = heap.size ();
      // The keys fall from 600 to 1, so each new entry is the smallest so far and has to rise to
      // the root.
      heap.add (double (600 - i), i);
      if (heap.size () != before) {
        sizes.push_back (heap.size ());
        at.push_back (i + 1);
      }
      ASSERT_LT (heap.length (), heap.size ());
    }
    EXPECT_EQ (sizes, c.sizes) << c.capacity;
    // Capacity adds never grow; the next one does.
    if (c.capacity > 0) {
      EXPECT_EQ (at.front (), c.capacity + 1);
    }
  }
}

TEST (Priority, CapacityBeyondTheStorageIsRefused) {
  // With the one extra entry, -1 comes to zero entries, and the largest 64-bit value has no room
  // for the extra one. Different checks refuse the two.
  EXPECT_FAILS ("len > 0", DoubleHeap (-1));
  EXPECT_FAILS ("r1x > 0", DoubleHeap (9223372036854775807));
}

TEST (Priority, EqualItemsComeOutByHeapPosition) {
  DoubleHeap heap;
  for (LENGTH i = 0; i < 3; i++)
    heap.add (2.0, i);
  // Taking entry 0 moves the last entry, 2, to the root. Entry 1 is equal, not smaller, so nothing
  // is exchanged and 2 comes out before 1.
  EXPECT_EQ (drain (heap), (std::vector<LENGTH> {0, 2, 1}));
}

TEST (Priority, AmongEqualChildrenTheLeftOneRises) {
  DoubleHeap heap;
  heap.add (1.0, 0);
  heap.add (2.0, 1);
  heap.add (2.0, 2);
  heap.add (3.0, 3);
  // After the first take, 3.0 sits at the root above two equal children. If the right one rose
  // instead, the order would be 0, 2, 1, 3.
  EXPECT_EQ (drain (heap), (std::vector<LENGTH> {0, 1, 2, 3}));
}

TEST (Priority, ArrayKeysCompareLexicographically) {
  KeyHeap heap;
  heap.add (Key {2, 0}, 0);
  heap.add (Key {1, 7}, 1);
  heap.add (Key {1, 5}, 2);
  heap.add (Key {-3, 9}, 3);
  EXPECT_EQ (drain (heap), (std::vector<LENGTH> {3, 2, 1, 0}));

  // Two equal keys are never exchanged: the first stays at the root.
  heap.add (Key {1, 1}, 10);
  // The second key settles at position 1, because rising needs a strictly smaller key than the
  // parent's.
  heap.add (Key {1, 1}, 11);
  EXPECT_EQ (heap.top (), 1);
  EXPECT_EQ (drain (heap), (std::vector<LENGTH> {10, 11}));
}

TEST (Priority, TopTellsWhereTheLastPlacedEntrySettled) {
  DoubleHeap heap;
  heap.add (5.0, 0);
  EXPECT_EQ (heap.top (), 0);
  // 3.0 is placed behind 5.0 and rises past it, so the reported position is the root and not the
  // end of the heap.
  heap.add (3.0, 1);
  EXPECT_EQ (heap.top (), 0);
  heap.add (4.0, 2);
  EXPECT_EQ (heap.top (), 2);
  heap.add (10.0, 3);
  EXPECT_EQ (heap.top (), 3);
  // Heap [3, 5, 4, 10]: the former last entry 10 sinks below 4.
  heap.take ();
  EXPECT_EQ (heap.top (), 2);
  EXPECT_EQ (heap.map_at (2), 3);
  EXPECT_EQ (heap.map_at (heap.head ()), 2);
  heap.take ();
  heap.take ();
  heap.take ();
  EXPECT_TRUE (heap.empty ());
  EXPECT_EQ (heap.length (), 0);
  // Taking the last entry leaves top () at 0 and does not return it to VAR_NONE, so top () cannot
  // be used to tell whether the heap is empty.
  EXPECT_EQ (heap.top (), 0);
  EXPECT_FAILS ("!empty ()", heap.head ());
  EXPECT_FAILS ("!empty ()", heap.take ());
  EXPECT_EQ (heap.top (), 0);
}

TEST (Priority, MapAtChecks) {
  DoubleHeap heap;
  // VAR_NONE is passed through before the bounds are checked, so it is accepted even by a heap
  // with no storage.
  EXPECT_EQ (heap.map_at (VAR_NONE), VAR_NONE);
  EXPECT_FAILS ("index >= 0 && index < size ()", heap.map_at (0));
  heap.add (1.0, 4);
  EXPECT_EQ (heap.map_at (VAR_NONE), VAR_NONE);
  EXPECT_FAILS ("index >= 0 && index < size ()", heap.map_at (256));
  EXPECT_FAILS ("index >= 0 && index < size ()", heap.map_at (-2));
  EXPECT_FAILS ("!empty ()", DoubleHeap ().head ());
}

TEST (Priority, FailedGrowthLeavesTheHeapAsItWas) {
  struct Case {
    LENGTH fault;
    const char *condition;
  };
  // One block per heap buffer: its owner and elements together.
  for (const Case &c : {Case {1, "r2x != nullptr"}}) {
    DoubleHeap heap (10);
    // The keys are a permutation of 0 to 9. Since 7 * 3 = 21 leaves 1, key k belongs to entry (k *
    // 3) % 10, which gives the expected order 0, 3, 6, 9 and so on.
    for (LENGTH i = 0; i < 10; i++)
      heap.add (double ((i * 7) % 10), i);
    const LENGTH top = heap.top ();
    {
      kovo_test::HeapFault injected (c.fault);
      EXPECT_FAILS (c.condition, heap.add (-1.0, 99));
    }
    EXPECT_EQ (heap.size (), 11);
    EXPECT_EQ (heap.length (), 10);
    EXPECT_EQ (heap.top (), top);
    // Draining empties a heap, so a copy is drained and the original is kept for the add that must
    // now succeed.
    DoubleHeap copy (heap);
    std::vector<LENGTH> order;
    for (LENGTH i = 0; i < 10; i++)
      order.push_back ((i * 3) % 10);
    EXPECT_EQ (drain (copy), order);
    heap.add (-1.0, 99);
    EXPECT_EQ (heap.size (), 267);
    EXPECT_EQ (heap.map_at (heap.head ()), 99);
    EXPECT_EQ (heap.length (), 11);

    DoubleHeap none;
    {
      kovo_test::HeapFault injected (c.fault);
      EXPECT_FAILS (c.condition, none.add (1.0, 1));
    }
    EXPECT_EQ (none.size (), 0);
    EXPECT_TRUE (none.empty ());
    EXPECT_EQ (none.top (), VAR_NONE);
  }
}

TEST (Priority, AddOfAnItemHeldInTheHeapSurvivesTheGrowth) {
  DoubleHeap heap (2);
  heap.add (4.0, 0);
  heap.add (8.0, 1);
  EXPECT_EQ (heap.size (), 3);
  // The argument refers to an item inside the storage that this add replaces, growing it from 3 to
  // 259 entries. The value has to be used or saved before the old storage goes.
  heap.add (heap.get (0).mItem, 2);
  EXPECT_EQ (heap.size (), 259);
  EXPECT_EQ (drain (heap), (std::vector<LENGTH> {0, 2, 1}));
}

TEST (Priority, MovedFromHeapIsEmptyAndUsable) {
  DoubleHeap heap;
  heap.add (2.0, 0);
  heap.add (1.0, 1);
  DoubleHeap moved (std::move (heap));
  EXPECT_TRUE (heap.empty ());
  EXPECT_EQ (heap.size (), 0);
  EXPECT_EQ (heap.top (), VAR_NONE);
  heap.add (3.0, 2);
  EXPECT_EQ (drain (heap), (std::vector<LENGTH> {2}));
  DoubleHeap target;
  target = std::move (moved);
  EXPECT_TRUE (moved.empty ());
  moved.add (1.0, 5);
  EXPECT_EQ (drain (moved), (std::vector<LENGTH> {5}));
  DoubleHeap copy;
  copy = target;
  // Draining the source first shows that the copy has entries of its own.
  EXPECT_EQ (drain (target), (std::vector<LENGTH> {1, 0}));
  EXPECT_EQ (drain (copy), (std::vector<LENGTH> {1, 0}));
}

TEST (Priority, RandomDoublesComeOutInTheOrderOfStdPriorityQueue) {
  std::mt19937_64 random (11);
  std::uniform_real_distribution<double> dist (0.0, 100.0);
  DoubleHeap heap;
  std::priority_queue<double, std::vector<double>, std::greater<>> model;
  // Indexed by map value: each entry is added with the index its key is about to get here.
  std::vector<double> keys;
  for (int step = 0; step < 100000; step++) {
    if (random () % 3 != 0 || model.empty ()) {
      // Few distinct values, so that ties are common.
      const double key = double (int (dist (random))) / 4.0;
      heap.add (key, LENGTH (keys.size ()));
      keys.push_back (key);
      model.push (key);
    } else {
      const LENGTH map = heap.map_at (heap.head ());
      // Only items are compared with the model, because it may order equal keys differently.
      ASSERT_EQ (heap.get (heap.head ()).mItem, model.top ());
      // The map value travels with its item.
      ASSERT_EQ (keys[std::size_t (map)], model.top ());
      heap.take ();
      model.pop ();
    }
    ASSERT_EQ (heap.length (), LENGTH (model.size ()));
  }
}

TEST (Priority, RandomArrayKeysComeOutInTheOrderOfStdPriorityQueue) {
  std::mt19937_64 random (12);
  KeyHeap heap;
  using Pair = std::pair<__int64, __int64>;
  // std::greater turns the standard queue, which puts the largest first, into one that puts the
  // smallest first.
  std::priority_queue<Pair, std::vector<Pair>, std::greater<>> model;
  for (int step = 0; step < 50000; step++) {
    if (random () % 3 != 0 || model.empty ()) {
      const __int64 a = __int64 (random () % 20);
      const __int64 b = -__int64 (random () % 20);
      heap.add (Key {a, b}, step);
      model.push ({a, b});
    } else {
      // This is a reference into the heap, so both parts are compared before take () moves the
      // entries.
      const Key &key = heap.get (heap.head ()).mItem;
      ASSERT_EQ (key[0], model.top ().first);
      ASSERT_EQ (key[1], model.top ().second);
      heap.take ();
      model.pop ();
    }
  }
}

}  // namespace
