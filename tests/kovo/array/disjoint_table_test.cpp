// DisjointTable: roots, joins and path compression, the numbering of components and the checks on indices.

#include "tests/support/failure.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "kovo/array/disjoint_table.h"

namespace {

using Kovo::DisjointTable;
using Kovo::LENGTH;
using Kovo::VAR_NONE;

using Entry = std::pair<LENGTH, LENGTH>;

// Tests a union-find table through its raw entries, where mUp names the parent, a root names
// itself, and an untouched index holds VAR_NONE with count 0. lead finds the root and shortens the
// path on the way, join hangs the second root below the first, and components turns the result
// into one bit set per root. Because lead and join both write to entries, the expected values
// depend on the order of the calls. A random run checks the partition against a plain label array.
Entry entry_of (const DisjointTable &table, LENGTH index) {
  const auto &entry = table.entry (index);
  return {entry.mUp, entry.mCount};
}

std::vector<std::vector<LENGTH>> components_of (DisjointTable &table) {
  std::vector<std::vector<LENGTH>> ret;
  for (const auto &bits : table.components ()) {
    // Each component's bit set is as wide as the table, so bit positions are table indices.
    EXPECT_EQ (bits.size (), table.size ());
    std::vector<LENGTH> members;
    for (const LENGTH i : bits.positions ())
      members.push_back (i);
    ret.push_back (members);
  }
  return ret;
}

TEST (DisjointTable, FreshEntriesAreUntouched) {
  DisjointTable table (8);
  EXPECT_EQ (table.size (), 8);
  for (LENGTH i = 0; i < 8; i++)
    EXPECT_EQ (entry_of (table, i), Entry (VAR_NONE, 0));
  EXPECT_TRUE (components_of (table).empty ());
}

TEST (DisjointTable, LeadMakesAnUntouchedIndexItsOwnRoot) {
  DisjointTable table (8);
  // Asking for the lead is a write: the untouched index becomes a root with count 1 and will show
  // up as a component.
  EXPECT_EQ (table.lead (5), 5);
  EXPECT_EQ (entry_of (table, 5), Entry (5, 1));
  EXPECT_EQ (table.lead (5), 5);
  EXPECT_EQ (entry_of (table, 5), Entry (5, 1));
  EXPECT_EQ (entry_of (table, 4), Entry (VAR_NONE, 0));
}

TEST (DisjointTable, JoinPutsTheSecondSetBelowTheFirst) {
  DisjointTable table (8);
  table.join (1, 2);
  EXPECT_EQ (entry_of (table, 2), Entry (1, 1));
  EXPECT_EQ (entry_of (table, 1), Entry (1, 2));
  EXPECT_EQ (table.lead (2), 1);

  // No balancing: the larger set still goes below the smaller one.
  table.join (6, 1);
  // Index 1 keeps the count 2 it had as a root, while the new root 6 gets 1 + 2 = 3.
  EXPECT_EQ (entry_of (table, 1), Entry (6, 2));
  EXPECT_EQ (entry_of (table, 6), Entry (6, 3));
}

TEST (DisjointTable, LeadCompressesThePath) {
  DisjointTable table (4);
  table.join (0, 1);
  table.join (2, 0);
  EXPECT_EQ (entry_of (table, 1), Entry (0, 1));
  EXPECT_EQ (entry_of (table, 0), Entry (2, 2));
  EXPECT_EQ (entry_of (table, 2), Entry (2, 3));
  // The path 1, 0, 2 is shortened so that 1 points straight at 2. Index 1 no longer hangs below 0,
  // so the count of 0 falls from 2 to 1; the root still has 3.
  EXPECT_EQ (table.lead (1), 2);
  EXPECT_EQ (entry_of (table, 1), Entry (2, 1));
  EXPECT_EQ (entry_of (table, 0), Entry (2, 1));
  EXPECT_EQ (entry_of (table, 2), Entry (2, 3));
}

TEST (DisjointTable, JoiningAnIndexWithItselfOnlyTouchesIt) {
  DisjointTable table (5);
  // Both arguments have the same root, and adding its count to itself would give 2.
  table.join (3, 3);
  EXPECT_EQ (entry_of (table, 3), Entry (3, 1));
  for (const LENGTH i : {0, 1, 2, 4})
    EXPECT_EQ (entry_of (table, i), Entry (VAR_NONE, 0));
}

TEST (DisjointTable, ComponentsAreNumberedByRootAndSkipUntouchedIndices) {
  DisjointTable one (4);
  one.join (0, 1);
  one.join (2, 0);
  EXPECT_EQ (components_of (one), (std::vector<std::vector<LENGTH>> {{0, 1, 2}}));

  DisjointTable two (4);
  two.join (0, 1);
  // lead alone is enough to make 3 a component of its own. Index 2 was never touched and is left
  // out.
  two.lead (3);
  EXPECT_EQ (components_of (two), (std::vector<std::vector<LENGTH>> {{0, 1}, {3}}));

  // Root 5 comes before root 7 whatever the order of the joins.
  DisjointTable three (9);
  three.join (7, 0);
  three.join (5, 8);
  three.join (7, 2);
  EXPECT_EQ (components_of (three), (std::vector<std::vector<LENGTH>> {{5, 8}, {0, 2, 7}}));
}

TEST (DisjointTable, IndicesOutsideTheTableFail) {
  DisjointTable table (4);
  EXPECT_FAILS ("index >= 0 && index < size ()", table.lead (4));
  EXPECT_FAILS ("index >= 0 && index < size ()", table.lead (-1));
  // join leads its first argument before it checks the second, so a failed call may leave a new
  // root behind.
  EXPECT_FAILS ("index >= 0 && index < size ()", table.join (0, 9));
  // a's lead stays done when b fails.
  EXPECT_EQ (entry_of (table, 0), Entry (0, 1));
  // Here the first argument fails, and index 1 is not reached.
  EXPECT_FAILS ("index >= 0 && index < size ()", table.join (-3, 1));
  EXPECT_EQ (entry_of (table, 1), Entry (VAR_NONE, 0));

  DisjointTable empty;
  EXPECT_EQ (empty.size (), 0);
  EXPECT_FAILS ("index >= 0 && index < size ()", empty.lead (0));
  EXPECT_TRUE (components_of (empty).empty ());
  DisjointTable zero (0);
  EXPECT_FAILS ("index >= 0 && index < size ()", zero.lead (0));
}

// Random joins against a plain reference partition; roots keep the exact count
// of their set throughout.
TEST (DisjointTable, RandomJoinsAgreeWithAReferencePartition) {
  std::mt19937_64 rng (5);
  const LENGTH n = 200;
  DisjointTable table (n);
  std::vector<LENGTH> label (n, VAR_NONE);
  // The label array starts untouched like the table; an index gets itself as label when a call
  // first names it.
  auto touch = [&] (LENGTH i) {
    if (label[i] == VAR_NONE)
      label[i] = i;
  };
  for (int step = 0; step < 400; step++) {
    const LENGTH a = LENGTH (rng () % n);
    const LENGTH b = LENGTH (rng () % n);
    if (rng () % 4 == 0) {
      table.lead (a);
      touch (a);
    } else {
      table.join (a, b);
      touch (a);
      touch (b);
      // Both labels are copied before the loop, which overwrites label[b] as it runs; comparing
      // with label[b] directly would stop matching halfway.
      const LENGTH from = label[b];
      const LENGTH to = label[a];
      for (auto &i : label)
        if (i == from)
          i = to;
    }
    std::map<LENGTH, LENGTH> sizes;
    for (LENGTH i = 0; i < n; i++)
      if (label[i] != VAR_NONE)
        sizes[label[i]]++;
    for (LENGTH i = 0; i < n; i++) {
      // Only roots carry an exact count. Lower entries keep older numbers, and untouched ones have
      // no parent, so both are passed over.
      if (table.entry (i).mUp != i)
        continue;
      ASSERT_NE (label[i], VAR_NONE);
      ASSERT_EQ (table.entry (i).mCount, sizes[label[i]]) << "root " << i;
    }
  }
  std::set<std::vector<LENGTH>> expected;
  std::map<LENGTH, std::vector<LENGTH>> groups;
  for (LENGTH i = 0; i < n; i++)
    if (label[i] != VAR_NONE)
      groups[label[i]].push_back (i);
  for (const auto &[k, members] : groups)
    expected.insert (members);
  const auto got = components_of (table);
  EXPECT_EQ (std::set<std::vector<LENGTH>> (got.begin (), got.end ()), expected);
  // The set comparison ignores order and merges duplicates; the plain count catches a component
  // reported twice.
  EXPECT_EQ (got.size (), expected.size ());
  for (LENGTH i = 0; i < n; i++) {
    if (label[i] == VAR_NONE)
      continue;
    const LENGTH r = table.lead (i);
    for (LENGTH j = 0; j < n; j++) {
      if (label[j] != label[i])
        continue;
      // Each lead may shorten paths but must not change the root, so r stays valid through the
      // inner loop.
      ASSERT_EQ (table.lead (j), r);
    }
  }
}

}  // namespace
