// Set: slots and iteration order, erasure, the fixed and reserved forms, copies and moves.

#include "tests/support/failure.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kovo/array/set.h"
#include "kovo/array/string.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using Kovo::Set;
using Kovo::VAR_NONE;

using IntSet = Set<__int64>;
using Pair = Kovo::Array<__int64, ARGC<2>>;
using Triple = Kovo::Array<__int64, ARGC<3>>;

// Walks the tree from the root and checks every invariant of a red-black tree
// whose nodes link by slot: black root, no red node with a red child, one black
// height, parent links that match the child links, items strictly ascending in
// order (by the given order, not the set's), and as many nodes reachable as
// there are items.
template <class T, class SIZE, class LESS = std::less<T>>
class TreeChecker {
 public:
  // Only a reference to the set is kept, and check () gathers pointers to its items, so the set
  // must outlive the checker and stay unchanged until items () has been called. Use a new checker
  // for each check, since the gathered pointers are not cleared.
  explicit TreeChecker (const Set<T, SIZE> &set, LESS less = LESS ()) : mSet (set), mLess (less) {}

  ::testing::AssertionResult check () {
    const LENGTH root = mSet.root ();
    if (root != VAR_NONE) {
      if (mSet.node (root).mRed)
        return ::testing::AssertionFailure () << "red root " << root;
      if (mSet.node (root).mUp != VAR_NONE)
        return ::testing::AssertionFailure () << "root " << root << " has a parent";
    }
    LENGTH height = 0;
    // The walk has to come first: it fills mItems in tree order, which the tests after it rely on.
    // An empty tree passes with no items.
    if (!walk (root, VAR_NONE, height))
      return ::testing::AssertionFailure () << mError;
    // Requiring strictly less also rules out duplicates, which would show up as equal neighbours.
    for (std::size_t i = 1; i < mItems.size (); i++)
      if (!mLess (*mItems[i - 1], *mItems[i]))
        return ::testing::AssertionFailure () << "items out of order at in-order position " << i;
    if (LENGTH (mItems.size ()) != mSet.length ())
      return ::testing::AssertionFailure ()
             << mItems.size () << " nodes reachable but length " << mSet.length ();
    // Compares the slots in use with the count of items, so a slot that was not given back is
    // noticed even when the tree itself is sound.
    if (mSet.range ().length () != mSet.length ())
      return ::testing::AssertionFailure () << "used slots differ from length";
    return ::testing::AssertionSuccess ();
  }

  // The items in tree order, after check ().
  std::vector<T> items () const {
    std::vector<T> ret;
    for (const auto *i : mItems)
      ret.push_back (*i);
    return ret;
  }

 private:
  // Visits the left subtree, the node, then the right subtree, and reports the black height
  // through the last parameter. It stops at the first broken rule with the reason in mError.
  bool walk (const LENGTH &x, const LENGTH &up, LENGTH &height) {
    // A missing child counts as a black leaf of height 1, so a node with one child is held to the
    // same height rule as the others.
    if (x == VAR_NONE) {
      height = 1;
      return true;
    }
    if (LENGTH (mItems.size ()) > mSet.length ()) {
      mError = "more nodes reachable than items (a cycle?)";
      return false;
    }
    const auto &node = mSet.node (x);
    if (node.mUp != up) {
      mError = "node " + std::to_string (x) + " names the wrong parent";
      return false;
    }
    // Testing from the parent's side covers both children before the walk goes down into them.
    for (const LENGTH child : {node.mLeft, node.mRight})
      if (node.mRed && child != VAR_NONE && mSet.node (child).mRed) {
        mError = "red node " + std::to_string (x) + " has a red child";
        return false;
      }
    LENGTH left = 0;
    if (!walk (node.mLeft, x, left))
      return false;
    // Appending between the two subtrees is what puts mItems in ascending order in a sound tree.
    mItems.push_back (&node.mItem);
    LENGTH right = 0;
    if (!walk (node.mRight, x, right))
      return false;
    if (left != right) {
      mError = "black heights differ below node " + std::to_string (x);
      return false;
    }
    // Only black nodes add to the height: a black node without children reports 2, a red one 1.
    height = left + (node.mRed ? 0 : 1);
    return true;
  }

  const Set<T, SIZE> &mSet;
  LESS mLess;
  std::vector<const T *> mItems;
  std::string mError;
};

template <class T, class SIZE>
::testing::AssertionResult valid_tree (const Set<T, SIZE> &set) {
  // Uses std::less, so it suits items whose own operator agrees with the order of the set; other
  // orders need a TreeChecker with a comparison of its own.
  return TreeChecker<T, SIZE> (set).check ();
}

template <class T, class SIZE>
std::vector<T> iterated (const Set<T, SIZE> &set) {
  std::vector<T> ret;
  for (const auto &i : set)
    ret.push_back (i);
  return ret;
}

std::vector<LENGTH> slots_of (const IntSet &set) {
  std::vector<LENGTH> ret;
  for (const auto &i : set.range ())
    ret.push_back (i);
  return ret;
}

// Everything observable about an integer set, links and colours included.
using NodeView = std::tuple<LENGTH, __int64, LENGTH, bool, LENGTH, LENGTH, LENGTH>;

// Two equal snapshots mean the same size, length, root and used nodes. The order in which free
// slots will be handed out is not covered, so tests of copies add items afterwards to compare it.
template <class SIZE>
std::tuple<LENGTH, LENGTH, LENGTH, std::vector<NodeView>> snapshot (const Set<__int64, SIZE> &set) {
  std::vector<NodeView> nodes;
  // Passing VAR_NONE asks for the first used slot, and the same value comes back after the last
  // one.
  for (LENGTH i = set.iterator_next (VAR_NONE); i != VAR_NONE; i = set.iterator_next (i)) {
    const auto &node = set.node (i);
    nodes.emplace_back (i, node.mItem, node.mMap, node.mRed, node.mUp, node.mLeft, node.mRight);
  }
  return {set.size (), set.length (), set.root (), nodes};
}

// An item that owns a resource the way a string owns its text: copies make a
// new one, moves hand it over, destruction releases it.
struct Owned {
  static inline LENGTH sHeld = 0;

  explicit Owned (__int64 key) : mKey (key), mOwns (true) { sHeld++; }
  // A copy counts as one more holder, even if its source has been moved from.
  Owned (const Owned &that) : mKey (that.mKey), mOwns (true) { sHeld++; }
  // The count does not change: the new object takes over the one resource, and the source no
  // longer lowers the count when destroyed.
  Owned (Owned &&that) noexcept : mKey (that.mKey), mOwns (std::exchange (that.mOwns, false)) {}
  // Only the key is taken over. Each side keeps the resource it already had, so the count stays as
  // it was.
  Owned &operator= (const Owned &that) {
    mKey = that.mKey;
    return *this;
  }
  ~Owned () {
    if (mOwns)
      sHeld--;
  }

  int compare (const Owned &that) const { return mKey < that.mKey ? -1 : mKey > that.mKey ? 1 : 0; }

  __int64 mKey;
  bool mOwns;
};

TEST (Set, FirstAddGrowsTheDefaultSetTo256Slots) {
  IntSet set;
  EXPECT_EQ (set.size (), 0);
  EXPECT_EQ (set.length (), 0);
  EXPECT_EQ (set.root (), VAR_NONE);
  // Looking up an item before any slots exist must give the same answer as a failed search.
  EXPECT_EQ (set.find (7), VAR_NONE);
  set.add (7);
  EXPECT_EQ (set.size (), 256);
  EXPECT_EQ (set.length (), 1);
  EXPECT_EQ (set.find (7), 0);
  EXPECT_EQ (set.root (), 0);
  // A first node has to be black, as the root of a red-black tree must be.
  EXPECT_FALSE (set.node (0).mRed);
}

TEST (Set, IterationAndRangeFollowSlotsNotItemOrder) {
  IntSet set;
  EXPECT_TRUE (iterated (set).empty ());
  EXPECT_EQ (set.range ().length (), 0);
  for (const __int64 i : {5, 3, 9})
    set.add (i);
  // 3 is the smallest item but was added second, so it sits in slot 1, and iteration shows it
  // second too.
  EXPECT_EQ (set.find (3), 1);
  EXPECT_EQ (slots_of (set), (std::vector<LENGTH> {0, 1, 2}));
  EXPECT_EQ (iterated (set), (std::vector<__int64> {5, 3, 9}));

  IntSet other;
  for (const __int64 i : {30, 10, 20})
    other.add (i);
  EXPECT_EQ (iterated (other), (std::vector<__int64> {30, 10, 20}));
  other.erase (other.find (10));
  EXPECT_EQ (iterated (other), (std::vector<__int64> {30, 20}));
  // The erased slot 1 is skipped and the items behind it do not move up.
  EXPECT_EQ (slots_of (other), (std::vector<LENGTH> {0, 2}));
}

TEST (Set, ReservedSlotsComeFirstThenThePoolGrows) {
  IntSet set (32);
  EXPECT_EQ (set.size (), 32);
  for (__int64 i = 0; i < 32; i++) {
    set.add (100 - i);
    ASSERT_EQ (set.find (100 - i), i);
  }
  EXPECT_EQ (set.size (), 32);
  // The 33rd item finds the 32 slots full. Doubling would give 64, less than 32 + 256, so the pool
  // grows to 288.
  set.add (-1);
  EXPECT_EQ (set.size (), 288);
  EXPECT_EQ (set.find (-1), 32);
  // The nodes move to new memory, but their slot numbers stay, so indexes found before the growth
  // remain usable.
  for (__int64 i = 0; i < 32; i++)
    ASSERT_EQ (set.find (100 - i), i);
  EXPECT_TRUE (valid_tree (set));
}

TEST (Set, AddingAPresentItemChangesNothing) {
  IntSet set;
  for (const __int64 i : {4, 8, 2, 6})
    set.add (i, i * 10);
  const auto before = snapshot (set);
  // The item is already present, so the new map value is ignored: 6 keeps 60. Changing a map value
  // is not something add () does.
  set.add (6, 99);
  set.add (4);
  EXPECT_EQ (snapshot (set), before);
  EXPECT_EQ (set.map (6), 60);
  EXPECT_EQ (set.map (4), 40);
}

TEST (Set, MapValues) {
  IntSet set;
  set.add (1, 11);
  set.add (2);
  EXPECT_EQ (set.map (1), 11);
  // An item added without a map value gives the same answer as the absent item 3. Only find ()
  // tells the two apart.
  EXPECT_EQ (set.map (2), VAR_NONE);
  EXPECT_EQ (set.map (3), VAR_NONE);
  EXPECT_EQ (set.map_at (set.find (1)), 11);
  EXPECT_EQ (set.map_at (VAR_NONE), VAR_NONE);
  // Slot 2 is in the pool but holds nothing, which is a different failure from an index outside
  // the pool.
  EXPECT_FAILS ("used (index)", set.map_at (2));
  EXPECT_FAILS ("index >= 0 && index < size ()", set.map_at (set.size ()));
  EXPECT_FAILS ("index >= 0 && index < size ()", set.map_at (-2));
  EXPECT_FAILS ("used (index)", set.iterator_get (5));
}

TEST (Set, AnErasedSlotIsTheNextOneUsed) {
  IntSet set;
  for (__int64 i = 0; i < 10; i++)
    set.add (i);
  set.erase (set.find (4));
  EXPECT_EQ (set.length (), 9);
  EXPECT_EQ (set.find (4), VAR_NONE);
  EXPECT_TRUE (valid_tree (set));
  set.erase (set.find (7));
  // Freed slots come back last in, first out: slot 7 was freed after slot 4, so it goes first,
  // then 4. With both used up, the next is the unused slot 10.
  set.add (100);
  EXPECT_EQ (set.find (100), 7);
  set.add (200);
  EXPECT_EQ (set.find (200), 4);
  set.add (300);
  EXPECT_EQ (set.find (300), 10);
  EXPECT_TRUE (valid_tree (set));
}

// Every node with two children of a 31-item set, erased in a copy of it: the
// other items, the successor's included, keep their slots.
TEST (Set, ErasingANodeWithTwoChildrenKeepsEveryItemInItsSlot) {
  IntSet set;
  std::mt19937_64 rng (7);
  std::vector<__int64> items;
  for (__int64 i = 0; i < 31; i++)
    items.push_back (i * 3);
  // The shuffle keeps slot order and item order apart, so an item that changes its slot is
  // noticed. The seed is fixed, so the tree is the same on each run.
  std::shuffle (items.begin (), items.end (), rng);
  for (const auto i : items)
    set.add (i);
  int erased = 0;
  for (LENGTH slot = 0; slot < 31; slot++) {
    if (set.node (slot).mLeft == VAR_NONE || set.node (slot).mRight == VAR_NONE)
      continue;
    // Each erasure works on its own copy, so the tree under test has the same shape for every
    // slot.
    IntSet copy (set);
    const __int64 gone = copy.node (slot).mItem;
    copy.erase (slot);
    ASSERT_TRUE (valid_tree (copy)) << "after erasing slot " << slot;
    ASSERT_EQ (copy.find (gone), VAR_NONE);
    for (const auto i : items) {
      if (i == gone)
        continue;
      // The untouched set serves as the reference. Moving the successor's item into the erased
      // node would give it a new slot and fail here.
      ASSERT_EQ (copy.find (i), set.find (i)) << "item " << i << " after erasing slot " << slot;
    }
    erased++;
  }
  // Guards against a tree in which the loop skips nearly every node and so tests little.
  EXPECT_GE (erased, 5);
}

TEST (Set, BadErasuresThrowAndChangeNothing) {
  IntSet set;
  for (__int64 i = 0; i < 6; i++)
    set.add (i);
  set.erase (2);
  const auto before = snapshot (set);
  const struct {
    LENGTH mIndex;
    const char *mCondition;
  } cases[] = {
      {2, "used (index)"},
      {6, "used (index)"},
      {256, "index >= 0 && index < size ()"},
      {-1, "index >= 0 && index < size ()"},
      {-7, "index >= 0 && index < size ()"},
  };
  for (const auto &c : cases) {
    EXPECT_FAILS (c.mCondition, set.erase (c.mIndex));
    EXPECT_EQ (snapshot (set), before) << c.mIndex;
  }
  IntSet empty;
  // Without a pool even slot 0 is out of bounds, so the bounds check answers before the check for
  // use.
  EXPECT_FAILS ("index >= 0 && index < size ()", empty.erase (0));
}

TEST (Set, ClearKeepsTheSlotsAndStartsAgainAtSlotZero) {
  IntSet set;
  for (__int64 i = 0; i < 300; i++)
    set.add (i);
  set.erase (17);
  // 300 items had made the pool grow to 512 slots, which are kept. The slot 17 freed earlier gets
  // no preference: handing out starts again at 0.
  set.clear ();
  EXPECT_EQ (set.size (), 512);
  EXPECT_EQ (set.length (), 0);
  EXPECT_EQ (set.root (), VAR_NONE);
  EXPECT_EQ (set.find (5), VAR_NONE);
  EXPECT_TRUE (iterated (set).empty ());
  set.add (42);
  set.add (43);
  EXPECT_EQ (set.find (42), 0);
  EXPECT_EQ (set.find (43), 1);
}

TEST (Set, FixedSetHoldsFourItems) {
  Set<__int64, ARGC<4>> set;
  EXPECT_EQ (set.size (), 4);
  for (const __int64 i : {40, 10, 30, 20})
    set.add (i, i + 1);
  const auto before = snapshot (set);
  // The four slots are part of this form and cannot grow, so a fifth item is refused with the tree
  // and links unchanged.
  EXPECT_FAILS ("false", set.add (50));
  EXPECT_EQ (snapshot (set), before);
  // Adding a present item to a full set is accepted, as it needs no slot. The map value stays 31.
  set.add (30, 7);
  EXPECT_EQ (set.map (30), 31);
  EXPECT_EQ (iterated (set), (std::vector<__int64> {40, 10, 30, 20}));
  EXPECT_TRUE (valid_tree (set));

  Set<__int64, ARGC<4>> copy (set);
  EXPECT_EQ (snapshot (copy), before);
  Set<__int64, ARGC<4>> moved (std::move (copy));
  EXPECT_EQ (snapshot (moved), before);

  moved.erase (moved.find (10));
  // 10 was the second item added, so its slot 1 is the one that 50 receives.
  moved.add (50);
  EXPECT_EQ (moved.find (50), 1);
  EXPECT_TRUE (valid_tree (moved));
  EXPECT_FAILS ("index >= 0 && index < size ()", moved.erase (4));
}

TEST (Set, CopyIsASlotForSlotReplica) {
  IntSet set;
  // 7 and 20 have no common factor, so i * 7 % 20 gives 20 different items. Items 3 and 11 are
  // added at i = 9 and i = 13, which are then their slots.
  for (__int64 i = 0; i < 20; i++)
    set.add (i * 7 % 20, i);
  set.erase (set.find (3));
  set.erase (set.find (11));
  const IntSet copy (set);
  EXPECT_EQ (snapshot (copy), snapshot (set));
  // The free lists hand out the same slots in the same order.
  IntSet a (set);
  IntSet b (copy);
  // Slot 13 was freed last and is reused first, then slot 9, and the third item takes the unused
  // slot 20. The two sets must agree on each.
  for (const __int64 i : {100, 101, 102}) {
    a.add (i);
    b.add (i);
    EXPECT_EQ (a.find (i), b.find (i));
  }
  EXPECT_EQ (snapshot (a), snapshot (b));
}

TEST (Set, MoveHandsTheHeapPoolOver) {
  IntSet set;
  for (__int64 i = 0; i < 10; i++)
    set.add (i);
  const auto before = snapshot (set);
  IntSet moved (std::move (set));
  EXPECT_EQ (snapshot (moved), before);
  EXPECT_EQ (set.size (), 0);

  IntSet target;
  target.add (77);
  target = std::move (moved);
  EXPECT_EQ (snapshot (target), before);
  auto &alias = target;
  // Through the alias the set is moved onto itself, which must not release the pool it is about to
  // take over.
  target = std::move (alias);
  EXPECT_EQ (snapshot (target), before);
}

template <class T>
std::vector<T> tree_order (const Set<T, ARGC<-2>> &set) {
  TreeChecker<T, ARGC<-2>> checker (set);
  // A check that is not fatal is used because the function returns a value, and ASSERT_TRUE can
  // only be used where nothing is returned.
  EXPECT_TRUE (checker.check ());
  return checker.items ();
}

TEST (Set, ArrayItemsOrderLexicographically) {
  Set<Pair> pairs;
  // The map value combines both parts, so {1, 5} carries 15 and can be told from the other items
  // that were added.
  for (const Pair &i : {Pair {2, 0}, Pair {1, 5}, Pair {0, 0}, Pair {-1, 0}, Pair {1, -3}})
    pairs.add (i, i[0] * 10 + i[1]);
  EXPECT_EQ (tree_order (pairs), (std::vector<Pair> {{-1, 0}, {0, 0}, {1, -3}, {1, 5}, {2, 0}}));
  EXPECT_EQ (pairs.map (Pair {1, 5}), 15);
  EXPECT_EQ (pairs.find (Pair {1, 4}), VAR_NONE);

  Set<Triple> triples;
  for (const Triple &i : {Triple {0, 0, 1}, Triple {0, -1, 9}, Triple {0, 0, 0}})
    triples.add (i);
  EXPECT_EQ (tree_order (triples), (std::vector<Triple> {{0, -1, 9}, {0, 0, 0}, {0, 0, 1}}));
  EXPECT_EQ (triples.find (Triple {0, 0, 0}), 2);
}

TEST (Set, ByteItemsOrderUnsigned) {
  Set<unsigned char> bytes;
  for (const unsigned char i : {0x80, 0x7F, 0xFF, 0x00})
    bytes.add (i, i);
  // If bytes were compared as signed, 0x80 and 0xFF would be negative and come before 0x00.
  EXPECT_EQ (tree_order (bytes), (std::vector<unsigned char> {0x00, 0x7F, 0x80, 0xFF}));
  EXPECT_EQ (bytes.map (0x80), 0x80);
}

enum class Flag : std::uint64_t { ONE = 1, TWO = 2, TOP = std::uint64_t (1) << 63 };

// The order of 64-bit enumerations is the signed one, whatever their underlying type.
TEST (Set, EnumerationItemsOrderAsSigned64BitValues) {
  Set<Flag> flags (8);
  for (const Flag i : {Flag::TWO, Flag::TOP, Flag::ONE})
    flags.add (i);
  // TOP has its highest bit set, so as a signed value it is negative and comes first. The default
  // std::less would compare the unsigned underlying type and expect it last.
  TreeChecker<Flag, ARGC<-2>, std::function<bool (Flag, Flag)>> checker (
      flags, [] (Flag a, Flag b) { return __int64 (a) < __int64 (b); });
  ASSERT_TRUE (checker.check ());
  EXPECT_EQ (checker.items (), (std::vector<Flag> {Flag::TOP, Flag::ONE, Flag::TWO}));
  flags.erase (flags.find (Flag::ONE));
  EXPECT_EQ (flags.find (Flag::ONE), VAR_NONE);
  EXPECT_EQ (flags.find (Flag::TOP), 1);
}

TEST (Set, ItemsWithACompareMemberAreCopiedInAndReleased) {
  Owned::sHeld = 0;
  {
    Set<Owned> set;
    const Owned probe (5);
    set.add (probe);
    // One is the probe itself, the other the copy held by the set.
    EXPECT_EQ (Owned::sHeld, 2);
    set.add (probe);
    EXPECT_EQ (Owned::sHeld, 2);
    // Growth relocates the items by move: nothing is copied or lost.
    for (__int64 i = 0; i < 400; i++)
      set.add (Owned (i * 2 + 2));
    EXPECT_EQ (set.size (), 512);
    EXPECT_EQ (Owned::sHeld, 402);
    EXPECT_EQ (set.find (Owned (5)), 0);
    set.erase (set.find (Owned (6)));
    EXPECT_EQ (Owned::sHeld, 401);
    {
      Set<Owned> copy (set);
      // The copy adds one holder for each of the 400 items left in the set: 401 + 400 = 801.
      EXPECT_EQ (Owned::sHeld, 801);
    }
    EXPECT_EQ (Owned::sHeld, 401);
    set.clear ();
    // clear () has to destroy the items even though it keeps their slots; only the probe is left.
    EXPECT_EQ (Owned::sHeld, 1);
    for (__int64 i = 0; i < 10; i++)
      set.add (Owned (i));
    EXPECT_EQ (Owned::sHeld, 11);
  }
  EXPECT_EQ (Owned::sHeld, 0);
}

using Text = Kovo::String<unsigned char>;

Text text_of (const char *text) { return Text (reinterpret_cast<const unsigned char *> (text)); }

std::string plain_of (const Text &text) {
  std::string ret;
  // Copies byte by byte, so it relies on iteration over the text and not on a terminating zero.
  for (const unsigned char i : text)
    ret.push_back (char (i));
  return ret;
}

// Texts in byte order, bytes taken unsigned (std::string compares as memcmp does).
struct TextLess {
  bool operator() (const Text &a, const Text &b) const { return plain_of (a) < plain_of (b); }
};

TEST (Set, StringItemsOrderByTheirBytesWithTheEmptyStringFirst) {
  Set<Text> set;
  // Each text is given its length as map value. The byte 0x80 checks that bytes above 0x7F come
  // last and not first.
  for (const char *i : {"b", "ab", "", "a", "\x80", "\x7f", "abc"})
    set.add (text_of (i), LENGTH (std::string (i).size ()));
  TreeChecker<Text, ARGC<-2>, TextLess> checker (set);
  ASSERT_TRUE (checker.check ());
  std::vector<std::string> order;
  for (const auto &i : checker.items ())
    order.push_back (plain_of (i));
  EXPECT_EQ (order, (std::vector<std::string> {"", "a", "ab", "abc", "b", "\x7f", "\x80"}));
  EXPECT_EQ (set.find (text_of ("")), 2);
  // A text built from "" and one built without arguments must count as the same item.
  EXPECT_EQ (set.find (Text ()), 2);
  EXPECT_EQ (set.map (text_of ("abc")), 3);
  EXPECT_EQ (set.find (text_of ("abd")), VAR_NONE);
  EXPECT_EQ (set.map (text_of ("c")), VAR_NONE);
}

TEST (Set, StringItemsAreCopiedInAndReleased) {
  Set<Text> set;
  {
    Text local = text_of ("hello");
    set.add (local, 1);
    // This makes the local text "jello". The set must still hold "hello", so it cannot be sharing
    // the characters.
    local.get (0) = 'j';
    EXPECT_EQ (set.find (text_of ("hello")), 0);
    EXPECT_EQ (set.find (local), VAR_NONE);
  }
  // The local text is gone by now, so this also shows that the stored one does not depend on it.
  EXPECT_EQ (plain_of (set.iterator_get (0)), "hello");
  // Growth moves every text into the new pool; clear and destruction release them
  // (the sanitizer build reports any text left behind).
  for (int i = 0; i < 300; i++)
    set.add (text_of (std::to_string (i * 7).c_str ()), i);
  EXPECT_EQ (set.size (), 512);
  // The extra parentheses keep the commas of the template arguments from being read as separate
  // arguments of the macro.
  EXPECT_TRUE ((TreeChecker<Text, ARGC<-2>, TextLess> (set).check ()));
  for (int i = 0; i < 300; i++)
    ASSERT_EQ (set.map (text_of (std::to_string (i * 7).c_str ())), i);
  set.erase (set.find (text_of ("hello")));
  set.clear ();
  EXPECT_EQ (set.length (), 0);
  EXPECT_EQ (set.find (text_of ("7")), VAR_NONE);
  set.add (text_of ("again"));
  EXPECT_EQ (set.find (text_of ("again")), 0);
  const Set<Text> copy (set);
  EXPECT_EQ (copy.find (text_of ("again")), 0);
}

// A pool that cannot grow for want of memory leaves the set as it was; the
// growth's one heap request (owner and elements share a block) is refused.
TEST (Set, GrowthWithoutMemoryLeavesTheSetAsItWas) {
  const struct {
    LENGTH mFault;
    const char *mCondition;
  } cases[] = {
      {1, "r2x != nullptr"},
  };
  for (const auto &c : cases) {
    IntSet empty;
    {
      kovo_test::HeapFault fault (c.mFault);
      EXPECT_FAILS (c.mCondition, empty.add (1));
    }
    EXPECT_EQ (empty.size (), 0);
    EXPECT_EQ (empty.length (), 0);
    EXPECT_EQ (empty.root (), VAR_NONE);
    // The fault ended with the block above, so the same add now works and starts at slot 0.
    empty.add (1);
    EXPECT_EQ (empty.find (1), 0);

    IntSet set;
    // 37 is odd and so shares no factor with 256. The 256 items are therefore different and fill
    // the pool exactly, which makes the next add the one that must grow.
    for (__int64 i = 0; i < 256; i++)
      set.add ((i * 37) % 256, i);
    const auto before = snapshot (set);
    {
      kovo_test::HeapFault fault (c.mFault);
      EXPECT_FAILS (c.mCondition, set.add (1000));
    }
    EXPECT_EQ (snapshot (set), before);
    EXPECT_TRUE (valid_tree (set));
    set.add (1000);
    EXPECT_EQ (set.size (), 512);
    EXPECT_EQ (set.find (1000), 256);
    EXPECT_TRUE (valid_tree (set));

    {
      kovo_test::HeapFault fault (c.mFault);
      // Copying needs a pool of its own. When that is refused, the source must stay as it was,
      // with its 257 items.
      EXPECT_FAILS (c.mCondition, IntSet copy (set));
    }
    EXPECT_EQ (set.length (), 257);
  }
}

// A long random run of add, erase, find and clear against std::map, the
// tree and the slot hand-out order checked after every step.
TEST (Set, RandomOperationsAgreeWithAReferenceMap) {
  // Keeps for each item the slot and the map value that the set is expected to report.
  struct Entry {
    LENGTH mSlot;
    LENGTH mMap;
  };
  std::mt19937_64 rng (20240611);
  IntSet set;
  std::map<__int64, Entry> model;
  // The allocator's free list as the set should see it: freed slots last-in
  // first-out, then fresh slots in ascending order.
  std::vector<LENGTH> freed;
  LENGTH fresh = 0;
  LENGTH size = 0;
  LENGTH largest = 0;
  for (int step = 0; step < 60000; step++) {
    // The range of keys changes every 5000 steps. With 64 keys many adds meet a present item; with
    // 1024 the tree can grow large. Subtracting a quarter of the range makes some keys negative.
    const __int64 keys = (step / 5000) % 2 == 0 ? 64 : 1024;
    const __int64 key = __int64 (rng () % std::uint64_t (keys)) - keys / 4;
    const auto op = rng () % 1000;
    if (op < 500) {
      const auto found = model.find (key);
      set.add (key, step);
      if (found != model.end ()) {
        // The model entry is left alone here, so a later map () check fails if the repeated add
        // had changed the map value.
        ASSERT_EQ (set.find (key), found->second.mSlot);
      } else {
        LENGTH slot = fresh;
        if (!freed.empty ()) {
          slot = freed.back ();
          freed.pop_back ();
        } else {
          // The same growth rule as the set, taken only when neither a freed nor an unused slot is
          // left: 0 becomes 256, then 512.
          if (fresh == size)
            size = std::max (2 * size, size + 256);
          fresh++;
        }
        ASSERT_EQ (set.find (key), slot) << "step " << step;
        model[key] = {slot, step};
      }
    } else if (op < 850) {
      if (model.empty ())
        continue;
      auto victim = model.begin ();
      std::advance (victim, rng () % model.size ());
      set.erase (victim->second.mSlot);
      // The slot is read before the model entry is erased, since the iterator is invalid
      // afterwards.
      freed.push_back (victim->second.mSlot);
      model.erase (victim);
    } else if (op < 999) {
      const auto found = model.find (key);
      ASSERT_EQ (set.find (key), found == model.end () ? VAR_NONE : found->second.mSlot);
      ASSERT_EQ (set.map (key), found == model.end () ? VAR_NONE : found->second.mMap);
    } else {
      set.clear ();
      model.clear ();
      freed.clear ();
      // After a clear each slot of the pool is free and 0 must come out first. Slots are taken
      // from the back of the vector, so they are pushed from the highest down to 0.
      for (LENGTH i = size - 1; i >= 0; i--)
        freed.push_back (i);
      // No slot counts as unused any more, so the model expects growth once the freed ones have
      // run out.
      fresh = size;
    }
    ASSERT_TRUE (valid_tree (set)) << "step " << step;
    ASSERT_EQ (set.length (), LENGTH (model.size ()));
    ASSERT_EQ (set.size (), size);
    largest = std::max (largest, set.length ());
    if (step % 97 == 0) {
      // Sorting the model by slot gives the order in which the set must be iterated, whatever the
      // order of the items.
      std::map<LENGTH, __int64> by_slot;
      for (const auto &[item, entry] : model) {
        ASSERT_EQ (set.find (item), entry.mSlot);
        ASSERT_EQ (set.map_at (entry.mSlot), entry.mMap);
        by_slot[entry.mSlot] = item;
      }
      std::vector<__int64> expected;
      for (const auto &[slot, item] : by_slot)
        expected.push_back (item);
      ASSERT_EQ (iterated (set), expected);
    }
  }
  // Makes sure that the random run really reached a large tree, so the checks above were not made
  // on small ones only.
  EXPECT_GE (largest, 200);
}

}  // namespace
