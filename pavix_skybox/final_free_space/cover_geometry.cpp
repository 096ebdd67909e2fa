/*
 * Works out the size of the cover image, the matrices between image and world, and the zoom
 * levels, and refuses sizes that do not fit in memory. The values come by two routes: computed
 * from the settings and a bounding box, or read back from a JSON object. On both, the checked
 * functions at the end call the plain ones and then check_cover_memory before they return.
 * ceil_log2 sets both the image side and the number of levels, so the two follow the same powers
 * of two.
 */
#include "pavix_skybox/final_free_space/cover_geometry.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

// Adds up 12 bytes per pixel of the full image, 4 per pixel of each level's image and
// COVER_TILE_BYTES per tile. With an empty rank only the first term is left.
MemoryBudget cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom) {
  MemoryBudget ret;
  ret.add ({resolution[0], resolution[1], 12});
  for (LENGTH i = 0; i < zoom.length (); i++) {
    // A last level of the full resolution adds no image of its own. For levels of 256, 512 and
    // 1024 under a 1024 image, only the first two are counted here.
    if (i < zoom.length () - 1 || !(zoom[i].mResolution == resolution))
      ret.add ({zoom[i].mResolution[0], zoom[i].mResolution[1], 4});
    ret.add ({zoom[i].mJCount, zoom[i].mKCount, COVER_TILE_BYTES});
  }
  return ret;
}

void check_cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom) {
  const bool cover_fits_in_memory = cover_memory (resolution, zoom).fits ();
  dynamic_assert (cover_fits_in_memory);
}

// Rounds the base-2 logarithm up: 5 gives about 2.32 and so 3, while 0.3 gives about -1.74 and so
// -1.
__int64 ceil_log2 (const double &x) {
  const double exponent = Kovo::MathProc::log (x) * 1.4426950408889634;
  // These cases must leave before the cast below, since converting a NaN or an infinity to an
  // integer is undefined.
  if (std::isnan (exponent) || exponent == -std::numeric_limits<double>::infinity ())
    return std::numeric_limits<__int64>::min ();
  if (exponent == std::numeric_limits<double>::infinity ())
    return std::numeric_limits<__int64>::max ();
  const __int64 ret = __int64 (exponent);
  // The cast cuts towards zero, which already rounds a negative exponent up, so only a positive
  // one with a fraction needs the extra step.
  if (exponent > 0 && double (ret) < exponent)
    return ret + 1;
  return ret;
}

// The order matters: the power must be known to lie in 1 to 62 before the last line shifts by it.
// Shifting the limit down instead of the width up keeps that test itself from overflowing.
void check_cover_setting (const NDS_mSetting &mSetting) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth >= 1);
  dynamic_assert (mSetting.mFreeSpaceCoverImageScale >= 1);
  dynamic_assert (mSetting.mFreeSpacePowerOfTwoTilesWidth >= 1);
  dynamic_assert (mSetting.mFreeSpacePowerOfTwoTilesWidth <= 62);
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth <= COVER_SIDE_LIMIT >> mSetting.mFreeSpacePowerOfTwoTilesWidth);
}

// The image is a square around the origin, so only the largest absolute coordinate of the box
// counts, whichever side it lies on.
COVER_RESOLUTION compute_cover_resolution (const NDS_mSetting &mSetting, const BOUNDING_BOX &box) {
  check_cover_setting (mSetting);
  double extent = Kovo::MathProc::abs (box[0][0]);
  extent = Kovo::_MAX_ (extent, Kovo::MathProc::abs (box[0][1]));
  extent = Kovo::_MAX_ (extent, Kovo::MathProc::abs (box[1][0]));
  extent = Kovo::_MAX_ (extent, Kovo::MathProc::abs (box[1][1]));
  const __int64 tile_width = mSetting.mFreeSpaceCoverImageTilesWidth;
  const __int64 power_limit = mSetting.mFreeSpacePowerOfTwoTilesWidth;
  // Counts the tiles from the centre to the edge; the + 1 on the power below doubles them for the
  // full side. Scale 10, extent 60 and tile width 256 give 600 / 256 = 2.34 tiles, r = 2, power 3
  // and a side of 2048, given a power limit of at least 3.
  const double tiles =
      (double (mSetting.mFreeSpaceCoverImageScale) * extent) * Kovo::MathProc::inverse (double (tile_width));
  // power = r (tiles) + 1, then held to [1, P]; r (tiles) >= P is tested first, so the
  // largest r (an infinite extent) does not overflow the addition.
  const __int64 needed_power = ceil_log2 (tiles);
  const __int64 power = needed_power >= power_limit ? power_limit : Kovo::_MAX_ (needed_power + 1, __int64 (1));
  const __int64 side = tile_width << power;
  // named for the failure texts
  COVER_RESOLUTION mFinalFreeSpaceCoverResolution_mShare = {side, side};
  dynamic_assert (mFinalFreeSpaceCoverResolution_mShare[0] % mSetting.mFreeSpaceCoverImageTilesWidth == 0);
  dynamic_assert (mFinalFreeSpaceCoverResolution_mShare[1] % mSetting.mFreeSpaceCoverImageTilesWidth == 0);
  return mFinalFreeSpaceCoverResolution_mShare;
}

COVER_RESOLUTION compute_cover_resolution (const Kovo::JsonParser &info) {
  const Kovo::JsonParser resolution = info.child (byte_text ("resolution"));
  const __int64 width = resolution.child (byte_text ("width")).value (__int64 (0));
  const __int64 height = resolution.child (byte_text ("height")).value (__int64 (0));
  return {width, height};
}

// Element 0 takes image fractions from 0 to 1 to the world, element 1 takes the world back to
// fractions, and both set z to 0. Neither side may be 0, or the scaling has no inverse.
COVER_MATRIX compute_cover_matrix (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageScale >= 1);
  const double inverse_scale = Kovo::MathProc::inverse (double (mSetting.mFreeSpaceCoverImageScale));
  const double width = double (resolution[0]) * inverse_scale;
  const double height = double (resolution[1]) * inverse_scale;
  const Kovo::Matrix<double> centering = Kovo::Matrix<double>::make_translation (-0.5, -0.5, 0.0);
  const Kovo::Matrix<double> scaling = Kovo::Matrix<double>::make_diag (width, -height, 1.0, 1.0);
  const Kovo::Matrix<double> flattening = Kovo::Matrix<double>::make_diag (1.0, 1.0, 0.0, 1.0);
  // Centering acts first, then scaling. For a side of 2048 at scale 10, (0, 0) lands on (-102.4,
  // 102.4) and (1, 1) on (102.4, -102.4); the negative height makes the second fraction run
  // downwards.
  const Kovo::Matrix<double> cover_to_world = scaling * centering;
  COVER_MATRIX ret;
  ret[0] = flattening * cover_to_world;
  // The inverse is taken before flattening, because a matrix that zeroes z cannot be inverted.
  ret[1] = flattening * cover_to_world.inverse ();
  return ret;
}

__int64 double_within (const __int64 &previous, const __int64 &side) {
  __int64 ret = 0;
  if (__builtin_mul_overflow (previous, __int64 (2), &ret))
    return side;
  return Kovo::_MIN_ (side, ret);
}

// Levels run from a single tile up to the full image, doubling each time. A 1024 x 512 image with
// tiles of 256 has 4 tiles on its longer side, so r = 2 and three levels: 256 x 256, 512 x 512 and
// 1024 x 512.
COVER_ZOOM_RANK compute_cover_zoom_rank (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth >= 1);
  const __int64 tile_width = mSetting.mFreeSpaceCoverImageTilesWidth;
  const __int64 width = resolution[0];
  const __int64 height = resolution[1];
  const __int64 tiles = Kovo::_MAX_ (width, height) / tile_width;
  const __int64 power = ceil_log2 (double (tiles));
  // The largest r (tiles) belongs to tiles = +inf, which an integer count never is.
  const __int64 level_count = power < 0 ? 0 : power + 1;
  COVER_ZOOM_RANK ret (level_count);
  if (level_count < 1)
    return ret;
  // The last level is filled first, so a rank of one level holds the full resolution and returns
  // before level 0 is set.
  ret[level_count - 1].mKCount = height / tile_width;
  ret[level_count - 1].mJCount = width / tile_width;
  ret[level_count - 1].mResolution = {width, height};
  if (level_count < 2)
    return ret;
  ret[0].mKCount = 1;
  ret[0].mJCount = 1;
  ret[0].mResolution = {tile_width, tile_width};
  // Each level doubles the one before, so the loop has to run upwards; a side that reaches the
  // full size stays there.
  for (LENGTH i = 1; i < level_count - 1; i++) {
    const __int64 level_width = double_within (ret[i - 1].mResolution[0], width);
    const __int64 level_height = double_within (ret[i - 1].mResolution[1], height);
    ret[i].mKCount = level_height / tile_width;
    ret[i].mJCount = level_width / tile_width;
    ret[i].mResolution = {level_width, level_height};
  }
  return ret;
}

// Takes counts and sizes as listed, without comparing them with each other or with the tile width.
COVER_ZOOM_RANK compute_cover_zoom_rank (const Kovo::JsonParser &info) {
  const Kovo::Array<Kovo::JsonParser, Kovo::ARGC<-2>> levels = info.child (byte_text ("zoom")).child_array ();
  COVER_ZOOM_RANK ret (levels.length ());
  for (LENGTH i = 0; i < levels.length (); i++) {
    ret[i].mJCount = levels[i].child (byte_text ("j_count")).value (__int64 (0));
    ret[i].mKCount = levels[i].child (byte_text ("k_count")).value (__int64 (0));
    ret[i].mResolution = compute_cover_resolution (levels[i]);
  }
  return ret;
}

// The zoom rank is built only for the memory check and then dropped.
COVER_RESOLUTION compute_checked_cover_resolution (const NDS_mSetting &setting, const BOUNDING_BOX &box) {
  const COVER_RESOLUTION ret = compute_cover_resolution (setting, box);
  check_cover_memory (ret, compute_cover_zoom_rank (setting, ret));
  return ret;
}

// Passes an empty rank, so the levels' images and tiles are not part of this check.
COVER_RESOLUTION compute_extras_cover_resolution (const Kovo::JsonParser &info) {
  const COVER_RESOLUTION ret = compute_cover_resolution (info);
  check_cover_memory (ret, COVER_ZOOM_RANK ());
  return ret;
}

// Reads the full resolution from the same object, so the check covers the image together with its
// levels.
COVER_ZOOM_RANK compute_extras_cover_zoom_rank (const Kovo::JsonParser &info) {
  const COVER_ZOOM_RANK ret = compute_cover_zoom_rank (info);
  check_cover_memory (compute_cover_resolution (info), ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
