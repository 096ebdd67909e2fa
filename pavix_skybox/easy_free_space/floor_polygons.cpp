#include "pavix_skybox/easy_free_space/floor_polygons.h"

#include <cmath>
#include <limits>

#include "kovo/core/dynamic_assert.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/math/math_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/easy_free_space/free_space_writer.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

namespace {

using VECTOR = Kovo::Vector<double>;

VECTOR difference (const VECTOR &a, const VECTOR &b) {
  return VECTOR (a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]);
}

// Twice the signed area of the ring's outline in the floor plane.
double ring_area (const EASY_POLYGON &polygon, const Kovo::Array<LENGTH, ARGC<-2>> &ring, const LENGTH &size) {
  double ret = 0;
  for (LENGTH k = 0; k < size; k++) {
    const VECTOR &p = polygon[ring[k]];
    const VECTOR &q = polygon[ring[(k + 1) % size]];
    ret += p[0] * q[1] - p[1] * q[0];
  }
  return ret;
}

// The corners a, b, c (turning left) cut off a triangle that holds no other
// point of the polygon and whose new edge a-c crosses none of the edges
// between consecutive listed points.
bool is_ear (const EASY_POLYGON &polygon, const LENGTH &a, const LENGTH &b, const LENGTH &c) {
  if (ConsistencyProc::compute_triangle_normal (polygon[a], polygon[b], polygon[c])[2] < 0)
    return false;
  for (LENGTH v = 0; v < polygon.size (); v++) {
    if (v == a || v == b || v == c)
      continue;
    if (ConsistencyProc::compute_point_in_triangle (polygon[v], polygon[a], polygon[b], polygon[c]))
      return false;
  }
  for (LENGTH j = 0; j + 1 < polygon.size (); j++)
    if (ConsistencyProc::compute_segment_cross (polygon[a], polygon[c], polygon[j], polygon[j + 1]))
      return false;
  return true;
}

void triangulate_polygon (const EASY_POLYGON &polygon, const LENGTH &number, EASY_TRIANGLES &triangles) {
  const LENGTH n = polygon.size ();
  for (LENGTH k = 0; k < n; k++) {
    const VECTOR &p = polygon[k];
    // named for the failure text
    const bool corner_is_finite = std::isfinite (p[0]) && std::isfinite (p[1]) && std::isfinite (p[2]);
    dynamic_assert (corner_is_finite);
  }
  Kovo::Array<LENGTH, ARGC<-2>> ring (n);
  for (LENGTH k = 0; k < n; k++)
    ring[k] = k;
  LENGTH size = n;
  // Zero, negative and NaN all turn the ring round.
  if (!(ring_area (polygon, ring, size) > 0))
    for (LENGTH k = 0; k < n / 2; k++) {
      const LENGTH swap = ring[k];
      ring[k] = ring[n - 1 - k];
      ring[n - 1 - k] = swap;
    }
  LENGTH i = 0;
  // Triples tried since the last ear; a whole turn of them ends the polygon.
  LENGTH misses = 0;
  while (size >= 3) {
    if (misses >= size) {
      Kovo::ConsoleProc::warn ("polygon ", number, " has no ear left: ", size, " corners dropped");
      return;
    }
    const LENGTH a = ring[i % size];
    const LENGTH at_b = (i + 1) % size;
    const LENGTH b = ring[at_b];
    const LENGTH c = ring[(i + 2) % size];
    if (!is_ear (polygon, a, b, c)) {
      i++;
      misses++;
      continue;
    }
    triangles.add (EASY_TRIANGLE {polygon[a], polygon[b], polygon[c]});
    for (LENGTH k = at_b; k + 1 < size; k++)
      ring[k] = ring[k + 1];
    size--;
    i = i % size;
    misses = 0;
  }
}

Kovo::Array<VECTOR, ARGC<3>> cell_corners (const EASY_TRIANGLE &triangle, const double &r) {
  Kovo::Array<VECTOR, ARGC<3>> ret;
  for (LENGTH k = 0; k < 3; k++)
    ret[k] = VECTOR (triangle[k][0] * r, triangle[k][1] * r, 0, 1);
  return ret;
}

// The cells of one row, i from mLeft up to just below mRight.
struct ROW_SPAN {
  __int64 mLeft;
  __int64 mRight;
};

// One row of cells: from the smaller to just below the larger of the two
// crossings of the row's centre line, each rounded to a cell edge.
ROW_SPAN row_span (const __int64 &j, const VECTOR &p1, const VECTOR &q1, const VECTOR &p2, const VECTOR &q2) {
  const double y = ConsistencyProc::compute_pixel_center (0, j)[1];
  const VECTOR normal (0, 1, 0, 0);
  const VECTOR cross1 = ConsistencyProc::compute_line_plane_intersection (p1, difference (q1, p1), normal, -y);
  const VECTOR cross2 = ConsistencyProc::compute_line_plane_intersection (p2, difference (q2, p2), normal, -y);
  const __int64 xa = ConsistencyProc::compute_round_index (cross1)[0];
  const __int64 xb = ConsistencyProc::compute_round_index (cross2)[0];
  return ROW_SPAN {Kovo::_MIN_ (xa, xb), Kovo::_MAX_ (xa, xb)};
}

// The cells counted so far with those of one more row, which must stay below
// the limit.
__int64 with_row (const __int64 &counted, const ROW_SPAN &span) {
  // Corners within CORNER_CELL_LIMIT keep this sum far inside 64 bits.
  const __int64 cell_count = counted + (span.mRight - span.mLeft);
  dynamic_assert (cell_count < CELL_COUNT_LIMIT);
  return cell_count;
}

__int64 row_of (const VECTOR &corner) {
  return ConsistencyProc::compute_round_index (corner)[1];
}

// Calls visit (j, span) for every row of the triangle, the lowest first.
template <class VISIT>
void walk_triangle (const Kovo::Array<VECTOR, ARGC<3>> &corner, VISIT &&visit) {
  // Sorted by y; of two equal heights the lower corner number comes first.
  LENGTH lo = 0;
  LENGTH m = 1;
  if (!(corner[1][1] >= corner[0][1])) {
    lo = 1;
    m = 0;
  }
  LENGTH m2 = 2;
  if (!(corner[2][1] >= corner[lo][1])) {
    m2 = lo;
    lo = 2;
  }
  LENGTH mid = m;
  LENGTH hi = m2;
  if (!(corner[m2][1] >= corner[m][1])) {
    mid = m2;
    hi = m;
  }
  const VECTOR &v_lo = corner[lo];
  const VECTOR &v_mid = corner[mid];
  const VECTOR &v_hi = corner[hi];
  const __int64 row_lo = row_of (v_lo);
  const __int64 row_mid = row_of (v_mid);
  const __int64 row_hi = row_of (v_hi);
  // A sliver as tall as the cell limit would walk its rows for ages while
  // covering nothing; one that tall is refused with the grids too large.
  const bool row_span_is_on_the_grid = row_hi - row_lo < CELL_COUNT_LIMIT;
  dynamic_assert (row_span_is_on_the_grid);
  for (__int64 j = row_lo; j < row_mid; j++)
    visit (j, row_span (j, v_lo, v_hi, v_lo, v_mid));
  for (__int64 j = row_mid; j < row_hi; j++)
    visit (j, row_span (j, v_lo, v_hi, v_hi, v_mid));
}

void rasterize_triangle (const Kovo::Array<VECTOR, ARGC<3>> &corner, EASY_CELLS &cells) {
  walk_triangle (corner, [&] (const __int64 &j, const ROW_SPAN &span) {
    with_row (cells.length (), span);
    for (__int64 i = span.mLeft; i < span.mRight; i++)
      cells.add (EASY_CELL {i, j});
  });
}

// At least as many cells as the triangle covers, from its bounding rectangle
// and its area in cell units. A row's cells are its chord (the triangle's
// width along the row's centre line) and at most one more from rounding both
// ends, and the crossings err by a few units in the last place of the largest
// coordinate; the chords of rows a cell apart sum to at most the area and the
// widest chord, and there is at most one row more than the height.
double cell_bound (const Kovo::Array<VECTOR, ARGC<3>> &corner) {
  double low[2] = {corner[0][0], corner[0][1]};
  double high[2] = {corner[0][0], corner[0][1]};
  for (LENGTH k = 1; k < 3; k++)
    for (LENGTH a = 0; a < 2; a++) {
      low[a] = Kovo::_MIN_ (low[a], corner[k][a]);
      high[a] = Kovo::_MAX_ (high[a], corner[k][a]);
    }
  const VECTOR u = difference (corner[1], corner[0]);
  const VECTOR v = difference (corner[2], corner[0]);
  const double area = std::fabs (u[0] * v[1] - u[1] * v[0]) * 0.5;
  const double largest = Kovo::_MAX_ (Kovo::_MAX_ (std::fabs (low[0]), std::fabs (high[0])),
                                      Kovo::_MAX_ (std::fabs (low[1]), std::fabs (high[1])));
  const double row_error = 3 + largest * 0x1p-48;
  // A relative margin for the rounding of the area itself.
  return area * (1 + 0x1p-40) + (high[0] - low[0]) + (high[1] - low[1] + 2) * row_error;
}

// Whether cells and the grid nodes they become fit in the memory left; a
// count beyond 64 bits fits nowhere.
bool cells_fit (const double &cells) {
  const LENGTH count = cells < 0x1p62 ? LENGTH (std::ceil (cells)) : std::numeric_limits<LENGTH>::max ();
  return MemoryBudget ().add ({count, EASY_CELL_BYTES + EASY_NODE_BYTES}).fits ();
}

// Refuses, before a cell is made, cells that the memory left cannot take with
// their grid. The bound decides when it fits; otherwise the cells are
// counted row by row, which refuses a count that reaches CELL_COUNT_LIMIT.
void check_cell_memory (const EASY_TRIANGLES &triangles, const double &r) {
  double bound = 0;
  for (const EASY_TRIANGLE &i : triangles)
    bound += cell_bound (cell_corners (i, r));
  if (cells_fit (bound))
    return;
  __int64 count = 0;
  for (const EASY_TRIANGLE &i : triangles)
    walk_triangle (cell_corners (i, r), [&] (const __int64 &, const ROW_SPAN &span) { count = with_row (count, span); });
  // named for the failure text
  const bool cells_fit_in_memory = cells_fit (double (count));
  dynamic_assert (cells_fit_in_memory);
}


}  // namespace

void check_option (const NDS_mEasyPointCloudOption &option) {
  // named for the failure texts
  const bool camera_height_is_finite = std::isfinite (option.mCameraHeight);
  dynamic_assert (camera_height_is_finite);
  const bool voxel_width_is_not_infinite = !std::isinf (option.mVoxelWidth);
  dynamic_assert (voxel_width_is_not_infinite);
  const bool distance_limit_is_a_number = !std::isnan (option.mDistanceLimit);
  dynamic_assert (distance_limit_is_a_number);
}

NDS_mEasyPointCloudOption compute_read_option (const Kovo::JsonParser &root) {
  NDS_mEasyPointCloudOption ret;
  ret.mCameraHeight = root.child (byte_text ("camera_height")).value (0.2);
  ret.mGroundHeight = root.child (byte_text ("ground_height")).value (0.0);
  ret.mVoxelWidth = root.child (byte_text ("voxel_width")).value (1.0);
  ret.mDistanceLimit = root.child (byte_text ("distance_limit")).value (10.0);
  check_option (ret);
  return ret;
}

EASY_MATRICES compute_axis_matrices () {
  EASY_MATRICES ret;
  ret[0] = Kovo::Matrix<double> (VECTOR (1, 0, 0, 0), VECTOR (0, 0, 1, 0), VECTOR (0, 1, 0, 0), VECTOR (0, 0, 0, 1));
  ret[1] = ret[0].inverse ();
  return ret;
}

EASY_POLYGONS compute_read_polygons (const Kovo::JsonParser &root, const EASY_MATRICES &matrices) {
  const Kovo::Array<Kovo::JsonParser, ARGC<-2>> items = root.child (byte_text ("polygon")).child_array ();
  EASY_POLYGONS ret (items.size ());
  for (LENGTH i = 0; i < items.size (); i++) {
    const Kovo::Array<Kovo::JsonParser, ARGC<-2>> vertices = items[i].child (byte_text ("triangle")).child_array ();
    ret[i] = EASY_POLYGON (vertices.size ());
    for (LENGTH k = 0; k < vertices.size (); k++) {
      const Kovo::JsonParser position = vertices[k].child (byte_text ("position"));
      const VECTOR point (position.child (byte_text ("x")).value (0.0), position.child (byte_text ("y")).value (0.0),
                          position.child (byte_text ("z")).value (0.0), 1);
      ret[i][k] = matrices[1] * point;
    }
  }
  return ret;
}

EASY_TRIANGLES compute_triangulate (const EASY_POLYGONS &polygons) {
  EASY_TRIANGLES ret;
  for (LENGTH k = 0; k < polygons.size (); k++)
    triangulate_polygon (polygons[k], k, ret);
  return ret;
}

EASY_CELLS compute_rasterize (const EASY_TRIANGLES &triangles, const NDS_mEasyPointCloudOption &option) {
  const double r = Kovo::MathProc::inverse (option.mVoxelWidth);
  for (const EASY_TRIANGLE &i : triangles) {
    const Kovo::Array<VECTOR, ARGC<3>> corner = cell_corners (i, r);
    for (LENGTH k = 0; k < 3; k++) {
      // named for the failure text
      const bool corner_is_on_the_grid = corner[k][0] >= -CORNER_CELL_LIMIT && corner[k][0] <= CORNER_CELL_LIMIT &&
                                         corner[k][1] >= -CORNER_CELL_LIMIT && corner[k][1] <= CORNER_CELL_LIMIT;
      dynamic_assert (corner_is_on_the_grid);
    }
  }
  check_cell_memory (triangles, r);
  EASY_CELLS ret;
  for (const EASY_TRIANGLE &i : triangles)
    rasterize_triangle (cell_corners (i, r), ret);
  return ret;
}

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
