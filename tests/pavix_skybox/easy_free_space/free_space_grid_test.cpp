// The free-space grid of floor cells: its nodes, the links that a test of
// clear sight allows between neighbouring cells, and the largest group of
// linked nodes, over small floors and walls standing across them.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "pavix_skybox/easy_free_space/free_space_grid.h"
#include "tests/support/console_log.h"
#include "tests/support/files.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::EasyFreeSpaceProcess::Private;

constexpr double INFINITE = std::numeric_limits<double>::infinity ();
constexpr __int64 HIGHEST = std::numeric_limits<__int64>::max ();
constexpr __int64 LOWEST = std::numeric_limits<__int64>::min ();

// Camera height 1.5, ground height 0, cells of width 1, a limit far away.
NDS_mEasyPointCloudOption floor_option () { return {1.5, 0.0, 1.0, 100.0}; }

// A wall in the plane x = mX, blocking every segment that crosses the plane
// at a height from mLow to mHigh, between mYLow and mYHigh across.
struct Wall {
  double mX, mLow, mHigh;
  double mYLow = -std::numeric_limits<double>::infinity ();
  double mYHigh = std::numeric_limits<double>::infinity ();
};

// The link test over the walls; it counts its calls and keeps their ends,
// from any number of threads.
struct Sight {
  std::vector<Wall> mWalls;
  std::vector<std::vector<double>> mCalls;
  std::mutex mCallsLock;

  EASY_LINK link () {
    return [this] (const Kovo::Vector<double> &p, const Kovo::Vector<double> &q) {
      {
        const std::lock_guard<std::mutex> lock (mCallsLock);
        mCalls.push_back ({p[0], p[1], p[2], q[0], q[1], q[2]});
      }
      for (const Wall &w : mWalls) {
        if ((p[0] - w.mX) * (q[0] - w.mX) >= 0)
          continue;
        const double t = (w.mX - p[0]) / (q[0] - p[0]);
        const double y = p[1] + t * (q[1] - p[1]);
        const double z = p[2] + t * (q[2] - p[2]);
        if (z >= w.mLow && z <= w.mHigh && y >= w.mYLow && y <= w.mYHigh)
          return false;
      }
      return true;
    };
  }
};

EASY_CELLS cells_of (const std::vector<EASY_CELL> &cells) {
  EASY_CELLS ret;
  for (const EASY_CELL &c : cells)
    ret.add (c);
  return ret;
}

// The cells (i, j) for i and j from 0 to side - 1, i in the outer loop: cell
// (i, j) makes node 3i + j when the side is 3.
std::vector<EASY_CELL> square (const __int64 &side) {
  std::vector<EASY_CELL> ret;
  for (__int64 i = 0; i < side; i++)
    for (__int64 j = 0; j < side; j++)
      ret.push_back ({i, j});
  return ret;
}

EASY_FREE_SPACE grid_of (const NDS_mEasyPointCloudOption &option, const std::vector<EASY_CELL> &cells, Sight &sight,
                         const __int64 &threads = 1) {
  kovo_test::StdoutCapture out;
  return compute_free_space (option, cells_of (cells), sight.link (), threads);
}

std::vector<double> components (const Kovo::Vector<double> &v) { return {v[0], v[1], v[2], v[3]}; }

std::vector<__int64> neighbors (const NDS_mEasyFreeSpace &node) {
  std::vector<__int64> ret;
  for (const __int64 &m : node.mNeighbor)
    ret.push_back (m);
  return ret;
}

// The linked slots of each node.
std::vector<int> degrees (const EASY_FREE_SPACE &grid) {
  std::vector<int> ret;
  for (const NDS_mEasyFreeSpace &node : grid.mEasyFreeSpace) {
    int count = 0;
    for (const __int64 &m : node.mNeighbor)
      count += m != -1;
    ret.push_back (count);
  }
  return ret;
}

// The nodes at walking distance 0.
std::vector<__int64> reachable (const EASY_FREE_SPACE &grid) {
  std::vector<__int64> ret;
  for (LENGTH n = 0; n < grid.mEasyFreeSpace.length (); n++) {
    const double d = grid.mEasyFreeSpace.get (n).mDistance;
    EXPECT_TRUE (d == 0 || d == INFINITE) << "node " << n << ": " << d;
    if (d == 0)
      ret.push_back (n);
  }
  return ret;
}

// Every link is held by both ends, in the slots of opposite steps.
void expect_links_both_ways (const EASY_FREE_SPACE &grid) {
  const LENGTH OPPOSITE[8] = {1, 0, 3, 2, 6, 7, 4, 5};
  for (LENGTH n = 0; n < grid.mEasyFreeSpace.length (); n++)
    for (LENGTH s = 0; s < 8; s++) {
      const __int64 m = grid.mEasyFreeSpace.get (n).mNeighbor[s];
      if (m != -1) {
        EXPECT_EQ (grid.mEasyFreeSpace.get (m).mNeighbor[OPPOSITE[s]], n) << "node " << n << " slot " << s;
      }
    }
}

TEST (EasyFreeSpaceGrid, NodesStandOnTheCellCornersAtBothHeights) {
  Sight sight;
  const EASY_FREE_SPACE grid = grid_of ({1.5, 0.25, 0.5, 100.0}, {{-1, 2}, {3, -4}}, sight);
  ASSERT_EQ (grid.mEasyFreeSpace.length (), 2);
  const NDS_mEasyFreeSpace &node = grid.mEasyFreeSpace.get (0);
  const NDS_mEasyFreeSpace &other = grid.mEasyFreeSpace.get (1);
  EXPECT_EQ (components (node.mCameraPoint), (std::vector<double> {-0.5, 1.0, 1.5, 1.0}));
  EXPECT_EQ (components (node.mGroundPoint), (std::vector<double> {-0.5, 1.0, 0.25, 1.0}));
  EXPECT_EQ (components (other.mGroundPoint), (std::vector<double> {1.5, -2.0, 0.25, 1.0}));
  EXPECT_EQ (node.mWeight, 0.0);
  // Two cells apart: no test, no link, no group.
  EXPECT_EQ (neighbors (node), std::vector<__int64> (8, -1));
  EXPECT_EQ (node.mDistance, INFINITE);
  EXPECT_TRUE (sight.mCalls.empty ());
  EXPECT_EQ (grid.mEasyFreeSpaceIndex.map (EASY_CELL {3, -4}), 1);
}

TEST (EasyFreeSpaceGrid, OpenSquareLinksEveryNeighbour) {
  Sight sight;
  const EASY_FREE_SPACE grid = grid_of (floor_option (), square (3), sight);
  EXPECT_EQ (degrees (grid), (std::vector<int> {3, 5, 3, 5, 8, 5, 3, 5, 3}));
  EXPECT_EQ (reachable (grid), (std::vector<__int64> {0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Cell (0, 0): (0, 1) in slot 0, (1, 0) in slot 2, (1, 1) in slot 4; the
  // centre holds all eight in slot order.
  EXPECT_EQ (neighbors (grid.mEasyFreeSpace.get (0)), (std::vector<__int64> {1, -1, 3, -1, 4, -1, -1, -1}));
  EXPECT_EQ (neighbors (grid.mEasyFreeSpace.get (4)), (std::vector<__int64> {5, 3, 7, 1, 8, 6, 0, 2}));
  // Twenty neighbouring pairs, each tested from both sides at both heights;
  // the first cell tests its camera points, then its ground points, slot by slot.
  ASSERT_EQ (sight.mCalls.size (), 80u);
  EXPECT_EQ (sight.mCalls[0], (std::vector<double> {0, 0, 1.5, 0, 1, 1.5}));
  EXPECT_EQ (sight.mCalls[1], (std::vector<double> {0, 0, 0, 0, 1, 0}));
  EXPECT_EQ (sight.mCalls[2], (std::vector<double> {0, 0, 1.5, 1, 0, 1.5}));
  EXPECT_EQ (sight.mCalls[4], (std::vector<double> {0, 0, 1.5, 1, 1, 1.5}));
  EXPECT_EQ (sight.mCalls[6], (std::vector<double> {0, 1, 1.5, 0, 2, 1.5}));
}

class EasyFreeSpaceGridLog : public kovo_test::TempFolderTest {};

TEST_F (EasyFreeSpaceGridLog, PhasesAreAnnounced) {
  Sight sight;
  const kovo_test::LogCapture log (path ("log"));
  compute_free_space (floor_option (), cells_of (square (2)), sight.link (), 1);
  EXPECT_EQ (kovo_test::masked (log.text ()),
             "[*][DEBUG] : freespace weight\n"
             "[*][DEBUG] : freespace indicator\n"
             "[*][DEBUG] : freespace neighbor\n"
             "[*][DEBUG] : freespace source\n");
}

TEST (EasyFreeSpaceGrid, LinksAndTheLargestGroup) {
  struct Case {
    std::string mName;
    NDS_mEasyPointCloudOption mOption;
    std::vector<EASY_CELL> mCells;
    std::vector<Wall> mWalls;
    std::vector<int> mDegrees;
    std::vector<__int64> mReachable;
    std::size_t mCalls;
  };
  const NDS_mEasyPointCloudOption floor = floor_option ();
  NDS_mEasyPointCloudOption endless_ground = floor;
  endless_ground.mGroundHeight = INFINITE;
  const std::vector<Case> cases = {
      // Between the columns i = 1 and i = 2: 6 nodes on one side, 3 on the
      // other. Seven pairs cross, each tested once from each side.
      {"full wall", floor, square (3), {{1.5, -1, 2}}, {3, 5, 3, 3, 5, 3, 1, 2, 1}, {0, 1, 2, 3, 4, 5}, 66},
      // Only the ground points are blocked: the crossing pairs take both tests, and still no link.
      {"low wall", floor, square (3), {{1.5, -1, 0.5}}, {3, 5, 3, 3, 5, 3, 1, 2, 1}, {0, 1, 2, 3, 4, 5}, 80},
      // Only the camera points: the ground points are not tested.
      {"high wall", floor, square (3), {{1.5, 1, 2}}, {3, 5, 3, 3, 5, 3, 1, 2, 1}, {0, 1, 2, 3, 4, 5}, 66},
      // A doorway across 0.5 < y < 1.5: of the seven crossing pairs only
      // (1, 1) - (2, 1) goes through, and the square stays one group.
      {"doorway", floor, square (3), {{1.5, -1, 2, -INFINITE, 0.5}, {1.5, -1, 2, 1.5, INFINITE}},
       {3, 5, 3, 3, 6, 3, 1, 3, 1}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 68},
      // A lintel above the camera points blocks nothing.
      {"lintel above the camera", floor, square (3), {{1.5, 2, 3}}, {3, 5, 3, 5, 8, 5, 3, 5, 3},
       {0, 1, 2, 3, 4, 5, 6, 7, 8}, 80},
      // Two lines of three with equal size. The first line 0 - 4 - 3 has its
      // root at node 3 (node 3 takes node 0's set below it), the second
      // 2 - 1 - 5 at node 1, which decides, though node 0 is the lowest member.
      {"tie", floor, {{0, 0}, {2, 1}, {2, 0}, {0, 2}, {0, 1}, {2, 2}}, {}, {1, 2, 1, 1, 2, 1}, {1, 2, 5}, 16},
      // The second node of a cell is found by no neighbour.
      {"duplicate", floor, {{0, 0}, {1, 0}, {0, 0}}, {}, {1, 1, 0}, {0, 1}, 4},
      {"single", floor, {{5, 5}}, {}, {0}, {}, 0},
      {"none", floor, {}, {}, {}, {}, 0},
      // Floors too far apart for a table of their rectangle: the index finds the neighbours.
      {"far apart", floor, {{0, 0}, {1, 0}, {1000000000000, 0}, {1000000000001, 0}, {1000000000001, 1}}, {},
       {1, 1, 2, 2, 2}, {2, 3, 4}, 16},
      // A step past either end of the 64-bit range finds nothing; equal groups, the lower root.
      {"range ends", floor, {{HIGHEST, 0}, {HIGHEST - 1, 0}, {LOWEST, 0}, {LOWEST, 1}}, {}, {1, 1, 1, 1}, {0, 1}, 8},
      // A ground height that is not finite starts no test.
      {"endless ground", endless_ground, {{0, 0}, {1, 0}}, {}, {0, 0}, {}, 0},
  };
  for (const Case &c : cases)
    for (const __int64 threads : {1, 3}) {
      SCOPED_TRACE (c.mName + " on " + std::to_string (threads) + " threads");
      Sight sight {c.mWalls, {}, {}};
      const EASY_FREE_SPACE grid = grid_of (c.mOption, c.mCells, sight, threads);
      ASSERT_EQ (grid.mEasyFreeSpace.length (), LENGTH (c.mCells.size ()));
      EXPECT_EQ (degrees (grid), c.mDegrees);
      EXPECT_EQ (reachable (grid), c.mReachable);
      EXPECT_EQ (sight.mCalls.size (), c.mCalls);
      expect_links_both_ways (grid);
    }
}

// A floor of many parts, a wall with a doorway across it: every link and
// every distance as on one thread, each pair still tested from both sides.
TEST (EasyFreeSpaceGrid, ParallelLinkTestsGiveTheSameGrid) {
  const std::vector<Wall> walls = {{40.5, -1, 2, -INFINITE, 60.5}, {40.5, -1, 2, 61.5, INFINITE},
                                   {90.5, -1, 2}};
  std::vector<EASY_CELL> cells = square (120);
  std::reverse (cells.begin () + 3000, cells.end ());
  Sight serial {walls, {}, {}};
  const EASY_FREE_SPACE want = grid_of (floor_option (), cells, serial);
  Sight parallel {walls, {}, {}};
  const EASY_FREE_SPACE got = grid_of (floor_option (), cells, parallel, 8);
  ASSERT_EQ (got.mEasyFreeSpace.length (), want.mEasyFreeSpace.length ());
  for (LENGTH n = 0; n < want.mEasyFreeSpace.length (); n++) {
    ASSERT_EQ (neighbors (got.mEasyFreeSpace.get (n)), neighbors (want.mEasyFreeSpace.get (n))) << "node " << n;
    ASSERT_EQ (got.mEasyFreeSpace.get (n).mDistance, want.mEasyFreeSpace.get (n).mDistance) << "node " << n;
  }
  EXPECT_EQ (parallel.mCalls.size (), serial.mCalls.size ());
  // The cells beyond the second wall are cut off; the doorway joins the rest.
  EXPECT_EQ (reachable (got).size (), std::size_t (91 * 120));
}

TEST (EasyFreeSpaceGrid, CellLookupTakesATableOnlyForCompactFloors) {
  Sight sight;
  EXPECT_TRUE (GridPrivate::CellLookup (grid_of (floor_option (), square (3), sight)).dense ());
  EXPECT_FALSE (GridPrivate::CellLookup (grid_of (floor_option (), {{0, 0}, {1000000000000, 0}}, sight)).dense ());
  EXPECT_FALSE (GridPrivate::CellLookup (grid_of (floor_option (), {{HIGHEST, 0}, {LOWEST, 0}}, sight)).dense ());
}

TEST (EasyFreeSpaceGrid, DuplicateCellKeepsTheFirstNodeInTheIndex) {
  Sight sight;
  const EASY_FREE_SPACE grid = grid_of (floor_option (), {{0, 0}, {1, 0}, {0, 0}}, sight);
  EXPECT_EQ (grid.mEasyFreeSpaceIndex.length (), 2);
  EXPECT_EQ (grid.mEasyFreeSpaceIndex.map (EASY_CELL {0, 0}), 0);
  EXPECT_EQ (neighbors (grid.mEasyFreeSpace.get (1)), (std::vector<__int64> {-1, -1, -1, 0, -1, -1, -1, -1}));
  EXPECT_EQ (grid.mEasyFreeSpace.get (2).mDistance, INFINITE);
}

}  // namespace
