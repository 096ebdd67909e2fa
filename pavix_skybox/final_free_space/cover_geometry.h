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
inline MemoryBudget cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom) {
  MemoryBudget ret;
  ret.add ({resolution[0], resolution[1], 12});
  for (LENGTH i = 0; i < zoom.length (); i++) {
    if (i < zoom.length () - 1 || !(zoom[i].mResolution == resolution))
      ret.add ({zoom[i].mResolution[0], zoom[i].mResolution[1], 4});
    ret.add ({zoom[i].mJCount, zoom[i].mKCount, COVER_TILE_BYTES});
  }
  return ret;
}

// Refuses a cover that the machine's memory cannot take, before any of its
// images is made.
inline void check_cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom) {
  const bool cover_fits_in_memory = cover_memory (resolution, zoom).fits ();
  dynamic_assert (cover_fits_in_memory);
}

// The largest cover side: T shifted left by P must stay within it.
inline constexpr __int64 COVER_SIDE_LIMIT = std::numeric_limits<__int64>::max ();

// The base-2 logarithm of x rounded up: e = ln (x) / ln (2) as a product,
// truncated, plus 1 when e is positive and above its integer part. For a
// finite positive x, |e| stays below 1100, so the truncation is exact and in
// range. The other inputs are given the values their logarithm tends to,
// without converting a non-finite double: x = 0 (e = -inf) gives the smallest
// 64-bit value, "below every level", and so does a negative x or a NaN, whose
// logarithm is not a number; x = +inf gives the largest 64-bit value.
inline __int64 ceil_log2 (const double &x) {
  const double e = Kovo::MathProc::log (x) * 1.4426950408889634;
  if (std::isnan (e) || e == -std::numeric_limits<double>::infinity ())
    return std::numeric_limits<__int64>::min ();
  if (e == std::numeric_limits<double>::infinity ())
    return std::numeric_limits<__int64>::max ();
  const __int64 ret = __int64 (e);
  if (e > 0 && double (ret) < e)
    return ret + 1;
  return ret;
}

// The settings the computed cover needs. A tile side, scale or level count
// below 1 has no meaning (T = 0 divides by zero), and a side T x 2^P that
// does not fit in 64 bits would overflow the shift.
inline void check_cover_setting (const NDS_mSetting &mSetting) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth >= 1);
  dynamic_assert (mSetting.mFreeSpaceCoverImageScale >= 1);
  dynamic_assert (mSetting.mFreeSpacePowerOfTwoTilesWidth >= 1);
  dynamic_assert (mSetting.mFreeSpacePowerOfTwoTilesWidth <= 62);
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth <= COVER_SIDE_LIMIT >> mSetting.mFreeSpacePowerOfTwoTilesWidth);
}

// The computed cover: square, wide enough for the farthest x or y of the box
// (z is ignored), T x 2^n with 1 <= n <= P. A box coordinate that is not a
// number fails the absolute value's check.
inline COVER_RESOLUTION compute_cover_resolution (const NDS_mSetting &mSetting, const BOUNDING_BOX &box) {
  check_cover_setting (mSetting);
  double m = Kovo::MathProc::abs (box[0][0]);
  m = Kovo::_MAX_ (m, Kovo::MathProc::abs (box[0][1]));
  m = Kovo::_MAX_ (m, Kovo::MathProc::abs (box[1][0]));
  m = Kovo::_MAX_ (m, Kovo::MathProc::abs (box[1][1]));
  const __int64 r1x = mSetting.mFreeSpaceCoverImageTilesWidth;
  const __int64 r2x = mSetting.mFreeSpacePowerOfTwoTilesWidth;
  const double x = (double (mSetting.mFreeSpaceCoverImageScale) * m) * Kovo::MathProc::inverse (double (r1x));
  // n = r (x) + 1, then held to [1, P]; r (x) >= P is tested first, so the
  // largest r (an infinite extent) does not overflow the addition.
  const __int64 r3x = ceil_log2 (x);
  const __int64 n = r3x >= r2x ? r2x : Kovo::_MAX_ (r3x + 1, __int64 (1));
  const __int64 r4x = r1x << n;
  COVER_RESOLUTION mFinalFreeSpaceCoverResolution_mShare = {r4x, r4x};
  dynamic_assert (mFinalFreeSpaceCoverResolution_mShare[0] % mSetting.mFreeSpaceCoverImageTilesWidth == 0);
  dynamic_assert (mFinalFreeSpaceCoverResolution_mShare[1] % mSetting.mFreeSpaceCoverImageTilesWidth == 0);
  return mFinalFreeSpaceCoverResolution_mShare;
}

// The size given in the extras document, taken as it is: "resolution" /
// "width" and "height", 0 where missing or not an integer.
inline COVER_RESOLUTION compute_cover_resolution (const Kovo::JsonParser &info) {
  const Kovo::JsonParser r1x = info.child (byte_text ("resolution"));
  const __int64 r2x = r1x.child (byte_text ("width")).value (__int64 (0));
  const __int64 r3x = r1x.child (byte_text ("height")).value (__int64 (0));
  return {r2x, r3x};
}

// [0] maps (u, v) to (W / S (u - 0.5), H / S (0.5 - v), 0, 1), [1] maps a
// world point back; both drop z.
inline COVER_MATRIX compute_cover_matrix (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageScale >= 1);
  const double k = Kovo::MathProc::inverse (double (mSetting.mFreeSpaceCoverImageScale));
  const double a = double (resolution[0]) * k;
  const double b = double (resolution[1]) * k;
  const Kovo::Matrix<double> r1x = Kovo::Matrix<double>::make_translation (-0.5, -0.5, 0.0);
  const Kovo::Matrix<double> r2x = Kovo::Matrix<double>::make_diag (a, -b, 1.0, 1.0);
  const Kovo::Matrix<double> r3x = Kovo::Matrix<double>::make_diag (1.0, 1.0, 0.0, 1.0);
  const Kovo::Matrix<double> r4x = r2x * r1x;
  COVER_MATRIX ret;
  ret[0] = r3x * r4x;
  ret[1] = r3x * r4x.inverse ();
  return ret;
}

// The smaller of side and twice the previous level's side; a doubling
// beyond 64 bits is beyond the side too.
inline __int64 double_within (const __int64 &previous, const __int64 &side) {
  __int64 ret = 0;
  if (__builtin_mul_overflow (previous, __int64 (2), &ret))
    return side;
  return Kovo::_MIN_ (side, ret);
}

// The levels of a W x H cover cut into T-pixel tiles: n = r (max (W, H) / T) + 1
// levels, level 0 one tile of T x T, each next level twice as wide and high
// but never beyond the cover, the last level the cover itself. A cover
// narrower than one tile (max (W, H) / T = 0, or a negative size) has a
// logarithm of minus infinity, so n is not positive and the table is empty.
inline COVER_ZOOM_RANK compute_cover_zoom_rank (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth >= 1);
  const __int64 r1x = mSetting.mFreeSpaceCoverImageTilesWidth;
  const __int64 w = resolution[0];
  const __int64 h = resolution[1];
  const __int64 q = Kovo::_MAX_ (w, h) / r1x;
  const __int64 r2x = ceil_log2 (double (q));
  // The largest r (q) belongs to q = +inf, which an integer q never is.
  const __int64 n = r2x < 0 ? 0 : r2x + 1;
  COVER_ZOOM_RANK ret (n);
  if (n < 1)
    return ret;
  ret[n - 1].mKCount = h / r1x;
  ret[n - 1].mJCount = w / r1x;
  ret[n - 1].mResolution = {w, h};
  if (n < 2)
    return ret;
  ret[0].mKCount = 1;
  ret[0].mJCount = 1;
  ret[0].mResolution = {r1x, r1x};
  for (LENGTH i = 1; i < n - 1; i++) {
    const __int64 r3x = double_within (ret[i - 1].mResolution[0], w);
    const __int64 r4x = double_within (ret[i - 1].mResolution[1], h);
    ret[i].mKCount = r4x / r1x;
    ret[i].mJCount = r3x / r1x;
    ret[i].mResolution = {r3x, r4x};
  }
  return ret;
}

// The levels given in the extras document: one per item of "zoom", in array
// order ("i_id" is not read), each field 0 where missing or not an integer.
inline COVER_ZOOM_RANK compute_cover_zoom_rank (const Kovo::JsonParser &info) {
  const Kovo::Array<Kovo::JsonParser, Kovo::ARGC<-2>> r1x = info.child (byte_text ("zoom")).child_array ();
  COVER_ZOOM_RANK ret (r1x.length ());
  for (LENGTH i = 0; i < r1x.length (); i++) {
    ret[i].mJCount = r1x[i].child (byte_text ("j_count")).value (__int64 (0));
    ret[i].mKCount = r1x[i].child (byte_text ("k_count")).value (__int64 (0));
    ret[i].mResolution = compute_cover_resolution (r1x[i]);
  }
  return ret;
}

// The cover size the run computes from the cloud's box: a size or a pyramid
// that the machine's memory cannot take is refused here, before the
// colouring or any level image is made.
inline COVER_RESOLUTION compute_checked_cover_resolution (const NDS_mSetting &mSetting, const BOUNDING_BOX &box) {
  const COVER_RESOLUTION ret = compute_cover_resolution (mSetting, box);
  check_cover_memory (ret, compute_cover_zoom_rank (mSetting, ret));
  return ret;
}

// The cover size the run takes from the extras document: one the machine's
// memory cannot take is refused before the cover image is read.
inline COVER_RESOLUTION compute_extras_cover_resolution (const Kovo::JsonParser &info) {
  const COVER_RESOLUTION ret = compute_cover_resolution (info);
  check_cover_memory (ret, COVER_ZOOM_RANK ());
  return ret;
}

// The levels the run takes from the extras document: levels that, with the
// document's cover, the machine's memory cannot take are refused before any
// level image is made.
inline COVER_ZOOM_RANK compute_extras_cover_zoom_rank (const Kovo::JsonParser &info) {
  const COVER_ZOOM_RANK ret = compute_cover_zoom_rank (info);
  check_cover_memory (compute_cover_resolution (info), ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
