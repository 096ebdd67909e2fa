// ArrayList: slots and positions, growth, removal and remapping, and the checks on bad positions.

#include "tests/support/failure.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kovo/array/array_list.h"

namespace {

using Kovo::LENGTH;
using Kovo::VAR_NONE;

template <class T>
using ArrayList = Kovo::ArrayList<T>;

// Reads the positions through range(), so comparing the result with an expected list tests range()
// itself and its order as well.
template <class T>
std::vector<LENGTH> positions_of (const ArrayList<T> &list) {
  std::vector<LENGTH> ret;
  for (const LENGTH p : list.range ())
    ret.push_back (p);
  return ret;
}

// A position is an index into the table and a slot an index into the pool; the table maps one to
// the other. A hole gives VAR_NONE. The tests compare slots apart from positions because removal
// and remapping make them differ.
template <class T>
LENGTH slot_at (const ArrayList<T> &list, const LENGTH &position) {
  return list.table ().get (position);
}

// Table entries and the items' positions agree; one entry per listed item.
template <class T>
void expect_consistent (const ArrayList<T> &list) {
  // Uses ASSERT inside a void helper: a fatal failure ends this helper and not the calling test,
  // unless the caller wraps the call in ASSERT_NO_FATAL_FAILURE.
  LENGTH entries = 0;
  std::set<LENGTH> slots;
  for (LENGTH p = 0; p < list.size (); p++) {
    const LENGTH s = slot_at (list, p);
    if (s == VAR_NONE)
      continue;
    entries++;
    slots.insert (s);
    ASSERT_TRUE (list.pool ().used (s)) << "position " << p;
    ASSERT_EQ (list.pool ().get (s).mIndex, p);
  }
  EXPECT_EQ (entries, list.length ());
  // A set drops duplicates, so two positions sharing one slot would give two entries but a single
  // member here.
  EXPECT_EQ (LENGTH (slots.size ()), list.length ());
  // Catches the opposite case: a slot still in use that no position leads to.
  EXPECT_EQ (list.pool ().length (), list.length ());
}

TEST (ArrayList, NewListIsEmpty) {
  const ArrayList<__int64> list;
  EXPECT_EQ (list.length (), 0);
  EXPECT_EQ (list.size (), 0);
  EXPECT_EQ (list.pool ().size (), 0);
  EXPECT_EQ (list.top (), 0);
  EXPECT_EQ (list.range ().length (), 0);
  EXPECT_TRUE (list.begin () == list.end ());
}

TEST (ArrayList, FirstAddTakesSlotAndPositionZero) {
  ArrayList<__int64> list;
  EXPECT_EQ (list.add (), 0);
  EXPECT_EQ (slot_at (list, 0), 0);
  // The first add takes an empty list straight to 256 slots, and the table gets the same length as
  // the pool.
  EXPECT_EQ (list.size (), 256);
  EXPECT_EQ (list.pool ().size (), 256);
  EXPECT_EQ (list.length (), 1);
  EXPECT_EQ (list.get (0), 0);
  list.add (17);
  EXPECT_EQ (list.get (1), 17);
  // top is the position given out last, not a count: two items leave it at 1.
  EXPECT_EQ (list.top (), 1);
}

TEST (ArrayList, AddGivesValueInitialisedItems) {
  ArrayList<Kovo::Array<__int64, Kovo::ARGC<2>>> pairs;
  pairs.add (Kovo::Array<__int64, Kovo::ARGC<2>> ({3, 4}));
  // The neighbour holds 3 and 4, so zeros here show that the new item is initialised in all its
  // elements.
  const LENGTH p = pairs.add ();
  EXPECT_EQ (p, 1);
  EXPECT_EQ (pairs.get (p)[0], 0);
  EXPECT_EQ (pairs.get (p)[1], 0);
  EXPECT_EQ (pairs.get (0)[1], 4);
}

TEST (ArrayList, GrowthKeepsPositions) {
  ArrayList<__int64> list;
  for (LENGTH i = 0; i < 300; i++) {
    ASSERT_EQ (list.add (), i);
    list.get (i) = i * 10;
    // Items 0 to 255 fit the first 256 slots. The add with i = 256 finds the pool full and grows
    // it to 512.
    ASSERT_EQ (list.size (), i < 256 ? 256 : 512);
    ASSERT_EQ (list.pool ().size (), list.size ());
  }
  for (LENGTH i = 0; i < 300; i++) {
    ASSERT_EQ (list.get (i), i * 10);
    ASSERT_EQ (slot_at (list, i), i);
  }
  expect_consistent (list);
}

TEST (ArrayList, RemoveAddRemap) {
  ArrayList<__int64> list;
  list.add (100);
  list.add (101);
  list.add (102);
  list.remove (1);
  EXPECT_EQ (list.length (), 2);
  EXPECT_EQ (list.size (), 256);
  // The search for a position goes on from the last one given out, 2, which is taken, so it yields
  // 3 and leaves hole 1 alone. The slot freed by the removal is reused at once, so position 3
  // leads to slot 1.
  EXPECT_EQ (list.add (), 3);
  EXPECT_EQ (slot_at (list, 3), 1);
  list.get (3) = 103;
  EXPECT_EQ (positions_of (list), std::vector<LENGTH> ({0, 2, 3}));
  expect_consistent (list);

  // Occupied positions 0, 2 and 3 close up to 0, 1 and 2 in the same order, and the table shrinks
  // to three entries. Items stay in their slots, so 103 is still in slot 1, and top keeps its old
  // value 3, now past the end of the table.
  list.remap ();
  EXPECT_EQ (list.size (), 3);
  EXPECT_EQ (positions_of (list), std::vector<LENGTH> ({0, 1, 2}));
  EXPECT_EQ (list.get (0), 100);
  EXPECT_EQ (list.get (1), 102);
  EXPECT_EQ (list.get (2), 103);
  EXPECT_EQ (slot_at (list, 2), 1);
  EXPECT_EQ (list.top (), 3);
  expect_consistent (list);

  // The table is rebuilt at the slot count; the search wraps 3 % 256 = 3.
  EXPECT_EQ (list.add (), 3);
  EXPECT_EQ (list.size (), 256);
  EXPECT_EQ (list.get (2), 103);
  expect_consistent (list);
}

TEST (ArrayList, ReservedListWrapsWithoutGrowing) {
  ArrayList<__int64> list (4);
  EXPECT_EQ (list.size (), 4);
  EXPECT_EQ (list.pool ().size (), 4);
  for (LENGTH i = 0; i < 4; i++)
    EXPECT_EQ (list.add (), i);
  list.remove (1);
  const auto *before = &list.get (0);
  // The fourth add left top at 3. The search tries 3 and 0, both taken, and finds the hole at 1.
  // Three of four slots are in use, so there is no need to grow.
  EXPECT_EQ (list.add (), 1);
  EXPECT_EQ (slot_at (list, 1), 1);
  EXPECT_EQ (list.top (), 1);
  EXPECT_EQ (list.size (), 4);
  EXPECT_EQ (list.pool ().size (), 4);
  // No growth: the items did not move.
  EXPECT_EQ (&list.get (0), before);
  expect_consistent (list);
}

TEST (ArrayList, ReservedListGrowsOnceFull) {
  ArrayList<__int64> list (8);
  for (LENGTH i = 0; i < 8; i++)
    list.add (i);
  EXPECT_EQ (list.pool ().size (), 8);
  EXPECT_EQ (list.size (), 8);
  EXPECT_EQ (list.add (), 8);
  // A full pool grows to the larger of twice its size and its size plus 256: for 8 slots that is
  // 16 against 264.
  EXPECT_EQ (list.pool ().size (), 264);
  EXPECT_EQ (list.size (), 264);
  for (LENGTH i = 0; i < 8; i++)
    EXPECT_EQ (list.get (i), i);
  expect_consistent (list);
}

TEST (ArrayList, BadPositionsFail) {
  ArrayList<__int64> list;
  list.add (1);
  list.add (2);
  list.add (3);
  list.remove (1);
  // The four cases are a hole, a negative position, a table entry not yet filled and the first
  // position past the table. A hole inside the table must fail just as one outside does.
  for (const LENGTH p : {LENGTH (1), LENGTH (-1), LENGTH (3), LENGTH (256)}) {
    SCOPED_TRACE (p);
    EXPECT_FAILS ("index >= 0 && index < size ()", list.get (p));
    // The const overload of get is called separately, since it is a function of its own.
    EXPECT_FAILS ("index >= 0 && index < size ()", std::as_const (list).get (p));
    EXPECT_FAILS ("index >= 0 && index < size ()", list.remove (p));
  }
  // Nothing changed.
  EXPECT_EQ (list.length (), 2);
  EXPECT_EQ (positions_of (list), std::vector<LENGTH> ({0, 2}));
  EXPECT_EQ (list.pool ().length (), 2);
  // Had a refused removal touched the search start or the freed slots, this add would land
  // elsewhere than position 3 and slot 1.
  EXPECT_EQ (list.add (), 3);
  EXPECT_EQ (slot_at (list, 3), 1);
  expect_consistent (list);
}

TEST (ArrayList, RemapWithoutHolesOnlyShortens) {
  ArrayList<__int64> list;
  for (LENGTH i = 0; i < 5; i++)
    list.add (i);
  list.remap ();
  EXPECT_EQ (list.size (), 5);
  EXPECT_EQ (positions_of (list), std::vector<LENGTH> ({0, 1, 2, 3, 4}));
  for (LENGTH i = 0; i < 5; i++)
    EXPECT_EQ (slot_at (list, i), i);
  // A second remap finds nothing to close up and must leave the length as it is.
  list.remap ();
  EXPECT_EQ (list.size (), 5);
}

TEST (ArrayList, RemapOnEmptyList) {
  ArrayList<__int64> list (4);
  // With no items the table drops to length 0 while the pool keeps its four slots. The next add
  // therefore rebuilds the table at 4 and does not grow the pool. The fresh list below has no
  // slots either, so its first add goes to 256.
  list.remap ();
  EXPECT_EQ (list.size (), 0);
  EXPECT_EQ (list.pool ().size (), 4);
  EXPECT_EQ (list.add (), 0);
  EXPECT_EQ (list.size (), 4);

  ArrayList<__int64> fresh;
  fresh.remap ();
  EXPECT_EQ (fresh.size (), 0);
  EXPECT_EQ (fresh.add (), 0);
  EXPECT_EQ (fresh.size (), 256);
}

TEST (ArrayList, ClearKeepsSlotsAndTable) {
  ArrayList<std::string> list;
  for (int i = 0; i < 300; i++)
    list.add (std::string (40, char ('a' + i % 26)));
  // Frees slot 7 before the clear. If clear kept the old order of free slots, the next add could
  // get slot 7 where slot 0 is expected.
  list.remove (7);
  list.clear ();
  EXPECT_EQ (list.length (), 0);
  EXPECT_EQ (list.size (), 512);
  EXPECT_EQ (list.pool ().size (), 512);
  EXPECT_EQ (list.top (), 0);
  EXPECT_TRUE (list.begin () == list.end ());
  EXPECT_EQ (list.add (), 0);
  EXPECT_EQ (slot_at (list, 0), 0);
  // The slot held a string of 40 letters before; the new item must not show any of it.
  EXPECT_EQ (list.get (0), "");
  EXPECT_EQ (list.add (), 1);
  EXPECT_EQ (slot_at (list, 1), 1);
}

TEST (ArrayList, IterationVisitsOccupiedPositions) {
  ArrayList<__int64> list;
  for (LENGTH i = 0; i < 6; i++)
    list.add (i);
  list.remove (0);
  list.remove (3);
  list.remove (5);
  // Changes the items through the iterator, so the const pass below also proves that iteration
  // gives references to the stored items and skips holes.
  for (auto &item : list)
    item += 100;
  std::vector<__int64> seen;
  for (const auto &item : std::as_const (list))
    seen.push_back (item);
  EXPECT_EQ (seen, std::vector<__int64> ({101, 102, 104}));
  EXPECT_EQ (positions_of (list), std::vector<LENGTH> ({1, 2, 4}));
}

TEST (ArrayList, CopyKeepsHolesSlotsAndTop) {
  ArrayList<std::string> list;
  for (int i = 0; i < 6; i++)
    list.add (std::string (30, char ('a' + i)));
  // Two holes are made, and in this order, so that a copy which lost the order of freed slots
  // would show: it would hand out slot 2 next and not slot 4.
  list.remove (2);
  list.remove (4);
  ArrayList<std::string> copy (list);
  EXPECT_EQ (copy.length (), list.length ());
  EXPECT_EQ (copy.size (), list.size ());
  EXPECT_EQ (copy.top (), list.top ());
  // Compares the raw table entries, holes included, over the full table length and not just the
  // occupied positions.
  for (LENGTH p = 0; p < list.size (); p++)
    ASSERT_EQ (slot_at (copy, p), slot_at (list, p));
  for (const LENGTH p : positions_of (list))
    EXPECT_EQ (copy.get (p), list.get (p));

  // Deep: the copy's items are its own.
  copy.get (0) = "changed";
  EXPECT_EQ (list.get (0), std::string (30, 'a'));

  // Both place the next item alike: the last hole freed is reused first and
  // the search runs on from position 5 to the end.
  const LENGTH p1 = list.add ();
  const LENGTH p2 = copy.add ();
  EXPECT_EQ (p1, p2);
  EXPECT_EQ (p1, 6);
  EXPECT_EQ (slot_at (list, p1), slot_at (copy, p2));
  EXPECT_EQ (slot_at (list, p1), 4);
  expect_consistent (copy);
}

TEST (ArrayList, MoveAssignmentTakesTheList) {
  ArrayList<std::string> source;
  source.add ("one");
  source.add ("two");
  source.remove (0);
  ArrayList<std::string> target;
  // The target starts with an item of its own, so the checks below show that it is replaced and
  // not merged.
  target.add ("old");
  target = std::move (source);
  EXPECT_EQ (target.length (), 1);
  EXPECT_EQ (target.top (), 1);
  EXPECT_EQ (positions_of (target), std::vector<LENGTH> ({1}));
  EXPECT_EQ (target.get (1), "two");
  // Reading the source after the move is intended: the list is expected to be left with neither
  // slots nor table.
  EXPECT_EQ (source.pool ().size (), 0);
  EXPECT_EQ (source.size (), 0);
}

// A copy that throws while the item is built leaves the list unchanged.
struct Fragile {
  // One switch for all objects of the type, read by the copy constructor alone; moves and
  // assignments do not throw. A test that sets it must reset it before copying again.
  static inline bool sThrow = false;
  Fragile () = default;
  explicit Fragile (int v) : mValue (v) {}
  Fragile (const Fragile &that) : mValue (that.mValue) {
    if (sThrow)
      throw 1;
  }
  Fragile (Fragile &&) = default;
  Fragile &operator= (const Fragile &) = default;
  Fragile &operator= (Fragile &&) = default;
  int mValue = 0;
};

TEST (ArrayList, ThrowingItemCopyChangesNothing) {
  ArrayList<Fragile> list;
  list.add (Fragile (1));
  Fragile::sThrow = true;
  // The temporary is built from an int, which does not throw; the exception comes when add copies
  // it into the list.
  EXPECT_THROW (list.add (Fragile (2)), int);
  Fragile::sThrow = false;
  EXPECT_EQ (list.length (), 1);
  EXPECT_EQ (list.top (), 0);
  EXPECT_EQ (list.pool ().length (), 1);
  list.add (Fragile (3));
  EXPECT_EQ (list.get (1).mValue, 3);
  // Slot 1 is handed out here, so the failed add did not keep the slot it was to fill.
  EXPECT_EQ (slot_at (list, 1), 1);
}

// A growth that fails for want of memory leaves the list as it was, apart
// from a grown slot pool, and the next add works. Each heap buffer takes one
// block, its owner and elements together.
TEST (ArrayList, FailedGrowthLeavesTheListUnchanged) {
  struct Case {
    LENGTH items;       // items added before the failing add
    bool remap;         // compact first, so that only the table is rebuilt
    LENGTH fault;       // which allocation of that add fails
    LENGTH pool_after;  // slot count afterwards
  };
  // An add to a full list allocates twice, the pool first and the table second. Fault 1 thus
  // leaves the slot count at 0 or 256, and fault 2 leaves the pool already grown to 256 or 512. In
  // the last case nine items sit in 256 slots, so the pool has room and the table rebuild is the
  // first allocation.
  const Case cases[] = {
      {0, false, 1, 0},     {0, false, 2, 256}, {256, false, 1, 256},
      {256, false, 2, 512}, {10, true, 1, 256},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (testing::Message () << "items " << c.items << ", remap " << c.remap << ", fault " << c.fault);
    ArrayList<std::string> list;
    for (LENGTH i = 0; i < c.items; i++)
      list.add (std::to_string (i) + std::string (20, '.'));
    if (c.remap) {
      list.remove (3);
      list.remap ();
    }
    // The state is recorded right before the fault, after any compaction, so the checks compare
    // against what the failing add found.
    const auto positions = positions_of (list);
    const LENGTH size = list.size ();
    const LENGTH top = list.top ();
    {
      // The fault lives in its own block and is gone before the list is used again; the checks
      // below need working allocations.
      kovo_test::HeapFault fault (c.fault);
      EXPECT_FAILS ("r2x != nullptr", list.add ());
    }
    EXPECT_EQ (list.pool ().size (), c.pool_after);
    EXPECT_EQ (positions_of (list), positions);
    EXPECT_EQ (list.size (), size);
    EXPECT_EQ (list.top (), top);
    expect_consistent (list);

    const LENGTH p = list.add ();
    // After a fault at the table the pool is already larger, and this add just brings the table up
    // to it: with pool 256 and table 0 both end at 256.
    EXPECT_EQ (list.size (), list.pool ().size ());
    EXPECT_EQ (list.get (p), "");
    EXPECT_EQ (list.length (), LENGTH (positions.size ()) + 1);
    expect_consistent (list);
  }
}

// The reference: items by position, the table length, the search start and
// the slot count, driven by the documented rules.
class Model {
 public:
  explicit Model (const LENGTH &reserved) : mTable (std::size_t (reserved), false), mSlots (reserved) {}

  // The order matters: the pool grows when full, then the table is brought to the slot count,
  // which also undoes the shortening by remap, and then the search runs. The search wraps round
  // and tries the last position first, so a position added and removed again is the next one given
  // out.
  LENGTH add (const __int64 &value) {
    // From 0 this gives 256 and from 8 it gives 264; above 256 slots the doubling is the larger of
    // the two.
    if (LENGTH (mItems.size ()) == mSlots)
      mSlots = std::max (2 * mSlots, mSlots + 256);
    if (LENGTH (mTable.size ()) != mSlots)
      mTable.resize (std::size_t (mSlots), false);
    const LENGTH n = LENGTH (mTable.size ());
    // The table has at least one entry by now, because an empty pool has just been grown, so the
    // modulo has no zero divisor.
    mTop %= n;
    // A hole is sure to turn up: the table is as long as the slot count and there are fewer items
    // than slots. VAR_NONE therefore does not survive the loop.
    LENGTH found = VAR_NONE;
    for (LENGTH i = 0; i < n; i++) {
      const LENGTH p = (mTop + i) % n;
      if (!mTable[std::size_t (p)]) {
        found = p;
        break;
      }
    }
    mTop = found;
    mTable[std::size_t (found)] = true;
    mItems[found] = value;
    return found;
  }

  // Leaves the search start and the slot count alone, so the hole is filled when the search next
  // comes round to it.
  void remove (const LENGTH &position) {
    mItems.erase (position);
    mTable[std::size_t (position)] = false;
  }

  // The map is walked in rising order and the size so far is the next free key, so items at 0, 2
  // and 3 move to 0, 1 and 2. mTop is left alone on purpose, even if it now lies past the table.
  void remap () {
    std::map<LENGTH, __int64> items;
    for (const auto &[p, v] : mItems)
      items[LENGTH (items.size ())] = v;
    mItems.swap (items);
    mTable.assign (mItems.size (), true);
  }

  // Unlike remap, this keeps the table's length and resets the search start to 0.
  void clear () {
    mItems.clear ();
    std::fill (mTable.begin (), mTable.end (), false);
    mTop = 0;
  }

  const std::map<LENGTH, __int64> &items () const { return mItems; }
  LENGTH table_length () const { return LENGTH (mTable.size ()); }
  LENGTH top () const { return mTop; }
  LENGTH slots () const { return mSlots; }

  // A position that is a hole or lies outside the table, or VAR_NONE.
  LENGTH some_hole (std::mt19937_64 &rng) const {
    std::vector<LENGTH> holes;
    for (std::size_t p = 0; p < mTable.size (); p++)
      if (!mTable[p])
        holes.push_back (LENGTH (p));
    // These two go in whatever the table holds, so the list of holes is not empty and the modulo
    // below is defined.
    holes.push_back (-1);
    holes.push_back (LENGTH (mTable.size ()));
    return holes[std::size_t (rng () % holes.size ())];
  }

 private:
  // An ordered map, so that walking it yields rising positions, the order in which the list's
  // range is compared.
  std::map<LENGTH, __int64> mItems;
  std::vector<bool> mTable;
  LENGTH mTop = 0;
  // Kept apart from the table's length, since the two differ after a remap.
  LENGTH mSlots;
};

void expect_matches (const ArrayList<__int64> &list, const Model &model) {
  ASSERT_EQ (list.length (), LENGTH (model.items ().size ()));
  ASSERT_EQ (list.size (), model.table_length ());
  ASSERT_EQ (list.top (), model.top ());
  ASSERT_EQ (list.pool ().size (), model.slots ());
  std::vector<LENGTH> positions;
  for (const auto &[p, v] : model.items ()) {
    positions.push_back (p);
    ASSERT_EQ (list.get (p), v) << "position " << p;
  }
  ASSERT_EQ (positions_of (list), positions);
  std::vector<__int64> values;
  // The values were compared through get above; this pass checks that iteration visits as many
  // items as the list counts.
  for (const auto &item : list)
    values.push_back (item);
  ASSERT_EQ (LENGTH (values.size ()), list.length ());
  expect_consistent (list);
}

TEST (ArrayList, AgreesWithReferenceUnderRandomOperations) {
  for (const LENGTH reserved : {LENGTH (0), LENGTH (8)}) {
    SCOPED_TRACE (reserved);
    // A fixed seed makes a failing step come back on the next run, and adding the reserved size
    // gives the two rounds different sequences.
    std::mt19937_64 rng (0x5eed + reserved);
    ArrayList<__int64> list (reserved);
    Model model (reserved);
    __int64 next_value = 0;
    for (int step = 0; step < 4000; step++) {
      // Of 100 rolls, 55 add, 35 remove, 5 try a bad position, 4 remap and 1 clears, so the list
      // tends to grow between clears. With no items left, a roll meant to remove falls through to
      // the bad-position branch.
      const auto roll = rng () % 100;
      if (roll < 55) {
        const __int64 value = next_value++;
        const LENGTH p = list.add ();
        list.get (p) = value;
        ASSERT_EQ (p, model.add (value)) << "step " << step;
      } else if (roll < 90 && !model.items ().empty ()) {
        auto it = model.items ().begin ();
        std::advance (it, rng () % model.items ().size ());
        // The position is copied out because the model's removal erases the entry the iterator
        // stands on.
        const LENGTH p = it->first;
        list.remove (p);
        model.remove (p);
      } else if (roll < 95) {
        const LENGTH p = model.some_hole (rng);
        // The model is not touched in this branch, so the comparison after the step shows that the
        // refused calls changed nothing.
        EXPECT_FAILS ("index >= 0 && index < size ()", list.remove (p));
        EXPECT_FAILS ("index >= 0 && index < size ()", list.get (p));
      } else if (roll < 99) {
        list.remap ();
        model.remap ();
      } else {
        list.clear ();
        model.clear ();
      }
      // Without this wrapper a fatal failure would just leave the helper, and the loop would run
      // on with a list and a model that no longer agree.
      ASSERT_NO_FATAL_FAILURE (expect_matches (list, model)) << "step " << step;
    }
  }
}

}  // namespace
