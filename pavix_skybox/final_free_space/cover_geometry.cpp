#include "pavix_skybox/final_free_space/cover_geometry.h"

namespace Pavix {
namespace FinalFreeSpaceProcess {
namespace Private {

MemoryBudget cover_memory (const COVER_RESOLUTION &resolution, const COVER_ZOOM_RANK &zoom) {
  MemoryBudget ret;
  ret.add ({resolution[0], resolution[1], 12});
  for (LENGTH i = 0; i < zoom.length (); i++) {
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

__int64 ceil_log2 (const double &x) {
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

void check_cover_setting (const NDS_mSetting &mSetting) {
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth >= 1);
  dynamic_assert (mSetting.mFreeSpaceCoverImageScale >= 1);
  dynamic_assert (mSetting.mFreeSpacePowerOfTwoTilesWidth >= 1);
  dynamic_assert (mSetting.mFreeSpacePowerOfTwoTilesWidth <= 62);
  dynamic_assert (mSetting.mFreeSpaceCoverImageTilesWidth <= COVER_SIDE_LIMIT >> mSetting.mFreeSpacePowerOfTwoTilesWidth);
}

COVER_RESOLUTION compute_cover_resolution (const NDS_mSetting &mSetting, const BOUNDING_BOX &box) {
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

COVER_RESOLUTION compute_cover_resolution (const Kovo::JsonParser &info) {
  const Kovo::JsonParser r1x = info.child (byte_text ("resolution"));
  const __int64 r2x = r1x.child (byte_text ("width")).value (__int64 (0));
  const __int64 r3x = r1x.child (byte_text ("height")).value (__int64 (0));
  return {r2x, r3x};
}

COVER_MATRIX compute_cover_matrix (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution) {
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

__int64 double_within (const __int64 &previous, const __int64 &side) {
  __int64 ret = 0;
  if (__builtin_mul_overflow (previous, __int64 (2), &ret))
    return side;
  return Kovo::_MIN_ (side, ret);
}

COVER_ZOOM_RANK compute_cover_zoom_rank (const NDS_mSetting &mSetting, const COVER_RESOLUTION &resolution) {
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

COVER_ZOOM_RANK compute_cover_zoom_rank (const Kovo::JsonParser &info) {
  const Kovo::Array<Kovo::JsonParser, Kovo::ARGC<-2>> r1x = info.child (byte_text ("zoom")).child_array ();
  COVER_ZOOM_RANK ret (r1x.length ());
  for (LENGTH i = 0; i < r1x.length (); i++) {
    ret[i].mJCount = r1x[i].child (byte_text ("j_count")).value (__int64 (0));
    ret[i].mKCount = r1x[i].child (byte_text ("k_count")).value (__int64 (0));
    ret[i].mResolution = compute_cover_resolution (r1x[i]);
  }
  return ret;
}

COVER_RESOLUTION compute_checked_cover_resolution (const NDS_mSetting &mSetting, const BOUNDING_BOX &box) {
  const COVER_RESOLUTION ret = compute_cover_resolution (mSetting, box);
  check_cover_memory (ret, compute_cover_zoom_rank (mSetting, ret));
  return ret;
}

COVER_RESOLUTION compute_extras_cover_resolution (const Kovo::JsonParser &info) {
  const COVER_RESOLUTION ret = compute_cover_resolution (info);
  check_cover_memory (ret, COVER_ZOOM_RANK ());
  return ret;
}

COVER_ZOOM_RANK compute_extras_cover_zoom_rank (const Kovo::JsonParser &info) {
  const COVER_ZOOM_RANK ret = compute_cover_zoom_rank (info);
  check_cover_memory (compute_cover_resolution (info), ret);
  return ret;
}

}  // namespace Private
}  // namespace FinalFreeSpaceProcess
}  // namespace Pavix
