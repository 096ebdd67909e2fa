// SoftSet: the shared pool and its growth and cleaning, balanced shapes, and appending one set to another.

#include "kovo/array/soft_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kovo/array/string.h"

#include "tests/support/failure.h"

using Kovo::LENGTH;
using Kovo::SoftSet;
using Kovo::VAR_NONE;

// The test's view of a set's internals.
struct Kovo::Private::SoftSetProbe {
  template <class S>
  static LENGTH root (const S &s) { return s.mRoot; }
  template <class S>
  static LENGTH first (const S &s) { return s.mFirst; }
  template <class S>
  static LENGTH last (const S &s) { return s.mLast; }
  template <class S>
  static LENGTH top (const S &s) { return s.mTop; }
  template <class S>
  static const auto &node (const S &s, const LENGTH &ix) { return s.node (ix); }
  template <class S>
  static auto &pool (const S &s) { return s.mNodes.to (); }
};

namespace {

using Probe = Kovo::Private::SoftSetProbe;
using IntSet = SoftSet<__int64>;

template <class S>
LENGTH weight_of (const S &s, const LENGTH &ix) {
  return ix == VAR_NONE ? 0 : Probe::node (s, ix).mWeight;
}

template <class S>
LENGTH key_at (const S &s, const LENGTH &ix) {
  return Probe::node (s, ix).mItem;
}

template <class S>
std::string key_at_text (const S &s, const LENGTH &ix) {
  std::string ret;
  for (const unsigned char c : Probe::node (s, ix).mItem)
    ret.push_back (char (c));
  return ret;
}

template <class S>
LENGTH left_of (const S &s, const LENGTH &ix) {
  return Probe::node (s, ix).mLeft;
}

template <class S>
LENGTH right_of (const S &s, const LENGTH &ix) {
  return Probe::node (s, ix).mRight;
}

template <class S>
LENGTH height_of (const S &s, const LENGTH &ix) {
  if (ix == VAR_NONE)
    return 0;
  return 1 + std::max (height_of (s, left_of (s, ix)), height_of (s, right_of (s, ix)));
}

template <class A>
std::vector<LENGTH> slots_of (const A &range) {
  std::vector<LENGTH> ret;
  for (const LENGTH i : range)
    ret.push_back (i);
  return ret;
}

// The set's own key order, for the checker.
template <class T>
bool key_less (const T &a, const T &b) {
  if constexpr (requires { a.compare (b); })
    return a.compare (b) < 0;
  else
    return a < b;
}

template <class T>
bool key_equal (const T &a, const T &b) {
  return !key_less (a, b) && !key_less (b, a);
}

// Walks the tree below ix: weights add up, the size balance holds, keys come
// out ascending; the slots go to *slots in order.
template <class S>
::testing::AssertionResult check_tree (const S &s, const LENGTH &ix, std::vector<LENGTH> *slots) {
  if (ix == VAR_NONE)
    return ::testing::AssertionSuccess ();
  if (slots->size () > 1u << 20)
    return ::testing::AssertionFailure () << "tree has a cycle";
  const auto &node = Probe::node (s, ix);
  if (node.mWeight != 1 + weight_of (s, node.mLeft) + weight_of (s, node.mRight))
    return ::testing::AssertionFailure () << "weight of slot " << ix;
  // Neither child's subtree is lighter than a grandchild's on the other side.
  for (const LENGTH side : {node.mLeft, node.mRight}) {
    const LENGTH other = side == node.mLeft ? node.mRight : node.mLeft;
    if (other == VAR_NONE)
      continue;
    const auto &sibling = Probe::node (s, other);
    if (weight_of (s, side) < std::max (weight_of (s, sibling.mLeft), weight_of (s, sibling.mRight)))
      return ::testing::AssertionFailure () << "size balance broken at slot " << ix;
  }
  auto ret = check_tree (s, node.mLeft, slots);
  if (!ret)
    return ret;
  if (!slots->empty () && !key_less (Probe::node (s, slots->back ()).mItem, node.mItem))
    return ::testing::AssertionFailure () << "keys out of order at slot " << ix;
  slots->push_back (ix);
  return check_tree (s, node.mRight, slots);
}

using Text = Kovo::String<unsigned char>;

Text text (const char *value) { return Text (reinterpret_cast<const unsigned char *> (value)); }

__int64 key_of (const __int64 &key) { return key; }
Text key_of (const std::string &key) { return text (key.c_str ()); }

// A set and what it must hold: keys with map values, and the keys in insertion
// order. MK is the model's key type, made into a set key by key_of.
template <class T, class MK>
struct Model {
  SoftSet<T> mSet;
  std::map<MK, LENGTH> mMap;
  std::vector<MK> mOrder;

  void add (const MK &key, const LENGTH &value) {
    mSet.add (key_of (key), value);
    if (mMap.emplace (key, value).second)
      mOrder.push_back (key);
  }

  // What appand of that set must do to the model.
  void add_all (const Model &that) {
    const auto order = that.mOrder;
    for (const auto &k : order)
      if (mMap.emplace (k, that.mMap.at (k)).second)
        mOrder.push_back (k);
  }

  // Everything a set with pool promises about itself.
  ::testing::AssertionResult check () const {
    const auto &s = mSet;
    if (s.length () != LENGTH (mMap.size ()) || s.length () != LENGTH (mOrder.size ()))
      return ::testing::AssertionFailure () << "length " << s.length () << " against " << mMap.size ();
    // The chain visits each node once, oldest first, and ends at the newest.
    std::vector<LENGTH> chain;
    std::set<LENGTH> seen;
    for (LENGTH i = Probe::first (s); i != VAR_NONE; i = Probe::node (s, i).mNext) {
      if (!seen.insert (i).second)
        return ::testing::AssertionFailure () << "chain visits slot " << i << " twice";
      chain.push_back (i);
    }
    if (LENGTH (chain.size ()) != s.length ())
      return ::testing::AssertionFailure () << "chain length";
    if (Probe::last (s) != (chain.empty () ? VAR_NONE : chain.back ()))
      return ::testing::AssertionFailure () << "chain does not end at the newest node";
    for (std::size_t i = 0; i < chain.size (); i++)
      if (!key_equal (Probe::node (s, chain[i]).mItem, key_of (mOrder[i])))
        return ::testing::AssertionFailure () << "insertion order differs at " << i;
    // The tree holds the same nodes, sorted and balanced.
    std::vector<LENGTH> slots;
    auto ret = check_tree (s, Probe::root (s), &slots);
    if (!ret)
      return ret;
    if (weight_of (s, Probe::root (s)) != s.length ())
      return ::testing::AssertionFailure () << "root weight";
    if (std::set<LENGTH> (slots.begin (), slots.end ()) != seen)
      return ::testing::AssertionFailure () << "tree and chain hold different nodes";
    // Lookups, range and iteration agree with the model.
    for (const auto &i : mMap) {
      const T key = key_of (i.first);
      const LENGTH ix = s.find (key);
      if (ix == VAR_NONE || s.map (key) != i.second || !seen.count (ix))
        return ::testing::AssertionFailure () << "lookup of a present key";
    }
    if (slots_of (s.range ()) != chain)
      return ::testing::AssertionFailure () << "range differs from the chain";
    std::size_t iw = 0;
    for (const auto &i : s) {
      if (iw >= chain.size () || &i != &Probe::node (s, chain[iw]).mItem || s.at (i) != chain[iw])
        return ::testing::AssertionFailure () << "iteration differs from the chain at " << iw;
      iw++;
    }
    if (iw != chain.size ())
      return ::testing::AssertionFailure () << "iteration stops early";
    const auto &pool = Probe::pool (s);
    if (s.size () != s.length () + pool.size () - pool.length ())
      return ::testing::AssertionFailure () << "size";
    return ::testing::AssertionSuccess ();
  }
};

// The pool's used slots are its lowest ones, without holes.
template <class S>
::testing::AssertionResult check_pool (const S &s, const LENGTH &nodes) {
  const auto &pool = Probe::pool (s);
  if (pool.length () != nodes)
    return ::testing::AssertionFailure () << "pool holds " << pool.length () << " nodes, expected " << nodes;
  for (LENGTH i = 0; i < pool.size (); i++)
    if (pool.used (i) != (i < nodes))
      return ::testing::AssertionFailure () << "pool slot " << i << " breaks the lowest-slots rule";
  return ::testing::AssertionSuccess ();
}

using IntModel = Model<__int64, __int64>;

TEST (SoftSet, SetWithoutPoolAnswersEmpty) {
  const IntSet s;
  EXPECT_EQ (s.find (1), VAR_NONE);
  EXPECT_EQ (s.map (1), VAR_NONE);
  EXPECT_EQ (s.length (), 0);
  EXPECT_EQ (s.size (), 0);
  EXPECT_EQ (s.range ().length (), 0);
  EXPECT_TRUE (s.begin () == s.end ());
  IntSet t;
  EXPECT_FAILS ("mHeap.exist ()", t.add (1, 2));
  EXPECT_FAILS ("mHeap.exist ()", t.appand (s));
  EXPECT_FAILS ("exist ()", s.share ());
}

TEST (SoftSet, FirstAddGrowsThePoolAndCleanShrinksIt) {
  IntSet s (0);
  EXPECT_EQ (s.size (), 0);
  s.add (42, 7);
  EXPECT_EQ (s.length (), 1);
  EXPECT_EQ (s.size (), 256);
  EXPECT_EQ (Probe::top (s), 0);
  s.clean ();
  EXPECT_EQ (s.size (), 1);
  EXPECT_EQ (s.map (42), 7);
  // A set without pool has nothing to trim.
  IntSet none;
  EXPECT_NO_THROW (none.clean ());
  // The growth rule from one slot: max (2, 1 + 256).
  s.add (43, 8);
  EXPECT_EQ (s.size (), 257);
  // A pool made with room has it from the start.
  IntSet r (10);
  EXPECT_EQ (r.size (), 10);
}

TEST (SoftSet, PresentKeyKeepsItsMapValue) {
  IntSet s (0);
  s.add (5, 50);
  s.add (6, 60);
  s.add (5, 99);
  EXPECT_EQ (s.length (), 2);
  EXPECT_EQ (s.map (5), 50);
  EXPECT_EQ (Probe::top (s), s.find (5));
  EXPECT_EQ (Probe::pool (s).length (), 2);
}

// Root key and weight, then each child's key and weight (key -1 for none).
struct ShapeCase {
  std::vector<LENGTH> mKeys;
  LENGTH mRootKey;
  LENGTH mLeftKey;
  LENGTH mLeftWeight;
  LENGTH mRightKey;
  LENGTH mRightWeight;
  LENGTH mHeight;
};

TEST (SoftSet, BalancedShapes) {
  const ShapeCase cases[] = {
      {{1, 2, 3, 4, 5, 6, 7}, 4, 2, 3, 6, 3, 3},
      {{5, 3, 8, 1, 4, 7, 9, 2, 6}, 5, 3, 4, 8, 4, 4},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 8, 4, 7, 12, 7, 4},
  };
  for (const auto &c : cases) {
    IntSet s (0);
    for (const LENGTH k : c.mKeys)
      s.add (k, k * 10);
    const LENGTH root = Probe::root (s);
    EXPECT_EQ (key_at (s, root), c.mRootKey);
    EXPECT_EQ (weight_of (s, root), LENGTH (c.mKeys.size ()));
    EXPECT_EQ (key_at (s, left_of (s, root)), c.mLeftKey);
    EXPECT_EQ (weight_of (s, left_of (s, root)), c.mLeftWeight);
    EXPECT_EQ (key_at (s, right_of (s, root)), c.mRightKey);
    EXPECT_EQ (weight_of (s, right_of (s, root)), c.mRightWeight);
    EXPECT_EQ (height_of (s, root), c.mHeight);
    // Iteration and range follow insertion order, not key order.
    std::vector<LENGTH> keys;
    for (const auto &k : s)
      keys.push_back (k);
    EXPECT_EQ (keys, c.mKeys);
    const auto range = s.range ();
    ASSERT_EQ (range.length (), LENGTH (c.mKeys.size ()));
    for (LENGTH i = 0; i < range.length (); i++)
      EXPECT_EQ (range[i], i);
  }
}

TEST (SoftSet, ThreeFromAscendingSevenAreLeaves) {
  IntSet s (0);
  for (LENGTH k = 1; k <= 7; k++)
    s.add (k, 0);
  const LENGTH root = Probe::root (s);
  for (const LENGTH child : {left_of (s, root), right_of (s, root)})
    for (const LENGTH leaf : {left_of (s, child), right_of (s, child)}) {
      EXPECT_EQ (weight_of (s, leaf), 1);
      EXPECT_EQ (key_at (s, leaf) % 2, 1);
    }
}

TEST (SoftSet, SetsOfOneFamilyKeepTheirOwnNodes) {
  IntSet a (0);
  IntSet b = a.share ();
  const IntSet c = b.share ();
  a.add (3, 30);
  b.add (3, 31);
  EXPECT_NE (a.find (3), b.find (3));
  EXPECT_EQ (a.length (), 1);
  EXPECT_EQ (b.length (), 1);
  EXPECT_EQ (c.find (3), VAR_NONE);
  EXPECT_EQ (a.map (3), 30);
  EXPECT_EQ (b.map (3), 31);
  EXPECT_EQ (&Probe::pool (a), &Probe::pool (c));
  // Both share the free slots of the pool.
  EXPECT_EQ (a.size (), 1 + 254);
  EXPECT_EQ (c.size (), 254);
}

TEST (SoftSet, AppandIntoItselfChangesNothing) {
  IntSet a (0);
  for (const LENGTH k : {4, 2, 9})
    a.add (k, k + 100);
  const auto before = a.range ();
  a.appand (a);
  EXPECT_EQ (a.length (), 3);
  EXPECT_TRUE (a.range () == before);
  for (const LENGTH k : {4, 2, 9})
    EXPECT_EQ (a.map (k), k + 100);
  EXPECT_EQ (Probe::pool (a).length (), 3);
}

TEST (SoftSet, AppandAddsInTheOtherSetsOrder) {
  IntSet a (0);
  IntSet b = a.share ();
  IntSet other (0);
  a.add (1, 10);
  for (const LENGTH k : {7, 1, 5})
    b.add (k, k * 2);
  for (const LENGTH k : {8, 7})
    other.add (k, -k);
  a.appand (b);
  a.appand (other);
  std::vector<LENGTH> keys;
  for (const auto &k : a)
    keys.push_back (k);
  EXPECT_EQ (keys, (std::vector<LENGTH> {1, 7, 5, 8}));
  EXPECT_EQ (a.map (1), 10);
  EXPECT_EQ (a.map (7), 14);
  EXPECT_EQ (a.map (8), -8);
  // a: 1, 7, 5, 8; b: 7, 1, 5.
  EXPECT_TRUE (check_pool (a, 7));
}

// A key that counts its live copies; a move hands its life over.
struct Tracked {
  static inline LENGTH sLive = 0;

  explicit Tracked (const LENGTH &value) : mValue (value), mLive (true) { sLive++; }
  Tracked (const Tracked &that) : mValue (that.mValue), mLive (that.mLive) { sLive += mLive ? 1 : 0; }
  Tracked (Tracked &&that) noexcept : mValue (that.mValue), mLive (std::exchange (that.mLive, false)) {}
  Tracked &operator= (const Tracked &) = default;
  ~Tracked () { sLive -= mLive ? 1 : 0; }

  bool operator< (const Tracked &that) const { return mValue < that.mValue; }

  LENGTH mValue;
  bool mLive;
};

// The pool is full: the first new key grows the pool that holds the keys being read.
TEST (SoftSet, AppandGrowsThePoolItReads) {
  SoftSet<Tracked> a (0);
  SoftSet<Tracked> b = a.share ();
  for (LENGTH k = 0; k < 256; k++)
    (k < 200 ? a : b).add (Tracked (k), k);
  ASSERT_EQ (Probe::pool (a).size (), Probe::pool (a).length ());
  SoftSet<Tracked> c = a.share ();
  c.appand (b);
  c.appand (a);
  EXPECT_EQ (Probe::pool (a).size (), 512);
  EXPECT_EQ (c.length (), 256);
  LENGTH expected = 200;
  for (const auto &k : c) {
    EXPECT_EQ (k.mValue, expected);
    EXPECT_EQ (c.map (k), expected);
    expected = (expected + 1) % 256;
  }
  EXPECT_EQ (Tracked::sLive, 512);
}

// Appending into a pool with a few free slots, some keys already present: the
// used slots stay the lowest ones, so the pool can still be cleaned.
TEST (SoftSet, AppandLeavesThePoolWithoutHoles) {
  IntSet a (0);
  IntSet b = a.share ();
  for (LENGTH k = 0; k < 245; k++)
    a.add (k, k);
  for (LENGTH k = 0; k < 10; k++)
    b.add (k * 100, -k);
  ASSERT_EQ (Probe::pool (a).size () - Probe::pool (a).length (), 1);
  a.appand (b);
  EXPECT_EQ (a.length (), 252);
  EXPECT_EQ (a.map (200), 200);
  EXPECT_EQ (a.map (900), -9);
  EXPECT_TRUE (check_pool (a, 262));
  EXPECT_NO_THROW (Probe::pool (a).clean ());
  EXPECT_EQ (a.size (), a.length ());
  EXPECT_EQ (b.size (), b.length ());
}

TEST (SoftSet, AtGivesTheSlotOfAKeyInThePool) {
  IntSet a (0);
  IntSet b = a.share ();
  a.add (10, 0);
  b.add (20, 0);
  a.add (30, 0);
  for (const auto &k : a)
    EXPECT_EQ (b.at (k), a.find (k));
  using SLOT = Kovo::Allocator<IntSet::NODE_PACK, Kovo::ARGC<-2>>::NODE_PACK;
  const auto *const slot3 = reinterpret_cast<const unsigned char *> (&Probe::node (a, 0).mItem) + 3 * sizeof (SLOT);
  EXPECT_EQ (a.at (*reinterpret_cast<const __int64 *> (slot3)), VAR_NONE);
  const __int64 outside = 10;
  EXPECT_FAILS ("index >= 0 && index < size ()", a.at (outside));
  EXPECT_FAILS ("exist ()", IntSet ().at (outside));
}

TEST (SoftSet, MoveTakesThePool) {
  IntSet a (0);
  a.add (1, 11);
  IntSet b (0);
  b.add (2, 22);
  b = std::move (a);
  EXPECT_EQ (b.map (1), 11);
  EXPECT_EQ (b.find (2), VAR_NONE);
  EXPECT_EQ (a.length (), 0);
  EXPECT_EQ (a.size (), 0);
  EXPECT_EQ (a.find (1), VAR_NONE);
  EXPECT_TRUE (a.begin () == a.end ());
  EXPECT_FAILS ("mHeap.exist ()", a.add (1, 0));
  IntSet &self = b;
  b = std::move (self);
  EXPECT_EQ (b.map (1), 11);
  IntSet c (std::move (b));
  EXPECT_EQ (c.map (1), 11);
  EXPECT_EQ (b.length (), 0);
}

TEST (SoftSet, PoolGoesWithTheLastSet) {
  {
    SoftSet<Tracked> a (0);
    SoftSet<Tracked> b = a.share ();
    // Enough keys to move the pool twice.
    for (LENGTH k = 0; k < 600; k++)
      (k % 2 == 0 ? a : b).add (Tracked (k), k);
    EXPECT_EQ (Tracked::sLive, 600);
    a = SoftSet<Tracked> ();
    // The nodes of a stay in the pool, unreachable, while b holds it.
    EXPECT_EQ (Tracked::sLive, 600);
    EXPECT_EQ (b.map (Tracked (599)), 599);
    b = SoftSet<Tracked> ();
    EXPECT_EQ (Tracked::sLive, 0);
  }
  EXPECT_EQ (Tracked::sLive, 0);
}

// Whatever allocation fails, what was built goes again (the leak checker sees the rest).
TEST (SoftSet, ConstructionWithoutMemoryLeavesNothing) {
  // The shared holder, the allocator's holder, then its slot storage (with that storage's owner).
  const char *const conditions[] = {"r1x != nullptr", "r1x != nullptr", "r2x != nullptr"};
  for (LENGTH n = 1; n <= 3; n++) {
    IntSet s;
    {
      kovo_test::HeapFault fault (n);
      EXPECT_FAILS (conditions[n - 1], s = IntSet (4));
    }
    EXPECT_EQ (s.size (), 0);
  }
  // Without room no slot storage is needed.
  kovo_test::HeapFault fault (3);
  EXPECT_EQ (IntSet (0).size (), 0);
}

// A growth of the shared pool that fails leaves every set of the family as it was.
TEST (SoftSet, FailedGrowthLeavesTheFamilyAsItWas) {
  IntModel a;
  a.mSet = IntSet (0);
  IntModel b;
  b.mSet = a.mSet.share ();
  for (LENGTH k = 0; k < 256; k++)
    (k % 3 == 0 ? b : a).add (k * 7 % 256, k);
  ASSERT_EQ (Probe::pool (a.mSet).size (), 256);
  struct Fault {
    LENGTH mAllocation;
    const char *mCondition;
  };
  // The new slot storage, its owner in the same block.
  for (const Fault f : {Fault {1, "r2x != nullptr"}}) {
    {
      kovo_test::HeapFault fault (f.mAllocation);
      EXPECT_FAILS (f.mCondition, a.mSet.add (1000, 0));
    }
    {
      kovo_test::HeapFault fault (f.mAllocation);
      IntSet c = a.mSet.share ();
      EXPECT_FAILS (f.mCondition, c.appand (b.mSet));
      EXPECT_EQ (c.length (), 0);
    }
    EXPECT_TRUE (a.check ());
    EXPECT_TRUE (b.check ());
    EXPECT_TRUE (check_pool (a.mSet, 256));
    EXPECT_EQ (Probe::pool (a.mSet).size (), 256);
  }
  a.add (1000, 5);
  EXPECT_TRUE (a.check ());
  EXPECT_TRUE (b.check ());
  EXPECT_EQ (Probe::pool (a.mSet).size (), 512);
}

// Random adds over the sets of one family, checked against models after each step.
template <class T, class MK, class MAKE_KEY>
void run_random_family (const std::uint64_t &seed, const int &steps, MAKE_KEY make_key) {
  std::mt19937_64 random (seed);
  const auto pick = [&] (const LENGTH &n) { return LENGTH (random () % std::uint64_t (n)); };
  constexpr int SET_COUNT = 5;
  std::vector<Model<T, MK>> sets (SET_COUNT);
  sets[0].mSet = SoftSet<T> (0);
  for (int i = 1; i < SET_COUNT; i++)
    sets[i].mSet = sets[0].mSet.share ();
  // A set of another family, appended from now and then.
  Model<T, MK> stranger;
  stranger.mSet = SoftSet<T> (0);
  LENGTH nodes = 0;
  for (int step = 0; step < steps; step++) {
    const LENGTH si = pick (SET_COUNT);
    auto &s = sets[si];
    const LENGTH before = s.mSet.length ();
    // Sets only grow, except when reassigned.
    bool adds = true;
    const LENGTH op = pick (100);
    if (op < 85) {
      const MK key = make_key (pick (700));
      s.add (key, pick (1000));
      ASSERT_EQ (Probe::top (s.mSet), s.mSet.find (key_of (key)));
    } else if (op < 90) {
      // Read from the same pool that the adds may grow; t may be s itself.
      const auto &t = sets[pick (SET_COUNT)];
      s.add_all (t);
      s.mSet.appand (t.mSet);
    } else if (op < 93) {
      for (int k = 0; k < 3; k++)
        stranger.add (make_key (pick (700)), pick (1000));
      s.add_all (stranger);
      s.mSet.appand (stranger.mSet);
      ASSERT_TRUE (stranger.check ());
    } else if (op < 97) {
      // Reassigned: the old nodes stay in the pool, unreachable.
      adds = false;
      auto &t = sets[(si + 1) % SET_COUNT];
      if (op % 2 == 0) {
        s = std::move (t);
        t.mSet = s.mSet.share ();
        t.mMap.clear ();
        t.mOrder.clear ();
      } else {
        s.mSet = t.mSet.share ();
        s.mMap.clear ();
        s.mOrder.clear ();
      }
    } else {
      adds = false;
      Probe::pool (s.mSet).clean ();
      for (const auto &t : sets)
        ASSERT_EQ (t.mSet.size (), t.mSet.length ());
    }
    if (adds)
      nodes += s.mSet.length () - before;
    for (const auto &t : sets)
      ASSERT_TRUE (t.check ()) << "step " << step;
    ASSERT_TRUE (check_pool (s.mSet, nodes)) << "step " << step;
  }
  EXPECT_GE (Probe::pool (sets[0].mSet).size (), 1024);
}

TEST (SoftSet, RandomFamilyAgainstModels) {
  run_random_family<__int64, __int64> (20240611, 3000, [] (const LENGTH &v) { return v - 350; });
}

// Texts that are prefixes of one another ("7", "77", "770") test the byte order.
TEST (SoftSet, RandomFamilyOfTextsAgainstModels) {
  run_random_family<Text, std::string> (77, 2000, [] (const LENGTH &v) { return std::to_string (v * 11); });
}

std::vector<std::string> texts_of (const SoftSet<Text> &s) {
  std::vector<std::string> ret;
  for (const auto &k : s) {
    std::string text;
    for (const unsigned char c : k)
      text.push_back (char (c));
    ret.push_back (text);
  }
  return ret;
}

TEST (SoftSetOfTexts, IteratesInInsertionOrder) {
  SoftSet<Text> s (0);
  s.add (text ("b"), 1);
  s.add (text ("a"), 2);
  const Text c = text ("c");
  s.add (c, 3);
  EXPECT_EQ (texts_of (s), (std::vector<std::string> {"b", "a", "c"}));
  const auto range = s.range ();
  ASSERT_EQ (range.length (), 3);
  EXPECT_EQ (key_at_text (s, range[0]), "b");
  EXPECT_EQ (key_at_text (s, range[1]), "a");
  EXPECT_EQ (key_at_text (s, range[2]), "c");
  EXPECT_EQ (s.map (text ("a")), 2);
  EXPECT_EQ (s.find (text ("d")), VAR_NONE);
  // The tree still orders them: a below b, c above.
  EXPECT_EQ (key_at_text (s, Probe::root (s)), "b");
}

TEST (SoftSetOfTexts, CapacityTellsEmptyKeysApart) {
  SoftSet<Text> s (0);
  s.add (Text (), 1);
  s.add (Text (LENGTH (4)), 2);
  EXPECT_EQ (s.length (), 2);
  EXPECT_EQ (s.map (Text ()), 1);
  EXPECT_EQ (s.map (Text (LENGTH (9))), 2);
  // Room for the NUL only counts as no buffer.
  EXPECT_EQ (s.map (text ("")), 1);
  // Past the empty text, the capacity no longer matters.
  Text roomy (LENGTH (10));
  roomy += text ("ab");
  s.add (text ("ab"), 3);
  EXPECT_EQ (s.map (roomy), 3);
  EXPECT_EQ (s.length (), 3);
}

TEST (SoftSetOfTexts, RvalueAddMovesOnlyANewKey) {
  SoftSet<Text> s (0);
  Text a = text ("key");
  s.add (std::move (a), 1);
  EXPECT_EQ (a.size (), 0);
  Text b = text ("key");
  s.add (std::move (b), 2);
  EXPECT_EQ (b.size (), 3);
  EXPECT_EQ (s.map (b), 1);
}

// Growth succeeds, then the copy of the key fails: nothing of the family changes.
TEST (SoftSetOfTexts, FailedKeyCopyLeavesTheFamilyAsItWas) {
  Model<Text, std::string> a;
  a.mSet = SoftSet<Text> (0);
  Model<Text, std::string> b;
  b.mSet = a.mSet.share ();
  for (LENGTH k = 0; k < 256; k++)
    (k % 2 == 0 ? a : b).add (std::to_string (k), k);
  ASSERT_EQ (Probe::pool (a.mSet).size (), Probe::pool (a.mSet).length ());
  const Text key = text ("new");
  struct Fault {
    LENGTH mAllocation;
    const char *mCondition;
  };
  // Slot storage, then the key's storage, each with its owner in the same block.
  for (const Fault f : {Fault {1, "r2x != nullptr"}, Fault {2, "r2x != nullptr"}}) {
    {
      kovo_test::HeapFault fault (f.mAllocation);
      EXPECT_FAILS (f.mCondition, a.mSet.add (key, 0));
    }
    {
      kovo_test::HeapFault fault (f.mAllocation);
      SoftSet<Text> c = b.mSet.share ();
      EXPECT_FAILS (f.mCondition, c.appand (a.mSet));
      EXPECT_EQ (c.length (), 0);
    }
    EXPECT_TRUE (a.check ());
    EXPECT_TRUE (b.check ());
    EXPECT_TRUE (check_pool (a.mSet, 256));
  }
  a.add ("new", 7);
  EXPECT_TRUE (a.check ());
  EXPECT_EQ (a.mSet.map (key), 7);
}

}  // namespace
