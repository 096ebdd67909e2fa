#pragma once
// The walkable free space around the panorama standpoints, from the fused
// point cloud: a grid of square cells of side W on the horizontal plane, the
// floor height of each cell, the links between neighbouring cells that a
// person can walk between, and each cell's walking distance from the cells
// next to a camera. Five phases, in this order:
//   weight     the cells within the distance limit of every camera, each
//              owned by its nearest camera;
//   puck       the floor: the highest point near the cell's centre below the
//              camera, if it is not too far below the camera's puck;
//   indicator  for every edge between two 4-neighbours, on which side of the
//              surfaces around the edge's midpoint each of the two cells lies;
//   neighbor   the links, for cells of similar floor height on the same side;
//   source     the walking distance along the links, from the seed cells.
//
// A position (x, y) belongs to the cell (nint (x / W), nint (y / W)) with
// nint (v) = floor (v + 0.5): the rule is applied, never searched for. Edge
// and link phases walk the cells in key order (ix, then iy); that order
// decides the order of each cell's links, which the writers show.

#include <cmath>
#include <limits>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/priority.h"
#include "kovo/array/set.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/vector.h"
#include "pavix_common/kd_tree.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

namespace GridPrivate {

using Kovo::MathProc;
using Kovo::VAR_NONE;

inline constexpr double M_INFINITY = std::numeric_limits<double>::infinity ();
inline constexpr double M_DIAGONAL_STEP = 1.4142135623730951;

// The 4-neighbour directions by indicator slot: (0, +1), (0, -1), (+1, 0), (-1, 0).
inline constexpr __int64 M_NEIGHBOR_DX[4] = {0, 0, +1, -1};
inline constexpr __int64 M_NEIGHBOR_DY[4] = {+1, -1, 0, 0};
inline constexpr LENGTH M_OPPOSITE[4] = {1, 0, 3, 2};

// The diagonal directions, and the four indicator slots that a diagonal link
// tests: s1 and s3 on the cell, s2 and s4 on the diagonal neighbour.
inline constexpr __int64 M_DIAGONAL_DX[4] = {+1, +1, -1, -1};
inline constexpr __int64 M_DIAGONAL_DY[4] = {+1, -1, -1, +1};
inline constexpr LENGTH M_DIAGONAL_SLOT[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {1, 0, 3, 2}, {0, 1, 3, 2}};


// floor (v + 0.5) in doubles, as a key coordinate; far out of range it is the
// smallest 64-bit value, a key that no cell has.
inline __int64 nint (const double &v) {
  return Kovo::Private::truncate_to_int64 (MathProc::floor (v + 0.5, 1.0));
}

inline double sign (const double &v) { return v < 0 ? -1.0 : 1.0; }

// The cell's position, or VAR_NONE when the grid has no cell at the key.
inline LENGTH find_cell (const FINAL_FREE_SPACE &grid, const __int64 &ix, const __int64 &iy) {
  return grid.mFinalFreeSpaceIndex.map (CELL_KEY {ix, iy});
}

// The slots of the index in ascending key order, by an in-order walk of its
// tree (the set's own iteration goes by slot, which is creation order). A
// red-black tree of fewer than 2^63 items is less than 128 levels deep.
inline Kovo::Array<__int64, ARGC<-2>> compute_key_order (const Kovo::Set<CELL_KEY> &index) {
  Kovo::Array<__int64, ARGC<-2>> ret (index.length ());
  Kovo::Array<__int64, ARGC<128>> rax;
  LENGTH iw = 0;
  LENGTH top = 0;
  LENGTH curr = index.root ();
  while (curr != VAR_NONE || top > 0) {
    while (curr != VAR_NONE) {
      rax[top++] = curr;
      curr = index.node (curr).mLeft;
    }
    curr = rax[--top];
    ret[iw++] = curr;
    curr = index.node (curr).mRight;
  }
  dynamic_assert (iw == ret.length ());
  return ret;
}

// N = 2R + 1, the side of a camera's window of cells; a window of more cells
// than 64 bits count (a cell width near zero) is refused.
inline __int64 window_side (const __int64 &r) {
  __int64 ret = 0;
  __int64 r1x = 0;
  const bool r2x = !__builtin_mul_overflow (r, __int64 (2), &ret) && !__builtin_add_overflow (ret, __int64 (1), &ret) &&
                   !__builtin_mul_overflow (ret, ret, &r1x);
  dynamic_assert (r2x);
  return ret;
}

// The first key c - R of a window of side n on one axis. The window and the
// keys next to it stay inside the 64-bit range: a camera too far out for it
// (or out of the range of the rounding, which gives the smallest value) is
// refused.
inline __int64 window_start (const __int64 &c, const __int64 &r, const __int64 &n) {
  __int64 ret = 0;
  __int64 r1x = 0;
  const bool r2x = !__builtin_sub_overflow (c, r, &ret) && ret > std::numeric_limits<__int64>::min () &&
                   !__builtin_add_overflow (ret, n, &r1x) && r1x < std::numeric_limits<__int64>::max ();
  dynamic_assert (r2x);
  return ret;
}

// What one cell of the grid takes: its slot in the list (with the slot's
// link), its entry in the position table and its node in the key index
// (with its link), three times over, since a store that grows by doubling
// holds its old and its new slots while it moves; then its entry in the key
// order and one in the walk's queue.
inline constexpr LENGTH GRID_CELL_BYTES =
    3 * LENGTH (sizeof (Kovo::ArrayList<NDS_mFinalFreeSpace>::NODE_PACK) + 2 * sizeof (LENGTH) +
                sizeof (Kovo::Set<CELL_KEY>::NODE_PACK) + sizeof (LENGTH)) +
    LENGTH (sizeof (__int64) + sizeof (double) + sizeof (LENGTH));

// Refuses, before a cell is made, windows whose cells the machine's memory
// cannot take. Their number is bounded twice, and the smaller bound decides:
// n x n cells a camera, and no more than the rectangle that holds every
// window. Each camera's window is checked to stay inside the key range first.
inline void check_grid_memory (const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama, const double &inverse_width,
                               const __int64 &r, const __int64 &n) {
  __int64 low[2] = {std::numeric_limits<__int64>::max (), std::numeric_limits<__int64>::max ()};
  __int64 high[2] = {std::numeric_limits<__int64>::min (), std::numeric_limits<__int64>::min ()};
  for (const NDS_mPanorama &i : panorama) {
    for (LENGTH a = 0; a < 2; a++) {
      const __int64 start = window_start (nint (i.mCamera[a] * inverse_width), r, n);
      low[a] = Kovo::_MIN_ (low[a], start);
      high[a] = Kovo::_MAX_ (high[a], start);
    }
  }
  // A spread of starts beyond 64 bits is a rectangle beyond every budget.
  __int64 side[2] = {0, 0};
  for (LENGTH a = 0; a < 2 && panorama.length () > 0; a++)
    if (__builtin_sub_overflow (high[a], low[a], &side[a]) || __builtin_add_overflow (side[a], n, &side[a]))
      side[a] = std::numeric_limits<__int64>::max ();
  const bool grid_fits_in_memory = MemoryBudget ().add ({panorama.length (), n, n, GRID_CELL_BYTES}).fits () ||
                                   MemoryBudget ().add ({side[0], side[1], GRID_CELL_BYTES}).fits ();
  dynamic_assert (grid_fits_in_memory);
}

// Phase 1: the N x N cells around each camera, N = 2R + 1; a cell belongs to
// its nearest camera, the earlier panorama on equal distances.
inline void compute_weight (const NDS_mSetting &setting, const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                            FINAL_FREE_SPACE &grid) {
  const double r1x = setting.mPointCloudFreeSpaceWidth;
  const double r2x = MathProc::inverse (r1x);
  const __int64 r3x = Kovo::Private::truncate_to_int64 (std::ceil (setting.mPointCloudFreeSpaceDistanceLimit * r2x * 0.5));
  const __int64 r4x = window_side (r3x);
  check_grid_memory (panorama, r2x, r3x, r4x);
  for (const NDS_mPanorama &i : panorama) {
    const Kovo::Vector<double> &r5x = i.mCamera;
    const __int64 r6x = window_start (nint (r5x[0] * r2x), r3x, r4x);
    const __int64 r7x = window_start (nint (r5x[1] * r2x), r3x, r4x);
    const double r8x = double (nint (r5x[2] * r2x)) * r1x;
    const Kovo::Array<double, ARGC<2>> r9x {i.mPuck[2] - setting.mPointCloudFreeSpacePuckHeight, r5x[2]};
    for (__int64 iy = 0; iy < r4x; iy++) {
      for (__int64 ix = 0; ix < r4x; ix++) {
        const CELL_KEY r10x {r6x + ix, r7x + iy};
        const Kovo::Vector<double> r11x (double (r10x[0]) * r1x, double (r10x[1]) * r1x, r8x, 1.0);
        const Kovo::Vector<double> r12x (r11x[0] - r5x[0], r11x[1] - r5x[1], r11x[2] - r5x[2], r11x[3] - r5x[3]);
        const double r13x = r12x.magnitude ();
        const LENGTH jx = grid.mFinalFreeSpaceIndex.map (r10x);
        if (jx == VAR_NONE) {
          const LENGTH kx = grid.mFinalFreeSpace.add ();
          NDS_mFinalFreeSpace &r14x = grid.mFinalFreeSpace.get (kx);
          r14x.mCenter = r11x;
          r14x.mHeightRange = r9x;
          r14x.mHeight = -M_INFINITY;
          r14x.mCameraDistance = r13x;
          r14x.mIndicator = {-M_INFINITY, -M_INFINITY, -M_INFINITY, -M_INFINITY};
          r14x.mDistance = M_INFINITY;
          grid.mFinalFreeSpaceIndex.add (r10x, kx);
          continue;
        }
        NDS_mFinalFreeSpace &r15x = grid.mFinalFreeSpace.get (jx);
        if (!(r13x < r15x.mCameraDistance))
          continue;
        r15x.mCenter = r11x;
        r15x.mHeightRange = r9x;
        r15x.mCameraDistance = r13x;
      }
    }
  }
  grid.mFinalFreeSpace.remap ();
}

// Phase 2: the highest point within the puck radius of a cell's centre and
// below its camera; a floor lower than the cell's low bound is no floor.
// Points of a cloud come in runs of one cell, so the last cell found is
// tried first.
inline void compute_puck (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                          FINAL_FREE_SPACE &grid) {
  const double r1x = MathProc::inverse (setting.mPointCloudFreeSpaceWidth);
  const double r2x = setting.mPointCloudFreeSpacePuckRadius;
  __int64 r3x = 0;
  __int64 r4x = 0;
  LENGTH jx = find_cell (grid, r3x, r4x);
  for (LENGTH i = 0; i < cloud.length (); i++) {
    const Kovo::Vector<double> r5x = to_vector (cloud[i].mPosition, 1.0f);
    const __int64 r6x = nint (r5x[0] * r1x);
    const __int64 r7x = nint (r5x[1] * r1x);
    if (r6x != r3x || r7x != r4x) {
      r3x = r6x;
      r4x = r7x;
      jx = find_cell (grid, r3x, r4x);
    }
    if (jx == VAR_NONE)
      continue;
    NDS_mFinalFreeSpace &r8x = grid.mFinalFreeSpace.get (jx);
    // The length of the difference with z zeroed by diag (1, 1, 0, 1).
    const double r9x = r5x[0] - r8x.mCenter[0];
    const double r10x = r5x[1] - r8x.mCenter[1];
    const double r11x = MathProc::sqrt (r9x * r9x + r10x * r10x);
    if (!(r11x < r2x && r5x[2] < r8x.mHeightRange[1]))
      continue;
    if (r8x.mHeight < r5x[2])
      r8x.mHeight = r5x[2];
  }
  for (NDS_mFinalFreeSpace &i : grid.mFinalFreeSpace)
    if (!MathProc::is_infinity (i.mHeight) && i.mHeight < i.mHeightRange[0])
      i.mHeight = -M_INFINITY;
}

// The indicators of one edge, a in direction k of b's opposite: the sums of
// the signed horizontal distances of both centres from the tangent planes of
// the points near the midpoint, turned into their means over count points, or
// into exactly 1 on both sides when there are fewer than the patch count.
inline void compute_edge_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                                    const Pavix::KD_Tree &tree, const NDS_mFinalFreeSpace &a, const NDS_mFinalFreeSpace &b,
                                    double &ia, double &ib) {
  ia = 0;
  ib = 0;
  __int64 count = 0;
  const double r1x = MathProc::inverse (a.mCenter[3] + b.mCenter[3]);
  const Kovo::Vector<double> r2x ((a.mCenter[0] + b.mCenter[0]) * r1x, (a.mCenter[1] + b.mCenter[1]) * r1x,
                                  (a.mCenter[2] + b.mCenter[2]) * r1x, 1.0);
  const Kovo::Array<__int64, ARGC<-2>> r3x = tree.find_radius (r2x, setting.mPointCloudFreeSpaceXYRadius);
  for (LENGTH i = 0; i < r3x.length (); i++) {
    const NDS_mFinalPointCloud &r4x = cloud[r3x[i]];
    const double pz = double (r4x.mPosition[2]);
    const double dz = MathProc::abs (r2x[2] - pz);
    if (pz <= r2x[2] && dz >= setting.mPointCloudFreeSpaceZTop)
      continue;
    if (pz >= r2x[2] && dz >= setting.mPointCloudFreeSpaceZBottom)
      continue;
    const Kovo::Vector<double> r5x = to_vector (r4x.mPosition, 1.0f);
    const Kovo::Vector<double> r6x = to_vector (r4x.mNormal, 0.0f);
    const double r7x = MathProc::inverse (Kovo::Vector<double> (r6x[0], r6x[1], 0.0, 0.0).magnitude ());
    const double r8x = r6x[0] * r7x;
    const double r9x = r6x[1] * r7x;
    ia += (a.mCenter[0] - r5x[0]) * r8x + (a.mCenter[1] - r5x[1]) * r9x;
    ib += (b.mCenter[0] - r5x[0]) * r8x + (b.mCenter[1] - r5x[1]) * r9x;
    count++;
  }
  const double r10x = count >= setting.mPointCloudFreeSpacePatch ? double (count) : 0.0;
  const double r11x = MathProc::inverse (r10x);
  ia = 1 - (r10x - ia) * r11x;
  ib = 1 - (r10x - ib) * r11x;
}

// Phase 3: every edge between two 4-neighbours is measured once, from its
// first cell in key order; an indicator with no cell behind it stays minus
// infinity.
inline void compute_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                               const Pavix::KD_Tree &tree, const Kovo::Array<__int64, ARGC<-2>> &order,
                               FINAL_FREE_SPACE &grid) {
  for (NDS_mFinalFreeSpace &i : grid.mFinalFreeSpace)
    i.mIndicator = {-M_INFINITY, -M_INFINITY, -M_INFINITY, -M_INFINITY};
  for (const __int64 &i : order) {
    const auto &r1x = grid.mFinalFreeSpaceIndex.node (i);
    for (LENGTH k = 0; k < 4; k++) {
      const LENGTH jx = find_cell (grid, r1x.mItem[0] + M_NEIGHBOR_DX[k], r1x.mItem[1] + M_NEIGHBOR_DY[k]);
      if (jx == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &r2x = grid.mFinalFreeSpace.get (r1x.mMap);
      NDS_mFinalFreeSpace &r3x = grid.mFinalFreeSpace.get (jx);
      double &r4x = r2x.mIndicator[k];
      double &r5x = r3x.mIndicator[M_OPPOSITE[k]];
      if (!MathProc::is_infinity (r4x) || !MathProc::is_infinity (r5x))
        continue;
      compute_edge_indicator (setting, cloud, tree, r2x, r3x, r4x, r5x);
    }
  }
}

// Minus infinity passes the magnitude test and has the sign -1.
inline bool passable (const double &a, const double &b, const double &limit) {
  return MathProc::abs (a) >= limit && MathProc::abs (b) >= limit;
}

inline void add_link (Kovo::Set<__int64, ARGC<4>> &a_set, const LENGTH &a, Kovo::Set<__int64, ARGC<4>> &b_set, const LENGTH &b) {
  a_set.add (b);
  b_set.add (a);
}

// Phase 4: cells with a floor link to 4-neighbours less than W apart in
// height and to diagonal neighbours less than the puck height apart, when
// the indicators between them are strong and agree in sign.
inline void compute_neighbor (const NDS_mSetting &setting, const Kovo::Array<__int64, ARGC<-2>> &order, FINAL_FREE_SPACE &grid) {
  const double r1x = setting.mPointCloudFreeSpaceIndicator;
  for (const __int64 &i : order) {
    const auto &r2x = grid.mFinalFreeSpaceIndex.node (i);
    const LENGTH ix = r2x.mMap;
    NDS_mFinalFreeSpace &a = grid.mFinalFreeSpace.get (ix);
    if (MathProc::is_infinity (a.mHeight))
      continue;
    for (LENGTH k = 0; k < 4; k++) {
      const LENGTH jx = find_cell (grid, r2x.mItem[0] + M_NEIGHBOR_DX[k], r2x.mItem[1] + M_NEIGHBOR_DY[k]);
      if (jx == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &b = grid.mFinalFreeSpace.get (jx);
      const double r3x = a.mIndicator[k];
      const double r4x = b.mIndicator[M_OPPOSITE[k]];
      if (!(MathProc::abs (a.mHeight - b.mHeight) < setting.mPointCloudFreeSpaceWidth))
        continue;
      if (!passable (r3x, r4x, r1x) || !(sign (r3x) * sign (r4x) >= 0))
        continue;
      add_link (a.mNeighbor, ix, b.mNeighbor, jx);
    }
    for (LENGTH d = 0; d < 4; d++) {
      const LENGTH jx = find_cell (grid, r2x.mItem[0] + M_DIAGONAL_DX[d], r2x.mItem[1] + M_DIAGONAL_DY[d]);
      if (jx == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &b = grid.mFinalFreeSpace.get (jx);
      const double r5x = a.mIndicator[M_DIAGONAL_SLOT[d][0]];
      const double r6x = b.mIndicator[M_DIAGONAL_SLOT[d][1]];
      const double r7x = a.mIndicator[M_DIAGONAL_SLOT[d][2]];
      const double r8x = b.mIndicator[M_DIAGONAL_SLOT[d][3]];
      if (!(MathProc::abs (a.mHeight - b.mHeight) < setting.mPointCloudFreeSpacePuckHeight))
        continue;
      if (!passable (r5x, r6x, r1x) || !passable (r7x, r8x, r1x))
        continue;
      if (!(sign (r5x) * sign (r6x) >= 0) || !(sign (r7x) * sign (r8x) >= 0))
        continue;
      add_link (a.mDiagonal, ix, b.mDiagonal, jx);
    }
  }
}

// One step of the walk: every linked cell that the step s improves is queued.
inline void relax_links (const Kovo::Set<__int64, ARGC<4>> &links, const double &s, FINAL_FREE_SPACE &grid,
                         Kovo::Priority<double> &queue) {
  for (const __int64 &q : links) {
    NDS_mFinalFreeSpace &r1x = grid.mFinalFreeSpace.get (q);
    if (!(s < r1x.mDistance))
      continue;
    r1x.mDistance = s;
    queue.add (s, q);
  }
}

// Phase 5: shortest walking distances from the cells nearer to their camera
// than the seed radius; a cell at or beyond the limit spreads no further.
// A cell may be queued several times; an older entry is expanded with the
// cell's current distance and improves nothing.
inline void compute_source (const NDS_mSetting &setting, FINAL_FREE_SPACE &grid) {
  const double r1x = setting.mPointCloudFreeSpaceWidth;
  const double r2x = setting.mPointCloudFreeSpaceWidth * M_DIAGONAL_STEP;
  Kovo::Priority<double> rax (grid.mFinalFreeSpace.length ());
  for (LENGTH i = 0; i < grid.mFinalFreeSpace.length (); i++) {
    NDS_mFinalFreeSpace &r3x = grid.mFinalFreeSpace.get (i);
    r3x.mDistance = M_INFINITY;
    if (!(r3x.mCameraDistance < setting.mPointCloudFreeSpaceDistanceFirst))
      continue;
    r3x.mDistance = 0;
    rax.add (0.0, i);
  }
  while (!rax.empty ()) {
    const LENGTH ix = rax.get (rax.head ()).mMap;
    rax.take ();
    const NDS_mFinalFreeSpace &r4x = grid.mFinalFreeSpace.get (ix);
    if (r4x.mDistance >= setting.mPointCloudFreeSpaceDistanceLimit)
      continue;
    relax_links (r4x.mNeighbor, r4x.mDistance + r1x, grid, rax);
    relax_links (r4x.mDiagonal, r4x.mDistance + r2x, grid, rax);
  }
}

}  // namespace GridPrivate

// The free-space grid of the panorama standpoints over the point cloud, whose
// k-d tree numbers the points as the cloud does.
inline FINAL_FREE_SPACE compute_final_free_space (const NDS_mSetting &setting,
                                                  const Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> &panorama,
                                                  const Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> &cloud,
                                                  const Pavix::KD_Tree &tree) {
  FINAL_FREE_SPACE ret;
  Kovo::ConsoleProc::debug ("freespace weight");
  GridPrivate::compute_weight (setting, panorama, ret);
  Kovo::ConsoleProc::debug ("freespace puck");
  GridPrivate::compute_puck (setting, cloud, ret);
  const Kovo::Array<__int64, ARGC<-2>> r1x = GridPrivate::compute_key_order (ret.mFinalFreeSpaceIndex);
  Kovo::ConsoleProc::debug ("freespace indicator");
  GridPrivate::compute_indicator (setting, cloud, tree, r1x, ret);
  Kovo::ConsoleProc::debug ("freespace neighbor");
  GridPrivate::compute_neighbor (setting, r1x, ret);
  Kovo::ConsoleProc::debug ("freespace source");
  GridPrivate::compute_source (setting, ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
