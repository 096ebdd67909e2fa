#pragma once
// The cover's geometry: its size in pixels, the matrices between normalised
// cover coordinates and world coordinates, and the zoom levels of its tile
// pyramid, computed from the settings or read from "extras/info.json".
//
// The cover is square in the computed case, centred on the world origin, at
// mFreeSpaceCoverImageScale pixels per world unit; its side is the tile side
// times a power of two. Level 0 of the pyramid is one tile, each further level
// doubles the side, the last level is the cover itself.

#include <cmath>
#include <limits>

#include "kovo/array/array.h"
#include "kovo/array/array_list.h"
#include "kovo/array/set.h"
#include "kovo/array/string.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/image/bitmap.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/matrix.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_common/memory_budget.h"
#include "pavix_skybox/byte_text.h"
#include "pavix_skybox/final_free_space/final_free_space_records.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// Four bytes a pixel: blue, green, red, alpha.
using COVER_IMAGE = Kovo::Bitmap<Kovo::Array<unsigned char, Kovo::ARGC<4>>>;
// [0] the width, [1] the height, in pixels.
using COVER_RESOLUTION = Kovo::Array<__int64, Kovo::ARGC<2>>;
// [0] cover to world, [1] world to cover.
using COVER_MATRIX = Kovo::Array<Kovo::Matrix<double>, Kovo::ARGC<2>>;
// Level 0 (one tile) first, the cover itself last.
using COVER_ZOOM_RANK = Kovo::Array<NDS_mFinalFreeSpaceCoverZoomRank, Kovo::ARGC<-2>>;

// What one tile of the pyramid's list takes: its slot in the list, its entry
// in the position table and its node in the index by (level, row, column).
inline constexpr LENGTH COVER_TILE_BYTES =
    LENGTH (sizeof (Kovo::ArrayList<NDS_mFinalFreeSpaceCoverZoomQuadraTree>::NODE_PACK) + sizeof (LENGTH) +
            sizeof (Kovo::Set<Kovo::Array<__int64, ARGC<3>>>::NODE_PACK));

// The bytes a W x H cover and its zoom table take at their peak. A cover
// pixel costs 12: its bitmap (4) and, while it is coloured, its claim word
// (8), or, while it is written, the whole image (4) and the encoded file (up
// to 4). A level pixel costs 4, except for the last level when it is of the
// cover's own size: the whole image is made in its place. A tile costs its
// list slots.
MemoryBudget cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom);

// Refuses a cover that the machine's memory cannot take, before any of its
// images is made.
void check_cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom);

// The largest cover side: T shifted left by P must stay within it.
inline constexpr __int64 COVER_SIDE_LIMIT = std::numeric_limits<__int64>::max ();

// The base-2 logarithm of x rounded up: e = ln (x) / ln (2) as a product,
// truncated, plus 1 when e is positive and above its integer part. For a
// finite positive x, |e| stays below 1100, so the truncation is exact and in
// range. The other inputs are given the values their logarithm tends to,
// without converting a non-finite double: x = 0 (e = -inf) gives the smallest
// 64-bit value, "below every level", and so does a negative x or a NaN, whose
// logarithm is not a number; x = +inf gives the largest 64-bit value.
__int64 ceil_log2 (const double &x);

// The settings the computed cover needs. A tile side, scale or level count
// below 1 has no meaning (T = 0 divides by zero), and a side T x 2^P that
// does not fit in 64 bits would overflow the shift.
void check_cover_setting (const NDS_mSetting &mSetting);

// The computed cover: square, wide enough for the farthest x or y of the box
// (z is ignored), T x 2^n with 1 <= n <= P. A box coordinate that is not a
// number fails the absolute value's check.
COVER_RESOLUTION compute_cover_resolution (const NDS_mSetting &mSetting, const BOUNDING_BOX &box);

// The size given in the extras document, taken as it is: "resolution" /
// "width" and "height", 0 where missing or not an integer.
COVER_RESOLUTION compute_cover_resolution (const Kovo::JsonParser &info);

// [0] maps (u, v) to (W / S (u - 0.5), H / S (0.5 - v), 0, 1), [1] maps a
// world point back; both drop z.
COVER_MATRIX compute_cover_matrix (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution);

// The smaller of side and twice the previous level's side; a doubling
// beyond 64 bits is beyond the side too.
__int64 double_within (const __int64 &previous, const __int64 &side);

// The levels of a W x H cover cut into T-pixel tiles: n = r (max (W, H) / T) + 1
// levels, level 0 one tile of T x T, each next level twice as wide and high
// but never beyond the cover, the last level the cover itself. A cover
// narrower than one tile (max (W, H) / T = 0, or a negative size) has a
// logarithm of minus infinity, so n is not positive and the table is empty.
COVER_ZOOM_RANK compute_cover_zoom_rank (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution);

// The levels given in the extras document: one per item of "zoom", in array
// order ("i_id" is not read), each field 0 where missing or not an integer.
COVER_ZOOM_RANK compute_cover_zoom_rank (const Kovo::JsonParser &info);

// The cover size the run computes from the cloud's box: a size or a pyramid
// that the machine's memory cannot take is refused here, before the
// colouring or any level image is made.
COVER_RESOLUTION compute_checked_cover_resolution (const NDS_mSetting &setting, const BOUNDING_BOX &box);

// The cover size the run takes from the extras document: one the machine's
// memory cannot take is refused before the cover image is read.
COVER_RESOLUTION compute_extras_cover_resolution (const Kovo::JsonParser &info);

// The levels the run takes from the extras document: levels that, with the
// document's cover, the machine's memory cannot take are refused before any
// level image is made.
COVER_ZOOM_RANK compute_extras_cover_zoom_rank (const Kovo::JsonParser &info);

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
