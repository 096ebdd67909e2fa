// HashSet: hashing per key type, buckets and slots, growth that keeps every key and leaves the set whole on failure.

#include "tests/support/failure.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "kovo/array/hash_set.h"

namespace {

using Kovo::LENGTH;
using Kovo::VAR_NONE;

// Tests a chained hash set that maps each key to a value and keeps its nodes in a pool of slots. A
// key's hash modulo the bucket count picks a bucket, which names the first slot of a chain linked
// by mDown. chain_of walks one such chain, and expect_chains_consistent checks them all against
// the pool. Growth enlarges the pool first and rebuilds the buckets second, so the tests make each
// allocation fail in turn and check that the old keys are still found.
template <class T>
using HashSet = Kovo::HashSet<T>;

// Only the top bit is set, so adding it to a key that is not negative sets the sign bit and cannot
// overflow.
constexpr __int64 SIGN_BIT = std::numeric_limits<__int64>::min ();

// The slots of bucket b, head first.
template <class T>
std::vector<LENGTH> chain_of (const HashSet<T> &set, const LENGTH &b) {
  // The bucket holds the head slot and each node's mDown the next one; VAR_NONE ends the chain and
  // also marks an empty bucket.
  std::vector<LENGTH> ret;
  for (LENGTH ix = set.buckets ().get (b); ix != VAR_NONE; ix = set.pool ().get (ix).mDown)
    ret.push_back (ix);
  return ret;
}

// Every used slot sits in exactly the chain of its bucket, with the right hash.
template <class T>
void expect_chains_consistent (const HashSet<T> &set) {
  const LENGTH count = set.buckets ().size ();
  // Counting visits per slot catches a slot linked twice as well as a used slot that no chain
  // reaches.
  std::vector<int> seen (std::size_t (set.pool ().size ()), 0);
  for (LENGTH b = 0; b < count; b++)
    for (const LENGTH ix : chain_of (set, b)) {
      const auto &node = set.pool ().get (ix);
      EXPECT_EQ (node.mHash, HashSet<T>::hash_of (node.mItem));
      EXPECT_EQ (node.mHash % count, b);
      seen[std::size_t (ix)]++;
    }
  for (LENGTH i = 0; i < set.pool ().size (); i++)
    EXPECT_EQ (seen[std::size_t (i)], set.pool ().used (i) ? 1 : 0) << "slot " << i;
}

TEST (HashSet, HashPerKeyType) {
  EXPECT_EQ (HashSet<char>::hash_of ('A'), 65);
  // Bytes above 127 must hash as unsigned even where char is signed; a negative hash would give a
  // negative bucket index.
  EXPECT_EQ (HashSet<char>::hash_of (char (0xE9)), 233);
  EXPECT_EQ (HashSet<unsigned char>::hash_of (0xFF), 255);
  EXPECT_EQ (HashSet<char16_t>::hash_of (u'\xFFFF'), 65535);
  EXPECT_EQ (HashSet<__int64>::hash_of (5), 5);
  EXPECT_EQ (HashSet<__int64>::hash_of (5 + SIGN_BIT), 5);
  // Integer hashes drop the sign bit: -1 becomes the largest value and SIGN_BIT becomes 0. Keys
  // differing only in that bit therefore collide.
  EXPECT_EQ (HashSet<__int64>::hash_of (-1), std::numeric_limits<__int64>::max ());
  EXPECT_EQ (HashSet<__int64>::hash_of (SIGN_BIT), 0);
}

TEST (HashSet, NewSetFindsNothing) {
  const HashSet<__int64> set;
  EXPECT_EQ (set.pool ().size (), 0);
  EXPECT_EQ (set.buckets ().size (), 0);
  EXPECT_EQ (set.top (), VAR_NONE);
  for (const __int64 key : {__int64 (0), __int64 (1), __int64 (-1), SIGN_BIT}) {
    // There are no buckets yet, so find has to answer before it takes a hash modulo zero.
    EXPECT_EQ (set.find (key), VAR_NONE);
    EXPECT_EQ (set.map (key), VAR_NONE);
  }
}

TEST (HashSet, FirstAddGives256SlotsAndBuckets) {
  HashSet<__int64> set;
  set.add (42, 7);
  EXPECT_EQ (set.pool ().size (), 256);
  EXPECT_EQ (set.buckets ().size (), 256);
  EXPECT_EQ (set.pool ().length (), 1);
  EXPECT_EQ (set.top (), 0);
  EXPECT_EQ (set.find (42), 0);
  EXPECT_EQ (set.map (42), 7);
  // 298 % 256 is 42, the bucket of the stored key, so find must compare the key itself.
  EXPECT_EQ (set.find (42 + 256), VAR_NONE);
  EXPECT_EQ (chain_of (set, 42), std::vector<LENGTH> ({0}));
}

TEST (HashSet, PresentKeyKeepsItsValue) {
  HashSet<__int64> set;
  set.add (10, 1);
  set.add (20, 2);
  // Adding a present key neither stores the value nor takes a slot; it only makes top point at the
  // existing slot.
  set.add (10, 99);
  EXPECT_EQ (set.top (), 0);
  EXPECT_EQ (set.map (10), 1);
  EXPECT_EQ (set.pool ().length (), 2);
  set.add (20, 98);
  EXPECT_EQ (set.top (), 1);
  EXPECT_EQ (set.map (20), 2);
}

TEST (HashSet, EveryByteHasABucketOfItsOwn) {
  HashSet<char> set;
  for (int i = 0; i < 256; i++)
    set.add (char (i), i + 1000);
  // All 256 slots can be filled before the set grows.
  EXPECT_EQ (set.pool ().size (), 256);
  for (LENGTH b = 0; b < 256; b++)
    EXPECT_EQ (chain_of (set, b).size (), 1u) << "bucket " << b;
  const LENGTH ix = set.find (char (0xE9));
  EXPECT_EQ (ix, 0xE9);
  EXPECT_EQ (set.pool ().get (ix).mHash, 233);
  EXPECT_EQ (set.buckets ().get (233), ix);
  EXPECT_EQ (set.map (char (0xE9)), 0xE9 + 1000);

  HashSet<unsigned char> bytes;
  for (int i = 255; i >= 0; i--)
    bytes.add (static_cast<unsigned char> (i), i);
  // The bytes were added from 255 downwards, so byte b sits in slot 255 - b.
  for (LENGTH b = 0; b < 256; b++)
    EXPECT_EQ (chain_of (bytes, b), std::vector<LENGTH> ({255 - b}));
}

TEST (HashSet, KeysDifferingInTheSignBitShareABucket) {
  HashSet<__int64> set;
  set.add (5, 50);
  set.add (5 + SIGN_BIT, 51);
  EXPECT_EQ (set.pool ().length (), 2);
  EXPECT_EQ (set.find (5), 0);
  EXPECT_EQ (set.find (5 + SIGN_BIT), 1);
  EXPECT_EQ (set.map (5), 50);
  EXPECT_EQ (set.map (5 + SIGN_BIT), 51);
  // The newer node heads the chain.
  EXPECT_EQ (chain_of (set, 5), std::vector<LENGTH> ({1, 0}));
  EXPECT_EQ (set.pool ().get (1).mHash, 5);
}

TEST (HashSet, Key257RebuildsTo512) {
  HashSet<__int64> set;
  // All in bucket 0 of both 256 and 512 buckets.
  for (__int64 i = 0; i < 256; i++)
    set.add (i * 512, i);
  EXPECT_EQ (set.buckets ().size (), 256);
  set.add (256 * 512, 256);
  EXPECT_EQ (set.pool ().size (), 512);
  EXPECT_EQ (set.buckets ().size (), 512);
  EXPECT_EQ (set.top (), 256);
  for (__int64 i = 0; i <= 256; i++) {
    EXPECT_EQ (set.find (i * 512), i);
    EXPECT_EQ (set.map (i * 512), i);
  }
  // Relinked in ascending slot order, the new node at the head.
  std::vector<LENGTH> expected;
  // Each relinked node goes to the front, so ascending slot order yields the chain 255 .. 0, and
  // the new slot 256 comes before it.
  for (LENGTH i = 256; i >= 0; i--)
    expected.push_back (i);
  EXPECT_EQ (chain_of (set, 0), expected);
  expect_chains_consistent (set);
}

TEST (HashSet, GrowthKeepsEveryKey) {
  HashSet<__int64> set;
  std::vector<LENGTH> sizes;
  for (__int64 i = 0; i < 3000; i++) {
    // Keys start at -1000000 and turn positive at i == 127, so both signs pass through the growth.
    set.add (i * 7919 - 1000000, i);
    if (sizes.empty () || sizes.back () != set.pool ().size ())
      sizes.push_back (set.pool ().size ());
    ASSERT_EQ (set.buckets ().size (), set.pool ().size ());
  }
  EXPECT_EQ (sizes, std::vector<LENGTH> ({256, 512, 1024, 2048, 4096}));
  for (__int64 i = 0; i < 3000; i++)
    ASSERT_EQ (set.map (i * 7919 - 1000000), i);
  expect_chains_consistent (set);
}

TEST (HashSet, ClearKeepsSlotsAndBuckets) {
  HashSet<char16_t> set;
  for (char16_t c = 0; c < 300; c++)
    set.add (c, c);
  set.clear ();
  EXPECT_EQ (set.top (), VAR_NONE);
  EXPECT_EQ (set.pool ().length (), 0);
  EXPECT_EQ (set.pool ().size (), 512);
  EXPECT_EQ (set.buckets ().size (), 512);
  // The bucket heads must be reset as well, or find would walk into slots that are no longer in
  // use.
  for (LENGTH b = 0; b < 512; b++)
    ASSERT_EQ (set.buckets ().get (b), VAR_NONE);
  for (char16_t c = 0; c < 300; c++)
    ASSERT_EQ (set.find (c), VAR_NONE);
  set.add (u'x', 3);
  EXPECT_EQ (set.top (), 0);
  EXPECT_EQ (set.find (u'x'), 0);
  EXPECT_EQ (set.map (u'x'), 3);
  EXPECT_EQ (set.buckets ().size (), 512);
}

TEST (HashSet, ConstructedWithSlotCount) {
  HashSet<char16_t> set (10);
  EXPECT_EQ (set.pool ().size (), 10);
  EXPECT_EQ (set.buckets ().size (), 10);
  EXPECT_EQ (set.top (), VAR_NONE);
  EXPECT_EQ (set.find (u'a'), VAR_NONE);
  for (char16_t c = 0; c < 10; c++)
    set.add (char16_t (c * 10), c);
  EXPECT_EQ (set.pool ().size (), 10);
  // 0, 10, ..., 90 all land in bucket 0 of ten.
  EXPECT_EQ (chain_of (set, 0).size (), 10u);
  // The eleventh key finds all ten slots taken. The growth adds 256 slots instead of doubling,
  // giving 266, and the buckets follow.
  set.add (u'\x7FFF', 10);
  EXPECT_EQ (set.pool ().size (), 266);
  EXPECT_EQ (set.buckets ().size (), 266);
  for (char16_t c = 0; c < 10; c++)
    EXPECT_EQ (set.map (char16_t (c * 10)), c);
  expect_chains_consistent (set);
}

TEST (HashSet, MoveTakesEverything) {
  HashSet<__int64> source;
  for (__int64 i = 0; i < 300; i++)
    source.add (i, -i);
  HashSet<__int64> target (std::move (source));
  EXPECT_EQ (target.top (), 299);
  for (__int64 i = 0; i < 300; i++)
    ASSERT_EQ (target.map (i), -i);
  // The source must lose its buckets together with its pool; heads left behind would name slots it
  // no longer has.
  EXPECT_EQ (source.pool ().size (), 0);
  EXPECT_EQ (source.buckets ().size (), 0);
  EXPECT_EQ (source.find (1), VAR_NONE);
  // The emptied source is still a working set.
  source.add (1, 2);
  EXPECT_EQ (source.map (1), 2);
  EXPECT_EQ (source.buckets ().size (), 256);
}

// A failed growth leaves the keys, the buckets and mTop as they were, and
// the next add works. Each heap buffer takes one block, owner and elements together.
TEST (HashSet, FailedGrowthLeavesTheSetUnchanged) {
  struct Case {
    LENGTH keys;        // keys present before the failing add
    LENGTH fault;       // which allocation of that add fails
    LENGTH pool_after;  // slot count afterwards
  };
  // The first allocation of a growing add is the pool, the second the buckets. With fault 1
  // nothing has changed; with fault 2 the pool is already larger, 256 or 512 slots, while the
  // buckets are still the old ones.
  const Case cases[] = {
      {0, 1, 0}, {0, 2, 256}, {256, 1, 256}, {256, 2, 512},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE (testing::Message () << "keys " << c.keys << ", fault " << c.fault);
    HashSet<__int64> set;
    for (__int64 i = 0; i < c.keys; i++)
      set.add (i * 3, i);
    const LENGTH buckets = set.buckets ().size ();
    const LENGTH top = set.top ();
    {
      kovo_test::HeapFault fault (c.fault);
      // -5 is not among the stored multiples of 3, so the add needs a new slot.
      EXPECT_FAILS ("r2x != nullptr", set.add (-5, 77));
    }
    EXPECT_EQ (set.pool ().size (), c.pool_after);
    EXPECT_EQ (set.pool ().length (), c.keys);
    // Chains depend on the bucket count alone, so the old keys remain reachable even beside a
    // larger pool.
    EXPECT_EQ (set.buckets ().size (), buckets);
    EXPECT_EQ (set.top (), top);
    EXPECT_EQ (set.find (-5), VAR_NONE);
    for (__int64 i = 0; i < c.keys; i++)
      ASSERT_EQ (set.map (i * 3), i);
    expect_chains_consistent (set);

    // After fault 2 the pool has free slots but the buckets lag behind. This add must still
    // rebuild them, or with no keys stored there would be no bucket to link into.
    set.add (-5, 77);
    // Slots are handed out in order, so the failed attempt must not have used one up.
    EXPECT_EQ (set.top (), c.keys);
    EXPECT_EQ (set.map (-5), 77);
    EXPECT_EQ (set.buckets ().size (), set.pool ().size ());
    for (__int64 i = 0; i < c.keys; i++)
      ASSERT_EQ (set.map (i * 3), i);
    expect_chains_consistent (set);
  }
}

}  // namespace
