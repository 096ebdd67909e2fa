/*
 * Builds a flat grid of square cells around the panorama cameras and works out how far each cell
 * is from a camera when walking over passable ground. Cells are created around every camera first,
 * then given a ground height from the point cloud, then a signed wall distance for each side they
 * share with a neighbour. Heights and wall distances decide which cells are linked, and a
 * shortest-path spread over the links fills in the distances. All steps work on one grid, whose
 * index maps a cell's integer coordinates to its list position; only the first step adds cells, so
 * positions and node order hold for the rest.
 */
#include "pavix_skybox/final_free_space/final_free_space_grid.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {
namespace GridPrivate {

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2. Cameras and points must
// both use this rounding, or a point could land in a different cell from the one made for its
// place.
__int64 nint (const double &v) {
  return Kovo::Private::truncate_to_int64 (MathProc::floor (v + 0.5, 1.0));
}

// Zero counts as positive, so a product of two signs is 1 or -1 and the >= 0 tests of the callers
// mean "same side".
double sign (const double &v) {
  return v < 0 ? -1.0 : 1.0;
}

// Gives the cell's position in mFinalFreeSpace, or VAR_NONE for coordinates outside every camera
// window.
LENGTH find_cell (const FINAL_FREE_SPACE &grid, const __int64 &ix, const __int64 &iy) {
  return grid.mFinalFreeSpaceIndex.map (CELL_KEY {ix, iy});
}

// Walks the index tree in order, left subtree, node, right subtree, without recursion. The results
// are node slots of the index, not cell positions; callers get the position from the node's mMap.
// They stay valid only while nothing is added to the index.
Kovo::Array<__int64, ARGC<-2>> compute_key_order (const Kovo::Set<CELL_KEY> &index) {
  Kovo::Array<__int64, ARGC<-2>> ret (index.length ());
  // Holds the nodes whose left side is still being walked, so the tree may not have more than 128
  // of them pending on one path.
  Kovo::Array<__int64, ARGC<128>> stack;
  // The count written, named for the failure text.
  LENGTH iw = 0;
  LENGTH top = 0;
  LENGTH slot = index.root ();
  while (slot != VAR_NONE || top > 0) {
    while (slot != VAR_NONE) {
      stack[top++] = slot;
      slot = index.node (slot).mLeft;
    }
    slot = stack[--top];
    ret[iw++] = slot;
    slot = index.node (slot).mRight;
  }
  dynamic_assert (iw == ret.length ());
  return ret;
}

// A radius of 10 cells gives a side of 21, the centre cell included. The area is computed only to
// refuse a side whose square does not fit in 64 bits.
__int64 window_side (const __int64 &radius) {
  __int64 ret = 0;
  __int64 area = 0;
  // named for the failure text
  const bool r2x = !__builtin_mul_overflow (radius, __int64 (2), &ret) &&
                   !__builtin_add_overflow (ret, __int64 (1), &ret) && !__builtin_mul_overflow (ret, ret, &area);
  dynamic_assert (r2x);
  return ret;
}

// For centre 100, radius 10 and side 21 the window starts at 90 and ends before 111. Both ends
// must stay off the 64-bit limits, which leaves room to look one cell past the border without
// overflow.
__int64 window_start (const __int64 &center, const __int64 &radius, const __int64 &side) {
  __int64 ret = 0;
  __int64 end = 0;
  // named for the failure text
  const bool r2x = !__builtin_sub_overflow (center, radius, &ret) && ret > std::numeric_limits<__int64>::min () &&
                   !__builtin_add_overflow (ret, side, &end) && end < std::numeric_limits<__int64>::max ();
  dynamic_assert (r2x);
  return ret;
}

// The grid can't have more cells than all windows together, nor more than the rectangle around
// them, so it is enough that one of the two bounds fits. With 100 cameras in one spot and side 21
// the first bound is 44100 cells, the second only 441.
void check_grid_memory (const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama, const double &inverse_width,
                        const __int64 &radius, const __int64 &side) {
  __int64 low[2] = {std::numeric_limits<__int64>::max (), std::numeric_limits<__int64>::max ()};
  __int64 high[2] = {std::numeric_limits<__int64>::min (), std::numeric_limits<__int64>::min ()};
  for (const NDS_mPanorama &i : panorama) {
    for (LENGTH a = 0; a < 2; a++) {
      const __int64 start = window_start (nint (i.mCamera[a] * inverse_width), radius, side);
      low[a] = Kovo::_MIN_ (low[a], start);
      high[a] = Kovo::_MAX_ (high[a], start);
    }
  }
  // A spread of starts beyond 64 bits is a rectangle beyond every budget.
  __int64 extent[2] = {0, 0};
  // The extent runs from the lowest start to the end of the highest window: starts 0 and 30 with
  // side 21 give 51. With no panorama both extents stay 0.
  for (LENGTH a = 0; a < 2 && panorama.length () > 0; a++)
    if (__builtin_sub_overflow (high[a], low[a], &extent[a]) || __builtin_add_overflow (extent[a], side, &extent[a]))
      extent[a] = std::numeric_limits<__int64>::max ();
  const bool grid_fits_in_memory = MemoryBudget ().add ({panorama.length (), side, side, GRID_CELL_BYTES}).fits () ||
                                   MemoryBudget ().add ({extent[0], extent[1], GRID_CELL_BYTES}).fits ();
  dynamic_assert (grid_fits_in_memory);
}

// Lays a square window of cells around each camera. Where windows overlap, the cell keeps the
// centre height and height range of the camera closest to it, since those values are only
// meaningful for one camera; at equal distance the earlier panorama keeps it.
void compute_weight (const NDS_mSetting &setting, const Kovo::Array<NDS_mPanorama, ARGC<-2>> &panorama,
                     FINAL_FREE_SPACE &grid) {
  const double width = setting.mPointCloudFreeSpaceWidth;
  const double inverse_width = MathProc::inverse (width);
  // The distance limit is used as the full width of the window, hence the half. A limit of 10 with
  // cells of 0.5 gives a radius of 10 cells.
  const __int64 radius =
      Kovo::Private::truncate_to_int64 (std::ceil (setting.mPointCloudFreeSpaceDistanceLimit * inverse_width * 0.5));
  const __int64 side = window_side (radius);
  check_grid_memory (panorama, inverse_width, radius, side);
  for (const NDS_mPanorama &i : panorama) {
    const Kovo::Vector<double> &camera = i.mCamera;
    const __int64 start_x = window_start (nint (camera[0] * inverse_width), radius, side);
    const __int64 start_y = window_start (nint (camera[1] * inverse_width), radius, side);
    // The camera height is snapped to a multiple of the cell width, as x and y are.
    const double camera_z = double (nint (camera[2] * inverse_width)) * width;
    // The lower end is the puck position less the puck height, the upper end the camera itself.
    // compute_puck accepts ground only between them.
    const Kovo::Array<double, ARGC<2>> height_range {i.mPuck[2] - setting.mPointCloudFreeSpacePuckHeight, camera[2]};
    for (__int64 iy = 0; iy < side; iy++) {
      for (__int64 ix = 0; ix < side; ix++) {
        const CELL_KEY key {start_x + ix, start_y + iy};
        const Kovo::Vector<double> center (double (key[0]) * width, double (key[1]) * width, camera_z, 1.0);
        const Kovo::Vector<double> offset (center[0] - camera[0], center[1] - camera[1], center[2] - camera[2],
                                           center[3] - camera[3]);
        const double camera_distance = offset.magnitude ();
        const LENGTH found = grid.mFinalFreeSpaceIndex.map (key);
        if (found == VAR_NONE) {
          const LENGTH added = grid.mFinalFreeSpace.add ();
          NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (added);
          cell.mCenter = center;
          cell.mHeightRange = height_range;
          // The infinities mark values not yet known: no ground found, no side computed, not
          // reached by the spread. Later steps test for them.
          cell.mHeight = -M_INFINITY;
          cell.mCameraDistance = camera_distance;
          cell.mIndicator = {-M_INFINITY, -M_INFINITY, -M_INFINITY, -M_INFINITY};
          cell.mDistance = M_INFINITY;
          grid.mFinalFreeSpaceIndex.add (key, added);
          continue;
        }
        NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (found);
        if (!(camera_distance < cell.mCameraDistance))
          continue;
        cell.mCenter = center;
        cell.mHeightRange = height_range;
        cell.mCameraDistance = camera_distance;
      }
    }
  }
  grid.mFinalFreeSpace.remap ();
}

// Sets each cell's height to its highest point that lies near the centre and below the camera. A
// point counts only for the cell it rounds to, so a puck radius above about 0.71 cell widths, half
// the cell's diagonal, takes in the whole cell.
void compute_puck (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                   FINAL_FREE_SPACE &grid) {
  const double inverse_width = MathProc::inverse (setting.mPointCloudFreeSpaceWidth);
  const double puck_radius = setting.mPointCloudFreeSpacePuckRadius;
  __int64 cell_x = 0;
  __int64 cell_y = 0;
  // The lookup is kept while successive points fall in the same cell. It must start with a real
  // lookup of cell (0, 0), or first points in that cell would use an unset result.
  LENGTH found = find_cell (grid, cell_x, cell_y);
  for (LENGTH i = 0; i < cloud.length (); i++) {
    const Kovo::Vector<double> point = to_vector (cloud[i].mPosition, 1.0f);
    const __int64 x = nint (point[0] * inverse_width);
    const __int64 y = nint (point[1] * inverse_width);
    if (x != cell_x || y != cell_y) {
      cell_x = x;
      cell_y = y;
      found = find_cell (grid, cell_x, cell_y);
    }
    if (found == VAR_NONE)
      continue;
    NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (found);
    // The length of the difference with z zeroed by diag (1, 1, 0, 1).
    const double dx = point[0] - cell.mCenter[0];
    const double dy = point[1] - cell.mCenter[1];
    const double distance = MathProc::sqrt (dx * dx + dy * dy);
    if (!(distance < puck_radius && point[2] < cell.mHeightRange[1]))
      continue;
    if (cell.mHeight < point[2])
      cell.mHeight = point[2];
  }
  // The lower limit is applied to the highest point only after all points are seen. With a range
  // of 0.8 to 2.5, points at 0.5 and 1.0 give height 1.0, while a lone point at 0.5 leaves the
  // cell without ground.
  for (NDS_mFinalFreeSpace &i : grid.mFinalFreeSpace)
    if (!MathProc::is_infinity (i.mHeight) && i.mHeight < i.mHeightRange[0])
      i.mHeight = -M_INFINITY;
}

// Measures on which side of the nearby walls the two cell centres lie, and how far. Each point
// stands for an upright plane through it, facing along the horizontal part of its normal. For a
// wall at x = 1 with normal +x, centres at 0.75 and 1.25 get -0.25 and 0.25, and the differing
// signs later block the link.
void compute_edge_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                             const Pavix::KD_Tree &tree, const NDS_mFinalFreeSpace &a, const NDS_mFinalFreeSpace &b,
                             double &indicator_a, double &indicator_b) {
  indicator_a = 0;
  indicator_b = 0;
  __int64 count = 0;
  // Cell centres carry 1 as their fourth component, so this is one half and the result is the
  // plain midpoint.
  const double inverse_weight = MathProc::inverse (a.mCenter[3] + b.mCenter[3]);
  const Kovo::Vector<double> midpoint ((a.mCenter[0] + b.mCenter[0]) * inverse_weight,
                                       (a.mCenter[1] + b.mCenter[1]) * inverse_weight,
                                       (a.mCenter[2] + b.mCenter[2]) * inverse_weight, 1.0);
  // The tree returns positions in cloud, so it must have been built from the same cloud in the
  // same order.
  const Kovo::Array<__int64, ARGC<-2>> nearby = tree.find_radius (midpoint, setting.mPointCloudFreeSpaceXYRadius);
  for (LENGTH i = 0; i < nearby.length (); i++) {
    const NDS_mFinalPointCloud &point = cloud[nearby[i]];
    const double pz = double (point.mPosition[2]);
    const double dz = MathProc::abs (midpoint[2] - pz);
    // mPointCloudFreeSpaceZTop limits how far below the midpoint a point may lie,
    // mPointCloudFreeSpaceZBottom how far above. A point exactly at a limit is dropped.
    if (pz <= midpoint[2] && dz >= setting.mPointCloudFreeSpaceZTop)
      continue;
    if (pz >= midpoint[2] && dz >= setting.mPointCloudFreeSpaceZBottom)
      continue;
    const Kovo::Vector<double> position = to_vector (point.mPosition, 1.0f);
    const Kovo::Vector<double> normal = to_vector (point.mNormal, 0.0f);
    const double inverse_length =
        MathProc::inverse (Kovo::Vector<double> (normal[0], normal[1], 0.0, 0.0).magnitude ());
    const double nx = normal[0] * inverse_length;
    const double ny = normal[1] * inverse_length;
    indicator_a += (a.mCenter[0] - position[0]) * nx + (a.mCenter[1] - position[1]) * ny;
    indicator_b += (b.mCenter[0] - position[0]) * nx + (b.mCenter[1] - position[1]) * ny;
    count++;
  }
  // Fewer points than mPointCloudFreeSpacePatch count as none. Otherwise the formula below reduces
  // to the mean distance: 4 points with a sum of 2 give 1 - (4 - 2) / 4 = 0.5.
  const double patch = count >= setting.mPointCloudFreeSpacePatch ? double (count) : 0.0;
  const double inverse_patch = MathProc::inverse (patch);
  indicator_a = 1 - (patch - indicator_a) * inverse_patch;
  indicator_b = 1 - (patch - indicator_b) * inverse_patch;
}

// Fills the side values of all cells, computing each shared side once for both cells.
void compute_indicator (const NDS_mSetting &setting, const Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> &cloud,
                        const Pavix::KD_Tree &tree, const Kovo::Array<__int64, ARGC<-2>> &order,
                        FINAL_FREE_SPACE &grid) {
  for (NDS_mFinalFreeSpace &i : grid.mFinalFreeSpace)
    i.mIndicator = {-M_INFINITY, -M_INFINITY, -M_INFINITY, -M_INFINITY};
  for (const __int64 &i : order) {
    const auto &key = grid.mFinalFreeSpaceIndex.node (i);
    for (LENGTH k = 0; k < 4; k++) {
      const LENGTH found = find_cell (grid, key.mItem[0] + M_NEIGHBOR_DX[k], key.mItem[1] + M_NEIGHBOR_DY[k]);
      if (found == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (key.mMap);
      NDS_mFinalFreeSpace &neighbor = grid.mFinalFreeSpace.get (found);
      double &indicator = cell.mIndicator[k];
      double &neighbor_indicator = neighbor.mIndicator[M_OPPOSITE[k]];
      // A side already filled from the neighbour's turn is finite and is skipped here, which saves
      // a second radius search.
      if (!MathProc::is_infinity (indicator) || !MathProc::is_infinity (neighbor_indicator))
        continue;
      compute_edge_indicator (setting, cloud, tree, cell, neighbor, indicator, neighbor_indicator);
    }
  }
}

// Both centres must keep at least the limit from the wall, on whichever side. With a limit of 0.3,
// values of -0.5 and 0.4 pass, and it is the callers' sign test that rejects them.
bool passable (const double &a, const double &b, const double &limit) {
  return MathProc::abs (a) >= limit && MathProc::abs (b) >= limit;
}

// The link is stored at both ends so the spread can cross it either way. When the pair comes up
// again from the other cell, the sets receive the same slots once more.
void add_link (Kovo::Set<__int64, ARGC<4>> &a_set, const LENGTH &a, Kovo::Set<__int64, ARGC<4>> &b_set, const LENGTH &b) {
  a_set.add (b);
  b_set.add (a);
}

// Needs the heights of compute_puck and the side values of compute_indicator. Straight links allow
// a height step below one cell width, diagonal links one below the puck height.
void compute_neighbor (const NDS_mSetting &setting, const Kovo::Array<__int64, ARGC<-2>> &order, FINAL_FREE_SPACE &grid) {
  const double limit = setting.mPointCloudFreeSpaceIndicator;
  for (const __int64 &i : order) {
    const auto &key = grid.mFinalFreeSpaceIndex.node (i);
    const LENGTH index = key.mMap;
    NDS_mFinalFreeSpace &a = grid.mFinalFreeSpace.get (index);
    if (MathProc::is_infinity (a.mHeight))
      continue;
    for (LENGTH k = 0; k < 4; k++) {
      const LENGTH found = find_cell (grid, key.mItem[0] + M_NEIGHBOR_DX[k], key.mItem[1] + M_NEIGHBOR_DY[k]);
      if (found == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &b = grid.mFinalFreeSpace.get (found);
      const double indicator_a = a.mIndicator[k];
      const double indicator_b = b.mIndicator[M_OPPOSITE[k]];
      // A neighbour without ground has height -infinity, which makes the difference infinite, so
      // this test rejects it and only the cell itself needs the check above.
      if (!(MathProc::abs (a.mHeight - b.mHeight) < setting.mPointCloudFreeSpaceWidth))
        continue;
      if (!passable (indicator_a, indicator_b, limit) || !(sign (indicator_a) * sign (indicator_b) >= 0))
        continue;
      add_link (a.mNeighbor, index, b.mNeighbor, found);
    }
    for (LENGTH d = 0; d < 4; d++) {
      const LENGTH found = find_cell (grid, key.mItem[0] + M_DIAGONAL_DX[d], key.mItem[1] + M_DIAGONAL_DY[d]);
      if (found == VAR_NONE)
        continue;
      NDS_mFinalFreeSpace &b = grid.mFinalFreeSpace.get (found);
      // Entries 0 and 2 of the table pick sides of this cell, entries 1 and 3 sides of the
      // diagonal one. Both pairs must pass, so a wall at either pair blocks the step.
      const double first_a = a.mIndicator[M_DIAGONAL_SLOT[d][0]];
      const double first_b = b.mIndicator[M_DIAGONAL_SLOT[d][1]];
      const double second_a = a.mIndicator[M_DIAGONAL_SLOT[d][2]];
      const double second_b = b.mIndicator[M_DIAGONAL_SLOT[d][3]];
      if (!(MathProc::abs (a.mHeight - b.mHeight) < setting.mPointCloudFreeSpacePuckHeight))
        continue;
      if (!passable (first_a, first_b, limit) || !passable (second_a, second_b, limit))
        continue;
      if (!(sign (first_a) * sign (first_b) >= 0) || !(sign (second_a) * sign (second_b) >= 0))
        continue;
      add_link (a.mDiagonal, index, b.mDiagonal, found);
    }
  }
}

// Only a strictly shorter distance is stored and queued. This ends the spread, as equal values
// would otherwise send cells round in circles.
void relax_links (const Kovo::Set<__int64, ARGC<4>> &links, const double &distance, FINAL_FREE_SPACE &grid,
                  Kovo::Priority<double> &queue) {
  for (const __int64 &slot : links) {
    NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (slot);
    if (!(distance < cell.mDistance))
      continue;
    cell.mDistance = distance;
    queue.add (distance, slot);
  }
}

// Runs a shortest-path search from all cells near a camera at once, so each cell ends with the
// distance to its nearest start along the links. Cells it cannot reach keep infinity.
void compute_source (const NDS_mSetting &setting, FINAL_FREE_SPACE &grid) {
  const double step = setting.mPointCloudFreeSpaceWidth;
  const double diagonal_step = setting.mPointCloudFreeSpaceWidth * M_DIAGONAL_STEP;
  Kovo::Priority<double> queue (grid.mFinalFreeSpace.length ());
  for (LENGTH i = 0; i < grid.mFinalFreeSpace.length (); i++) {
    NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (i);
    cell.mDistance = M_INFINITY;
    // Ground height is not asked for here: a cell without it can start at 0 but has no links to
    // spread over.
    if (!(cell.mCameraDistance < setting.mPointCloudFreeSpaceDistanceFirst))
      continue;
    cell.mDistance = 0;
    queue.add (0.0, i);
  }
  while (!queue.empty ()) {
    // The slot must be read before take removes the head entry.
    const LENGTH index = queue.get (queue.head ()).mMap;
    queue.take ();
    // A cell can be queued more than once. The spread uses its current distance, not the queued
    // one, so a leftover entry finds nothing shorter to store.
    const NDS_mFinalFreeSpace &cell = grid.mFinalFreeSpace.get (index);
    // Cells at or past the limit keep their distance but pass nothing on. With limit 10 and step
    // 0.5, a cell at 9.5 still gives its neighbour 10, and the spread stops there.
    if (cell.mDistance >= setting.mPointCloudFreeSpaceDistanceLimit)
      continue;
    relax_links (cell.mNeighbor, cell.mDistance + step, grid, queue);
    relax_links (cell.mDiagonal, cell.mDistance + diagonal_step, grid, queue);
  }
}

}  // namespace GridPrivate

// The order of the steps is fixed by what they read: links need both heights and side values, and
// the spread needs the links. The key order is taken once, after the last cell is added, and
// serves both steps that walk the index.
FINAL_FREE_SPACE compute_final_free_space (const NDS_mSetting &setting,
                                           const Kovo::Array<NDS_mPanorama, Kovo::ARGC<-2>> &panorama,
                                           const Kovo::Array<NDS_mFinalPointCloud, Kovo::ARGC<-2>> &cloud,
                                           const Pavix::KD_Tree &tree) {
  FINAL_FREE_SPACE ret;
  Kovo::ConsoleProc::debug ("freespace weight");
  GridPrivate::compute_weight (setting, panorama, ret);
  Kovo::ConsoleProc::debug ("freespace puck");
  GridPrivate::compute_puck (setting, cloud, ret);
  const Kovo::Array<__int64, ARGC<-2>> order = GridPrivate::compute_key_order (ret.mFinalFreeSpaceIndex);
  Kovo::ConsoleProc::debug ("freespace indicator");
  GridPrivate::compute_indicator (setting, cloud, tree, order, ret);
  Kovo::ConsoleProc::debug ("freespace neighbor");
  GridPrivate::compute_neighbor (setting, order, ret);
  Kovo::ConsoleProc::debug ("freespace source");
  GridPrivate::compute_source (setting, ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
