#pragma once
// The free-space grid of the floor cells: one node per cell, with a point at
// camera height and one at ground height above the cell, linked to each of
// its eight neighbouring cells whose straight way at both heights the link
// test finds clear; the largest group of linked nodes is the reachable free
// space, at walking distance 0, and every other node lies at infinity. Four
// phases, each announced on the console:
//   weight     a node per listed cell, in list order; a cell listed again
//              makes a node that no neighbour finds;
//   indicator  the direction table (the steps and the slots below);
//   neighbor   the link tests, cell by cell in the index's order (the order
//              of the cells' first listing), the four axial steps, then the
//              four diagonal ones;
//   source     the groups of linked nodes, by a disjoint-set table.
//
// Node numbers are positions in the node list, in the order of creation.
// Neighbour slots by the step (di, dj) from a node's cell to the neighbour's:
//   0 (0, +1)  1 (0, -1)  2 (+1, 0)  3 (-1, 0)
//   4 (+1, +1) 5 (+1, -1) 6 (-1, -1) 7 (-1, +1)
// A link is set in both nodes at once, and a later failing test from the
// other side never takes it back, so the links do not depend on the walk.

#include <cstdint>
#include <limits>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/set.h"
#include "kovo/basic/function.h"
#include "kovo/core/tags.h"
#include "kovo/math/vector.h"
#include "pavix_skybox/easy_free_space/easy_free_space_records.h"
#include "pavix_skybox/easy_free_space/floor_polygons.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

// One node of the grid.
struct NDS_mEasyFreeSpace {
  Kovo::Vector<double> mCameraPoint;
  Kovo::Vector<double> mGroundPoint;
  double mWeight;
  // The linked neighbour's node number by slot, -1 for none.
  Kovo::Array<__int64, ARGC<8>> mNeighbor;
  double mDistance;
};

// The nodes by number, and each cell's node (the first node made for it).
struct EASY_FREE_SPACE {
  Kovo::ArrayList<NDS_mEasyFreeSpace> mEasyFreeSpace;
  Kovo::Set<EASY_CELL> mEasyFreeSpaceIndex;
};

// The kept nodes in ascending number, and each node's 1-based output number (or -1).
struct EASY_FREE_SPACE_ORDER {
  Kovo::Array<__int64, ARGC<-2>> mEasyFreeSpaceOrder;
  Kovo::Array<__int64, ARGC<-2>> mEasyFreeSpaceOrderInverse;
};

// What one node of the grid takes: its slot in the node list (with the slot's
// link and its entry in the position table), its node in the cell index
// (with its link), its slot number, link bits and at most eight entries of
// the neighbour table of the link tests, and its entry in the disjoint-set
// table of the groups. Both stores are made at their full size at once.
inline constexpr LENGTH GRID_NODE_BYTES =
    LENGTH (sizeof (Kovo::ArrayList<NDS_mEasyFreeSpace>::NODE_PACK) + 2 * sizeof (LENGTH) +
            sizeof (Kovo::Set<EASY_CELL>::NODE_PACK) + sizeof (LENGTH) + sizeof (LENGTH) + sizeof (unsigned char) +
            8 * sizeof (__int64) + 2 * sizeof (LENGTH));

// True when the straight segment between the two points is clear.
using EASY_LINK = Kovo::Function<bool (const Kovo::Vector<double> &, const Kovo::Vector<double> &)>;

namespace GridPrivate {

inline constexpr double M_INFINITY = std::numeric_limits<double>::infinity ();

// The direction table: the k-th step of a kind goes with the k-th slot pair
// (this node's slot, the neighbour's slot, that of the opposite step).
struct DIRECTION_TABLE {
  Kovo::Array<EASY_CELL, ARGC<4>> mAxialStep;
  Kovo::Array<EASY_CELL, ARGC<4>> mDiagonalStep;
  Kovo::Array<Kovo::Array<LENGTH, ARGC<2>>, ARGC<4>> mAxialSlot;
  Kovo::Array<Kovo::Array<LENGTH, ARGC<2>>, ARGC<4>> mDiagonalSlot;
};

DIRECTION_TABLE make_direction_table ();

// The node of a cell for the neighbour look-ups: a table over the cells'
// bounding rectangle when that holds few more entries than there are cells,
// the index's search otherwise (floors far apart).
class CellLookup {
 public:
  explicit CellLookup (const EASY_FREE_SPACE &grid);

  // The node of the cell c + step, or VAR_NONE when there is none (a step out
  // of the 64-bit range included).
  LENGTH find (const EASY_CELL &cell, const EASY_CELL &step) const;

  bool dense () const { return mDense.size () > 0; }

 private:
  const EASY_FREE_SPACE &mGrid;
  __int64 mLowI = 0;
  __int64 mLowJ = 0;
  __int64 mWidth = 0;
  __int64 mHeight = 0;
  Kovo::Array<__int64, ARGC<-2>> mDense;
};

// Phase 1: the nodes and the cell index.
void compute_weight (const NDS_mEasyPointCloudOption &option, const EASY_CELLS &cells, EASY_FREE_SPACE &grid);

// Phase 3: the link tests of every cell in the index's order, on `threads`
// workers (the link is then called from all of them at once; with 1 it is
// called here, in order); the links are written as that order has them.
void compute_neighbor (const DIRECTION_TABLE &table, const EASY_LINK &link, EASY_FREE_SPACE &grid,
                       const __int64 &threads);

// Phase 4: distance 0 for the group of linked nodes with the most members;
// among equal groups, the one whose root in the disjoint-set table has the
// lowest number.
void compute_source (EASY_FREE_SPACE &grid);

}  // namespace GridPrivate

// The grid of the cells, linked where link holds between both the camera
// points and the ground points of two neighbouring cells; the link tests run
// on `threads` workers. A grid whose nodes, with what the two files need of
// them, cannot fit in the memory left is refused before a node is made.
EASY_FREE_SPACE compute_free_space (const NDS_mEasyPointCloudOption &option, const EASY_CELLS &cells,
                                    const EASY_LINK &link, const __int64 &threads);

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
