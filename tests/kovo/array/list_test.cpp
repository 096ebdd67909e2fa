// List: the pool of nodes and its reuse, the ends, exchanges and the checks that leave the list unchanged.

#include "tests/support/failure.h"

#include <list>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "kovo/array/list.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using Kovo::VAR_NONE;

using IntList = Kovo::List<__int64>;
using FixedList = Kovo::List<__int64, ARGC<-1>>;

// The range hands out slots in chain order, head first, so the vector shows how the nodes are
// linked from left to right, not the slot numbers in sorted order.
std::vector<LENGTH> slots_of (const Kovo::Array<LENGTH, ARGC<-2>> &range) {
  std::vector<LENGTH> ret;
  for (const LENGTH i : range)
    ret.push_back (i);
  return ret;
}

// Reads through the list's own iterator, so a test that compares this as well as slots_of checks
// the items and the links separately.
template <class LIST>
std::vector<__int64> items_of (const LIST &list) {
  std::vector<__int64> ret;
  for (const auto &i : list)
    ret.push_back (i);
  return ret;
}

// Walks the chain backwards through the left links by removing the tail until
// the list is empty; a wrong left link shows as a wrong order or a failed check.
std::vector<LENGTH> backward_slots (IntList list) {
  // The parameter is a copy, so draining it leaves the caller's list intact. The result means
  // something only because a copy keeps its nodes in the same slots: callers compare these numbers
  // with slots of the original.
  std::vector<LENGTH> ret;
  while (!list.empty ()) {
    // The slot is noted before the removal, because afterwards tail () no longer names this node.
    ret.push_back (list.tail ());
    list.remove (list.tail ());
  }
  return ret;
}

// A move-only node record shaped like the view cache entry: an offset and an
// owning reference to a view, taken over on move and released on destruction.
int gLiveViews = 0;

// gLiveViews equals the number of View objects alive: copying is deleted, so no object can come
// into being without passing the counting constructor.
struct View {
  View () { gLiveViews++; }
  View (const View &) = delete;
  View &operator= (const View &) = delete;
  ~View () { gLiveViews--; }
};

struct CacheRecord {
  __int64 mOffset;
  View *mView;

  CacheRecord () : mOffset (0), mView (nullptr) {}
  // Taking the pointer out of the source leaves it nothing to delete. Otherwise the destructor of
  // the old record would release a view that the new record still holds.
  CacheRecord (CacheRecord &&that) noexcept : mOffset (that.mOffset), mView (std::exchange (that.mView, nullptr)) {}
  // With copying and both assignments deleted, a list of these records can only construct them in
  // place or by move; list code that assigned one would not compile.
  CacheRecord (const CacheRecord &) = delete;
  CacheRecord &operator= (const CacheRecord &) = delete;
  CacheRecord &operator= (CacheRecord &&) = delete;
  ~CacheRecord () {
    if (mView != nullptr)
      delete mView;
    mView = nullptr;
  }
};

using CacheList = Kovo::List<CacheRecord>;

// Copying a list follows its item: __int64 can be copied and CacheRecord cannot, yet both lists
// can be moved. The fixed form can be neither copied nor moved, even with plain items.
static_assert (std::is_copy_constructible_v<IntList>);
static_assert (std::is_move_constructible_v<IntList>);
static_assert (!std::is_copy_constructible_v<CacheList>);
static_assert (std::is_move_constructible_v<CacheList>);
static_assert (std::is_move_assignable_v<CacheList>);
static_assert (!std::is_copy_constructible_v<FixedList>);
static_assert (!std::is_move_constructible_v<FixedList>);
static_assert (!std::is_move_assignable_v<FixedList>);

TEST (List, AddToEmptyMakesTheNodeFirstAndLast) {
  IntList list;
  EXPECT_TRUE (list.empty ());
  list.add (7);
  EXPECT_EQ (list.head (), 0);
  EXPECT_EQ (list.tail (), 0);
  EXPECT_EQ (list.length (), 1);
  EXPECT_EQ (list[0], 7);
  // No neighbours: removing the node empties both ends.
  list.remove (0);
  EXPECT_TRUE (list.empty ());
  EXPECT_EQ (list.range ().length (), 0);
  // The freed slot 0 is handed out again, and its node is once more both ends of the list.
  list.add (8);
  EXPECT_EQ (list.head (), 0);
  EXPECT_EQ (list.tail (), 0);
}

TEST (List, FirstAddGrowsThePoolTo256AndSlotsCountUp) {
  IntList list;
  EXPECT_EQ (list.size (), 0);
  EXPECT_EQ (list.add (), 0);
  EXPECT_EQ (list.size (), 256);
  EXPECT_EQ (list.add (), 1);
  EXPECT_EQ (list.add (), 2);
  // A node added without an item holds zero, so callers may read it before they write to it.
  EXPECT_EQ (list[1], 0);
}

TEST (List, FreedSlotIsReusedAndRangeFollowsTheChain) {
  IntList list;
  list.add (10);
  list.add (11);
  list.add (12);
  list.remove (0);
  // Slot 0 is the free one and takes 13, but the node still joins at the tail. The chain becomes
  // 1, 2, 0, so slot order and list order part here.
  list.add (13);
  EXPECT_EQ (list[0], 13);
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {1, 2, 0}));
  EXPECT_EQ (items_of (list), (std::vector<__int64> {11, 12, 13}));
  EXPECT_EQ (backward_slots (list), (std::vector<LENGTH> {0, 2, 1}));
}

TEST (List, RemoveUpdatesTheEnds) {
  struct Case {
    LENGTH removed;
    std::vector<LENGTH> slots;
  };
  // The three cases take out the head, the middle and the tail of the chain 0, 1, 2. Removing slot
  // 1 must leave both ends alone; the other two each move one end.
  for (const Case &c : {Case {0, {1, 2}}, Case {1, {0, 2}}, Case {2, {0, 1}}}) {
    IntList list;
    for (__int64 i = 0; i < 3; i++)
      list.add (i);
    list.remove (c.removed);
    EXPECT_EQ (slots_of (list.range ()), c.slots) << c.removed;
    EXPECT_EQ (list.head (), c.slots.front ());
    EXPECT_EQ (list.tail (), c.slots.back ());
    EXPECT_EQ (backward_slots (list), (std::vector<LENGTH> {c.slots[1], c.slots[0]}));
  }
}

TEST (List, EmptyListRefusesTakeHeadAndTail) {
  IntList list;
  EXPECT_FAILS ("!empty ()", list.take ());
  EXPECT_FAILS ("!empty ()", list.head ());
  EXPECT_FAILS ("!empty ()", list.tail ());
  list.add (1);
  list.take ();
  // A list emptied by take () must refuse just like a new one, although its pool of 256 slots
  // remains.
  EXPECT_FAILS ("!empty ()", list.take ());
  EXPECT_EQ (list.length (), 0);
  EXPECT_EQ (list.size (), 256);
}

TEST (List, TakeRemovesTheFront) {
  IntList list;
  list.add (1);
  list.add (2);
  list.take ();
  EXPECT_EQ (list.head (), 1);
  EXPECT_EQ (list.tail (), 1);
  EXPECT_EQ (list[1], 2);
  // The new first node has no left neighbour: it can be removed on its own.
  list.add (3);
  // Item 3 went into slot 0, which take () had freed, so the chain here is 1, 0 and slot 1 is the
  // head.
  list.remove (1);
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {0}));
  list.take ();
  EXPECT_TRUE (list.empty ());
  EXPECT_FAILS ("!empty ()", list.head ());
}

TEST (List, AccessChecksLeaveTheListUnchanged) {
  IntList list;
  list.add (1);
  list.add (2);
  // Slot 5 lies inside the pool of 256 but was never handed out, so the bounds check lets it
  // through and the check for use refuses it. Indexes -1 and 256 already fail at the bounds.
  EXPECT_FAILS ("used (index)", list.remove (5));
  EXPECT_FAILS ("used (index)", list[5]);
  EXPECT_FAILS ("used (index)", list.exchange (0, 5));
  EXPECT_FAILS ("index >= 0 && index < size ()", list.remove (-1));
  EXPECT_FAILS ("index >= 0 && index < size ()", list[256]);
  EXPECT_FAILS ("index >= 0 && index < size ()", list.exchange (256, 0));
  list.remove (0);
  EXPECT_FAILS ("used (index)", list.remove (0));
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {1}));
  EXPECT_EQ (list.length (), 1);
}

TEST (List, ExchangeSwapsPlacesAndKeepsSlotsAndItems) {
  struct Case {
    LENGTH index1;
    LENGTH index2;
    std::vector<LENGTH> slots;
  };
  // Neighbours link to each other, so they are a separate case from nodes with another between
  // them. Both argument orders must agree: exchanging 0 with 2, or 2 with 0, turns 0, 1, 2 into 2,
  // 1, 0. A node exchanged with itself changes nothing.
  const Case cases[] = {
      {0, 2, {2, 1, 0}}, {2, 0, {2, 1, 0}}, {0, 1, {1, 0, 2}}, {1, 0, {1, 0, 2}},
      {1, 2, {0, 2, 1}}, {2, 1, {0, 2, 1}}, {1, 1, {0, 1, 2}}, {0, 0, {0, 1, 2}},
  };
  for (const Case &c : cases) {
    IntList list;
    for (__int64 i = 0; i < 3; i++)
      list.add (100 + i);
    list.exchange (c.index1, c.index2);
    EXPECT_EQ (slots_of (list.range ()), c.slots) << c.index1 << ", " << c.index2;
    EXPECT_EQ (list.head (), c.slots.front ());
    EXPECT_EQ (list.tail (), c.slots.back ());
    // Only the links change. Slot i still holds 100 + i, so slot numbers a caller has kept stay
    // valid after an exchange.
    for (LENGTH i = 0; i < 3; i++)
      EXPECT_EQ (list[i], 100 + i);
    EXPECT_EQ (backward_slots (list), (std::vector<LENGTH> {c.slots[2], c.slots[1], c.slots[0]}));
  }
}

TEST (List, ExchangeOfTwoNodesAndWithTheTail) {
  IntList list;
  list.add (1);
  list.add (2);
  list.exchange (0, 1);
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {1, 0}));
  EXPECT_EQ (backward_slots (list), (std::vector<LENGTH> {0, 1}));
  // Bringing a node to the back, as the view cache does.
  list.add (3);
  // Before this call the chain is 1, 0, 2. Slots 1 and 2 trade places, which gives 2, 0, 1.
  list.exchange (1, list.tail ());
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {2, 0, 1}));
}

TEST (List, FixedCapacityRefusesToGrow) {
  FixedList list (2);
  EXPECT_EQ (list.size (), 2);
  list.add (1);
  list.add (2);
  // Both slots are taken and this form has no way to enlarge its pool. The refusal must come
  // before any link is touched, as the checks below show.
  EXPECT_FAILS ("false", list.add (3));
  EXPECT_FAILS ("false", list.add ());
  EXPECT_EQ (list.length (), 2);
  EXPECT_EQ (list.size (), 2);
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {0, 1}));
  list.take ();
  // The slot freed by take () is enough for another add: item 3 goes into slot 0, behind item 2 in
  // slot 1.
  list.add (3);
  EXPECT_EQ (slots_of (list.range ()), (std::vector<LENGTH> {1, 0}));
  std::vector<__int64> items;
  for (auto &i : list) {
    i *= 10;
    items.push_back (i);
  }
  EXPECT_EQ (items, (std::vector<__int64> {20, 30}));
}

TEST (List, ClearKeepsTheSlotCount) {
  IntList list;
  for (__int64 i = 0; i < 5; i++)
    list.add (i);
  list.clear ();
  EXPECT_TRUE (list.empty ());
  EXPECT_EQ (list.size (), 256);
  EXPECT_FAILS ("!empty ()", list.head ());
  EXPECT_EQ (list.add (), 0);
  EXPECT_EQ (list.add (), 1);
}

TEST (List, ConstructedWithACountHasThatManyFreeSlots) {
  IntList list (3);
  EXPECT_EQ (list.size (), 3);
  EXPECT_TRUE (list.empty ());
  for (LENGTH i = 0; i < 3; i++)
    EXPECT_EQ (list.add (), i);
  EXPECT_EQ (list.size (), 3);
  EXPECT_EQ (list.add (), 3);
  // Growth adds at least 256 slots: 3 + 256 = 259, where doubling alone would give 6.
  EXPECT_EQ (list.size (), 259);
}

TEST (List, CopyIsDeepAndKeepsSlots) {
  IntList list;
  for (__int64 i = 0; i < 4; i++)
    list.add (i);
  list.remove (1);
  IntList copy (list);
  EXPECT_EQ (slots_of (copy.range ()), (std::vector<LENGTH> {0, 2, 3}));
  copy[0] = 50;
  // Both changes to the copy must leave the source alone, which would fail if the two lists shared
  // a pool.
  copy.add (9);
  EXPECT_EQ (list[0], 0);
  EXPECT_EQ (items_of (list), (std::vector<__int64> {0, 2, 3}));
  EXPECT_EQ (items_of (copy), (std::vector<__int64> {50, 2, 3, 9}));
}

TEST (List, MovedFromListIsEmptyAndUsable) {
  IntList list;
  list.add (1);
  list.add (2);
  IntList moved (std::move (list));
  EXPECT_EQ (items_of (moved), (std::vector<__int64> {1, 2}));
  EXPECT_TRUE (list.empty ());
  EXPECT_EQ (list.size (), 0);
  EXPECT_EQ (list.range ().length (), 0);
  // The moved-from list has no pool left, so this add has to build a new one and starts again at
  // slot 0.
  list.add (3);
  EXPECT_EQ (list.head (), 0);
  EXPECT_EQ (items_of (list), (std::vector<__int64> {3}));

  IntList target;
  target.add (7);
  target = std::move (moved);
  EXPECT_EQ (items_of (target), (std::vector<__int64> {1, 2}));
  EXPECT_TRUE (moved.empty ());
  moved.add (4);
  EXPECT_EQ (items_of (moved), (std::vector<__int64> {4}));
  // Resetting by assigning a fresh list.
  target = IntList ();
  EXPECT_TRUE (target.empty ());
  // Assigning a fresh list gives up the pool as well, unlike clear (), which keeps its 256 slots.
  EXPECT_EQ (target.size (), 0);
}

TEST (List, MoveOnlyRecordsAreFilledInPlaceAndReleasedOnce) {
  // The counter is global, so it is reset here to keep the counts independent of tests that ran
  // before.
  gLiveViews = 0;
  {
    CacheList list;
    for (__int64 i = 0; i < 300; i++) {
      // The record cannot be copied in, so add () creates an empty one and returns its slot,
      // through which the fields are then filled.
      const LENGTH ix = list.add ();
      EXPECT_EQ (ix, i);
      EXPECT_EQ (list[ix].mOffset, 0);
      EXPECT_EQ (list[ix].mView, nullptr);
      list[ix].mOffset = i * 4096;
      list[ix].mView = new View ();
    }
    // The pool grew from 256 to 512 slots and moved every record.
    EXPECT_EQ (list.size (), 512);
    EXPECT_EQ (gLiveViews, 300);
    for (LENGTH i = 0; i < 300; i++)
      ASSERT_EQ (list[i].mOffset, i * 4096);
    list.remove (5);
    // The front is slot 0, so together with slot 5 two views are released: 300 - 2 = 298, and slot
    // 1 becomes the head.
    list.take ();
    EXPECT_EQ (gLiveViews, 298);
    EXPECT_EQ (list.head (), 1);

    CacheList moved (std::move (list));
    EXPECT_EQ (gLiveViews, 298);
    EXPECT_EQ (moved.length (), 298);
    EXPECT_TRUE (list.empty ());
    // Assigning back into the moved-from list checks that it can take over a pool again without
    // losing or doubling a view.
    list = std::move (moved);
    EXPECT_EQ (list.length (), 298);
    LENGTH count = 0;
    for (const CacheRecord &i : list) {
      EXPECT_NE (i.mView, nullptr);
      count++;
    }
    EXPECT_EQ (count, 298);
    list.clear ();
    EXPECT_EQ (gLiveViews, 0);
    list.add ();
    list[0].mView = new View ();
  }
  EXPECT_EQ (gLiveViews, 0);
}

TEST (List, FailedPoolGrowthLeavesTheListAsItWas) {
  // A heap buffer takes one block, its owner and elements together.
  struct Case {
    LENGTH fault;
    const char *condition;
  };
  for (const Case &c : {Case {1, "r2x != nullptr"}}) {
    const LENGTH fault = c.fault;
    IntList list;
    {
      // The fault is confined to this block, so the adds that follow get their memory.
      kovo_test::HeapFault injected (fault);
      EXPECT_FAILS (c.condition, list.add (1));
    }
    EXPECT_TRUE (list.empty ());
    EXPECT_EQ (list.size (), 0);
    // Exactly 256 items fill the pool without a second growth; the next add is the first that
    // needs memory again.
    for (__int64 i = 0; i < 256; i++)
      list.add (i);
    {
      kovo_test::HeapFault injected (fault);
      EXPECT_FAILS (c.condition, list.add (256));
    }
    EXPECT_EQ (list.length (), 256);
    EXPECT_EQ (list.size (), 256);
    EXPECT_EQ (list.tail (), 255);
    EXPECT_EQ (slots_of (list.range ()), slots_of (Kovo::Array<LENGTH, ARGC<-2>>::make (0, 256)));
    list.add (256);
    EXPECT_EQ (list.size (), 512);
    EXPECT_EQ (list.tail (), 256);
    // Walking all 257 nodes backwards shows that the left links also survived the failed growth
    // and the later successful one.
    EXPECT_EQ (backward_slots (list).size (), 257u);
  }
}

TEST (List, RandomOperationsMatchAModel) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 random (20240611);
  IntList list;
  std::list<std::pair<LENGTH, __int64>> model;
  for (int step = 0; step < 20000; step++) {
    const auto op = random () % 8;
    // Half of the draws add, and an empty model forces an add, so the other branches can rely on
    // having a node to pick.
    if (op < 4 || model.empty ()) {
      const __int64 item = __int64 (random () % 1000);
      list.add (item);
      // The model does not predict the slot but reads it from the tail, where a new node joins.
      model.emplace_back (list.tail (), item);
    } else if (op == 4) {
      EXPECT_EQ (list.head (), model.front ().first);
      list.take ();
      model.pop_front ();
    } else if (op == 5) {
      auto it = model.begin ();
      std::advance (it, random () % model.size ());
      list.remove (it->first);
      model.erase (it);
    } else {
      auto a = model.begin ();
      auto b = model.begin ();
      std::advance (a, random () % model.size ());
      std::advance (b, random () % model.size ());
      list.exchange (a->first, b->first);
      // Swapping the contents of the two model entries matches an exchange of places. Both
      // iterators may name the same entry, which covers exchanging a node with itself.
      std::iter_swap (a, b);
    }
    ASSERT_EQ (list.length (), LENGTH (model.size ()));
    // The full comparison walks the whole list, so it runs only now and then; the length is
    // compared at each step.
    if (step % 97 == 0) {
      std::vector<LENGTH> slots;
      std::vector<__int64> items;
      for (const auto &i : model) {
        slots.push_back (i.first);
        items.push_back (i.second);
      }
      ASSERT_EQ (slots_of (list.range ()), slots);
      ASSERT_EQ (items_of (list), items);
    }
  }
}

}  // namespace
