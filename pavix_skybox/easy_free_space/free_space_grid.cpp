#include "pavix_skybox/easy_free_space/free_space_grid.h"

#include "kovo/array/disjoint_table.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/easy_free_space/free_space_writer.h"
#include "pavix_skybox/pool_driver.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {
namespace GridPrivate {

namespace {

// Table entries allowed per cell, beyond a small floor of them: a table of
// 8-byte entries then costs at most a fraction of what the nodes take.
constexpr __int64 M_DENSE_PER_CELL = 8;
constexpr __int64 M_DENSE_FLOOR = 4096;

// The cell c + step, false when it leaves the 64-bit range.
bool step_cell (const EASY_CELL &cell, const EASY_CELL &step, EASY_CELL &ret) {
  return !__builtin_add_overflow (cell[0], step[0], &ret[0]) && !__builtin_add_overflow (cell[1], step[1], &ret[1]);
}

// Whether two neighbouring nodes link: the camera points first, the ground
// points only when those are clear.
bool links (const EASY_LINK &link, const NDS_mEasyFreeSpace &na, const NDS_mEasyFreeSpace &nb) {
  return link.invoke (na.mCameraPoint, nb.mCameraPoint) && link.invoke (na.mGroundPoint, nb.mGroundPoint);
}

// Cells per part of the parallel link tests: enough to keep a worker busy
// between taking parts.
constexpr LENGTH LINK_PART_CELLS = 1024;

}  // namespace

DIRECTION_TABLE make_direction_table () {
  DIRECTION_TABLE ret;
  ret.mAxialStep = {EASY_CELL {0, +1}, EASY_CELL {0, -1}, EASY_CELL {+1, 0}, EASY_CELL {-1, 0}};
  ret.mDiagonalStep = {EASY_CELL {+1, +1}, EASY_CELL {+1, -1}, EASY_CELL {-1, -1}, EASY_CELL {-1, +1}};
  using SLOT = Kovo::Array<LENGTH, ARGC<2>>;
  ret.mAxialSlot = {SLOT {0, 1}, SLOT {1, 0}, SLOT {2, 3}, SLOT {3, 2}};
  ret.mDiagonalSlot = {SLOT {4, 6}, SLOT {5, 7}, SLOT {6, 4}, SLOT {7, 5}};
  return ret;
}

CellLookup::CellLookup (const EASY_FREE_SPACE &grid) : mGrid (grid) {
  if (grid.mEasyFreeSpaceIndex.length () == 0)
    return;
  __int64 high_i = 0;
  __int64 high_j = 0;
  bool first = true;
  for (const EASY_CELL &cell : grid.mEasyFreeSpaceIndex) {
    if (first) {
      mLowI = high_i = cell[0];
      mLowJ = high_j = cell[1];
      first = false;
      continue;
    }
    mLowI = Kovo::_MIN_ (mLowI, cell[0]);
    mLowJ = Kovo::_MIN_ (mLowJ, cell[1]);
    high_i = Kovo::_MAX_ (high_i, cell[0]);
    high_j = Kovo::_MAX_ (high_j, cell[1]);
  }
  const __int64 cells = grid.mEasyFreeSpaceIndex.length ();
  __int64 width = 0;
  __int64 height = 0;
  __int64 area = 0;
  if (__builtin_sub_overflow (high_i, mLowI, &width) || __builtin_add_overflow (width, __int64 (1), &width) ||
      __builtin_sub_overflow (high_j, mLowJ, &height) || __builtin_add_overflow (height, __int64 (1), &height) ||
      __builtin_mul_overflow (width, height, &area))
    return;
  if (area > cells * M_DENSE_PER_CELL + M_DENSE_FLOOR)
    return;
  mWidth = width;
  mHeight = height;
  mDense = Kovo::Array<__int64, ARGC<-2>> (area);
  for (__int64 &i : mDense)
    i = -1;
  for (LENGTH s = grid.mEasyFreeSpaceIndex.iterator_next (Kovo::VAR_NONE); s != Kovo::VAR_NONE;
       s = grid.mEasyFreeSpaceIndex.iterator_next (s)) {
    const auto &entry = grid.mEasyFreeSpaceIndex.node (s);
    mDense[(entry.mItem[1] - mLowJ) * mWidth + (entry.mItem[0] - mLowI)] = entry.mMap;
  }
}

LENGTH CellLookup::find (const EASY_CELL &cell, const EASY_CELL &step) const {
  EASY_CELL next;
  if (!step_cell (cell, step, next))
    return Kovo::VAR_NONE;
  if (!dense ())
    return mGrid.mEasyFreeSpaceIndex.map (next);
  // The cells of the table lie inside it, so these differences cannot overflow.
  const __int64 i = next[0] - mLowI;
  const __int64 j = next[1] - mLowJ;
  if (i < 0 || i >= mWidth || j < 0 || j >= mHeight)
    return Kovo::VAR_NONE;
  return mDense[j * mWidth + i];
}

void compute_weight (const NDS_mEasyPointCloudOption &option, const EASY_CELLS &cells, EASY_FREE_SPACE &grid) {
  const double w = option.mVoxelWidth;
  for (LENGTH k = 0; k < cells.length (); k++) {
    const EASY_CELL &cell = cells.get (k);
    const LENGTH n = grid.mEasyFreeSpace.add ();
    NDS_mEasyFreeSpace &node = grid.mEasyFreeSpace.get (n);
    const double x = double (cell[0]) * w;
    const double y = double (cell[1]) * w;
    node.mCameraPoint = Kovo::Vector<double> (x, y, option.mCameraHeight, 1);
    node.mGroundPoint = Kovo::Vector<double> (x, y, option.mGroundHeight, 1);
    node.mWeight = 0;
    for (__int64 &i : node.mNeighbor)
      i = -1;
    node.mDistance = M_INFINITY;
    // A cell already indexed keeps its earlier node.
    grid.mEasyFreeSpaceIndex.add (cell, n);
  }
}

void compute_neighbor (const DIRECTION_TABLE &table, const EASY_LINK &link, EASY_FREE_SPACE &grid,
                       const __int64 &threads) {
  const CellLookup lookup (grid);
  const Kovo::Set<EASY_CELL> &index = grid.mEasyFreeSpaceIndex;
  // The cells in the index's order; per cell its eight neighbours, the four
  // axial steps first. Each pair is tested from both of its cells, as the
  // order has it.
  Kovo::Array<LENGTH, ARGC<-2>> slots (index.length ());
  LENGTH count = 0;
  for (LENGTH s = index.iterator_next (Kovo::VAR_NONE); s != Kovo::VAR_NONE; s = index.iterator_next (s))
    slots[count++] = s;
  const auto neighbor = [&] (const LENGTH &c, const LENGTH &k) {
    return lookup.find (index.node (slots[c]).mItem, k < 4 ? table.mAxialStep[k] : table.mDiagonalStep[k - 4]);
  };
  // Per cell a bit per neighbour that links; the tests only read the grid,
  // so the parts can run at once, and the links are then written in order.
  Kovo::Array<unsigned char, ARGC<-2>> linked (count);
  const auto test_cells = [&] (const LENGTH &begin, const LENGTH &end) {
    for (LENGTH c = begin; c < end; c++) {
      linked[c] = 0;
      const NDS_mEasyFreeSpace &na = grid.mEasyFreeSpace.get (index.node (slots[c]).mMap);
      if (Kovo::MathProc::is_infinity (na.mGroundPoint[2]))
        continue;
      for (LENGTH k = 0; k < 8; k++) {
        const LENGTH b = neighbor (c, k);
        if (b != Kovo::VAR_NONE && links (link, na, grid.mEasyFreeSpace.get (b)))
          linked[c] = (unsigned char) (linked[c] | (1 << k));
      }
    }
  };
  // One part needs no workers.
  if (threads <= 1 || count <= LINK_PART_CELLS) {
    test_cells (0, count);
  } else {
    const LENGTH parts = (count + LINK_PART_CELLS - 1) / LINK_PART_CELLS;
    run_quiet_pool (Kovo::_MIN_ (threads, parts), parts, [&] (const __int64 &part) {
      test_cells (part * LINK_PART_CELLS, Kovo::_MIN_ ((part + 1) * LINK_PART_CELLS, count));
    });
  }
  for (LENGTH c = 0; c < count; c++) {
    const LENGTH a = index.node (slots[c]).mMap;
    for (LENGTH k = 0; k < 8; k++) {
      if ((linked[c] >> k & 1) == 0)
        continue;
      const Kovo::Array<LENGTH, ARGC<2>> &slot = k < 4 ? table.mAxialSlot[k] : table.mDiagonalSlot[k - 4];
      const LENGTH b = neighbor (c, k);
      grid.mEasyFreeSpace.get (a).mNeighbor[slot[0]] = b;
      grid.mEasyFreeSpace.get (b).mNeighbor[slot[1]] = a;
    }
  }
}

void compute_source (EASY_FREE_SPACE &grid) {
  const LENGTH count = grid.mEasyFreeSpace.length ();
  for (NDS_mEasyFreeSpace &node : grid.mEasyFreeSpace)
    node.mDistance = M_INFINITY;
  Kovo::DisjointTable groups (count);
  for (LENGTH n = 0; n < count; n++)
    for (const __int64 &m : grid.mEasyFreeSpace.get (n).mNeighbor)
      if (m != -1)
        groups.join (n, m);
  // A root's count is the size of its group; ascending roots make the first
  // of the largest the one with the lowest root.
  LENGTH best = Kovo::VAR_NONE;
  for (LENGTH n = 0; n < count; n++)
    if (groups.entry (n).mUp == n && (best == Kovo::VAR_NONE || groups.entry (n).mCount > groups.entry (best).mCount))
      best = n;
  if (best == Kovo::VAR_NONE)
    return;
  for (LENGTH n = 0; n < count; n++)
    if (groups.entry (n).mUp != Kovo::VAR_NONE && groups.lead (n) == best)
      grid.mEasyFreeSpace.get (n).mDistance = 0;
}

}  // namespace GridPrivate

EASY_FREE_SPACE compute_free_space (const NDS_mEasyPointCloudOption &option, const EASY_CELLS &cells,
                                    const EASY_LINK &link, const __int64 &threads) {
  // named for the failure text
  const bool grid_fits_in_memory = MemoryBudget ().add ({cells.length (), EASY_NODE_BYTES}).fits ();
  dynamic_assert (grid_fits_in_memory);
  EASY_FREE_SPACE ret {Kovo::ArrayList<NDS_mEasyFreeSpace> (cells.length ()), Kovo::Set<EASY_CELL> (cells.length ())};
  Kovo::ConsoleProc::debug ("freespace weight");
  GridPrivate::compute_weight (option, cells, ret);
  Kovo::ConsoleProc::debug ("freespace indicator");
  const GridPrivate::DIRECTION_TABLE table = GridPrivate::make_direction_table ();
  Kovo::ConsoleProc::debug ("freespace neighbor");
  GridPrivate::compute_neighbor (table, link, ret, threads);
  Kovo::ConsoleProc::debug ("freespace source");
  GridPrivate::compute_source (ret);
  return ret;
}

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
