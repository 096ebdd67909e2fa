#pragma once
// The walkable floor of the EasyFreeSpace process: the four numbers of
// "extras/option.json", the axis matrices between the files' frame and the
// grid's frame, the floor polygons the user drew, their triangulation by ear
// clipping and the grid cells the triangles cover.
//
// Every point here is in the grid's frame (x, y on the floor, z up, w = 1).
// A polygon is listed as drawn and not closed; a triangle is (a, b, c) in the
// order the ear clipping cuts it off; a cell (i, j) is the square
// [i, i + 1) x [j, j + 1) in units of the voxel width, and a cell that two
// triangles cover is listed twice.

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/core/tags.h"
#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/easy_free_space/easy_free_space_records.h"

namespace Pavix {
namespace EasyFreeSpaceProcess {
namespace Private {

using EASY_POLYGON = Kovo::Array<Kovo::Vector<double>, ARGC<-2>>;
using EASY_POLYGONS = Kovo::Array<EASY_POLYGON, ARGC<-2>>;
using EASY_TRIANGLE = Kovo::Array<Kovo::Vector<double>, ARGC<3>>;
using EASY_TRIANGLES = Kovo::ArrayList<EASY_TRIANGLE>;
using EASY_CELL = Kovo::Array<__int64, ARGC<2>>;
using EASY_CELLS = Kovo::ArrayList<EASY_CELL>;

// Corners further than this many cells from the origin are refused: beyond
// it a double no longer holds every cell edge, and rows of cells stop being
// countable in 64 bits.
inline constexpr double CORNER_CELL_LIMIT = 4503599627370496.0;

// The cells of one run stay below this count.
inline constexpr __int64 CELL_COUNT_LIMIT = 2147483647;

// What one listed cell takes: its slot in the list (with the slot's link and
// its entry in the position table), three times over, since a list that
// grows by doubling holds its old and its new slots while it moves.
inline constexpr LENGTH EASY_CELL_BYTES = 3 * LENGTH (sizeof (EASY_CELLS::NODE_PACK) + 2 * sizeof (LENGTH));

// The four numbers of the root object, each the member's number or its
// default (0.2, 0, 1.0, 10.0) when it is missing, null or no number. A camera
// height that is not finite, an infinite voxel width and a distance limit
// that is no number are refused; the ground height is taken as it is.
NDS_mEasyPointCloudOption compute_read_option (const Kovo::JsonParser &root);

// The refusals of compute_read_option on a record already read.
void check_option (const NDS_mEasyPointCloudOption &option);

// Element 0 maps (x, y, z, w) of the grid's frame to (x, z, y, w) of the
// files' frame; element 1 is its inverse as the matrix inverse computes it.
EASY_MATRICES compute_axis_matrices ();

// One polygon per element of "polygon", one point per element of its
// "triangle", each the (x, y, z) of the vertex's "position" (0 for a missing
// number) multiplied by element 1 of the matrices.
EASY_POLYGONS compute_read_polygons (const Kovo::JsonParser &root, const EASY_MATRICES &matrices);

// The ear clipping of every polygon in order, every triangle appended as it
// is cut off. A polygon is turned counter-clockwise first; the cursor stays
// on the corner of the ear just cut. A polygon of fewer than three points
// gives nothing; one where a whole turn of the ring finds no ear (a
// self-crossing outline) prints one WARN line and its remaining corners are
// dropped. A corner that is not finite is refused.
EASY_TRIANGLES compute_triangulate (const EASY_POLYGONS &polygons);

// The cells of every triangle in order, row by row from the lowest: a row
// takes the cells from the smaller to just below the larger of the two points
// where its centre line meets the triangle's edges, each rounded to the
// nearest cell edge, halves upwards. A voxel width within
// DBL_EPSILON of zero puts every corner at the origin, so no cell is
// covered; a width that is no number fails the absolute value's check. A
// corner beyond CORNER_CELL_LIMIT cells, or no number, is refused before any
// cell is made, and so is a count of cells that would reach CELL_COUNT_LIMIT
// or that the memory left cannot take with the grid they become.
EASY_CELLS compute_rasterize (const EASY_TRIANGLES &triangles, const NDS_mEasyPointCloudOption &option);

}  // namespace Private
}  // namespace EasyFreeSpaceProcess
}  // namespace Pavix
