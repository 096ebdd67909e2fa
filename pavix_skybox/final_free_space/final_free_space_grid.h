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
__int64 nint (const double &v);

double sign (const double &v);

// The cell's position, or VAR_NONE when the grid has no cell at the key.
LENGTH find_cell (const FINAL_FREE_SPACE &grid, const __int64 &ix, const __int64 &iy);

// The slots of the index in ascending key order, by an in-order walk of its
// tree (the set's own iteration goes by slot, which is creation order). A
// red-black tree of fewer than 2^63 items is less than 128 levels deep.
Kovo::Array<__int64, ARGC<-2>> compute_key_order (const Kovo::Set<CELL_KEY> &index);

// N = 2R + 1, the side of a camera's window of cells; a window of more cells
// than 64 bits count (a cell width near zero) is refused.
__int64 window_side (const __int64 &radius);

// The first key, centre - radius, of a window of the side on one axis. The window and the
// keys next to it stay inside the 64-bit range: a camera too far out for it
// (or out of the range of the rounding, which gives the smallest value) is
// refused.
__int64 window_start (const __int64 &center, const __int64 &radius, const __int64 &side);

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
// side x side cells a camera, and no more than the rectangle that holds every
// window. Each camera's window is checked to stay inside the key range first.
void check_grid_memory (const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama, const double &inverse_width,
                        const __int64 &radius, const __int64 &side);

// Phase 1: the N x N cells around each camera, N = 2R + 1; a cell belongs to
// its nearest camera, the earlier panorama on equal distances.
void compute_weight (const NDS_mSetting &setting, const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                     FINAL_FREE_SPACE &grid);

// Phase 2: the highest point within the puck radius of a cell's centre and
// below its camera; a floor lower than the cell's low bound is no floor.
// Points of a cloud come in runs of one cell, so the last cell found is
// tried first.
void compute_puck (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                   FINAL_FREE_SPACE &grid);

// The indicators of one edge, a in direction k of b's opposite: the sums of
// the signed horizontal distances of both centres from the tangent planes of
// the points near the midpoint, turned into their means over count points, or
// into exactly 1 on both sides when there are fewer than the patch count.
void compute_edge_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                             const Pavix::KD_Tree &tree, const NDS_mFinalFreeSpace &a, const NDS_mFinalFreeSpace &b,
                             double &indicator_a, double &indicator_b);

// Phase 3: every edge between two 4-neighbours is measured once, from its
// first cell in key order; an indicator with no cell behind it stays minus
// infinity.
void compute_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                        const Pavix::KD_Tree &tree, const Kovo::Array<__int64, ARGC<-2>> &order,
                        FINAL_FREE_SPACE &grid);

// Minus infinity passes the magnitude test and has the sign -1.
bool passable (const double &a, const double &b, const double &limit);

void add_link (Kovo::Set<__int64, ARGC<4>> &a_set, const LENGTH &a, Kovo::Set<__int64, ARGC<4>> &b_set, const LENGTH &b);

// Phase 4: cells with a floor link to 4-neighbours less than W apart in
// height and to diagonal neighbours less than the puck height apart, when
// the indicators between them are strong and agree in sign.
void compute_neighbor (const NDS_mSetting &setting, const Kovo::Array<__int64, ARGC<-2>> &order, FINAL_FREE_SPACE &grid);

// One step of the walk: every linked cell that the distance improves is queued.
void relax_links (const Kovo::Set<__int64, ARGC<4>> &links, const double &distance, FINAL_FREE_SPACE &grid,
                  Kovo::Priority<double> &queue);

// Phase 5: shortest walking distances from the cells nearer to their camera
// than the seed radius; a cell at or beyond the limit spreads no further.
// A cell may be queued several times; an older entry is expanded with the
// cell's current distance and improves nothing.
void compute_source (const NDS_mSetting &setting, FINAL_FREE_SPACE &grid);

}  // namespace GridPrivate

// The free-space grid of the panorama standpoints over the point cloud, whose
// k-d tree numbers the points as the cloud does.
FINAL_FREE_SPACE compute_final_free_space (const NDS_mSetting &setting,
                                           const Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> &panorama,
                                           const Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> &cloud,
                                           const Pavix::KD_Tree &tree);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
