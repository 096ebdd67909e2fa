// The cover's geometry: resolution and levels, the zoom table, the corner matrices and the settings it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kovo/math/vector.h"
#include "kovo/serialization/json_parser.h"
#include "pavix_skybox/final_free_space/cover_geometry.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "tests/support/failure.h"

namespace {

using namespace Pavix::FinalFreeSpaceProcess::Private;

// Defaults shared by the tests below. The expected numbers rest on a tile width T of 256 and a
// scale of 33 pixels per world unit, both taken from default_setting (), so changing either
// default changes the expected sides, levels and matrix entries.
NDS_mSetting cover_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mThreadConcurrency = 4;
  return ret;
}

// The z range is a fixed filler, since the cover's size depends on x and y alone.
BOUNDING_BOX box (double x0, double x1, double y0, double y1) {
  BOUNDING_BOX ret;
  ret[0] = {x0, x1};
  ret[1] = {y0, y1};
  ret[2] = {-1.0, 1.0};
  return ret;
}

Kovo::JsonParser parse (const std::string &text) {
  return Kovo::JsonParser (Kovo::Buffer<unsigned char, Kovo::ARGC<-4>> (
      Kovo::ARGVP0, reinterpret_cast<const unsigned char (*)[]> (text.data ()), Kovo::LENGTH (text.size ())));
}

// Each level as "width x height / columns x rows".
std::string levels_of (const COVER_ZOOM_RANK &zoom) {
  std::string ret;
  for (const auto &i : zoom)
    ret += std::to_string (i.mResolution[0]) + "x" + std::to_string (i.mResolution[1]) + "/" +
           std::to_string (i.mJCount) + "x" + std::to_string (i.mKCount) + " ";
  return ret;
}

TEST (CoverGeometry, CeilLog2OfPowersOfTwoIsExact) {
  // Exactness matters because a logarithm that came out slightly above l would be rounded up to l
  // + 1 and double the cover's side.
  for (int l = 0; l <= 54; l++)
    EXPECT_EQ (ceil_log2 (std::ldexp (1.0, l)), l) << "2^" << l;
  EXPECT_EQ (ceil_log2 (3.0), 2);
  // 1.546875 is 12 * 33 / 256, the ratio for the first box of the resolution table below;
  // 0.966796875 is 7.5 * 33 / 256, the ratio for its second.
  EXPECT_EQ (ceil_log2 (1.546875), 1);
  // e below 0 is truncated towards zero and gets no +1.
  EXPECT_EQ (ceil_log2 (0.966796875), 0);
  EXPECT_EQ (ceil_log2 (0.25), -2);
}

TEST (CoverGeometry, CeilLog2OfNonFiniteLogarithms) {
  // Zero of either sign has a logarithm of minus infinity and a negative number has NaN; both must
  // end at the lowest integer, so that an empty extent gets the smallest cover instead of an
  // arbitrary one.
  constexpr __int64 LOWEST = std::numeric_limits<__int64>::min ();
  EXPECT_EQ (ceil_log2 (0.0), LOWEST);
  EXPECT_EQ (ceil_log2 (-0.0), LOWEST);
  EXPECT_EQ (ceil_log2 (-3.0), LOWEST);
  EXPECT_EQ (ceil_log2 (std::numeric_limits<double>::quiet_NaN ()), LOWEST);
  EXPECT_EQ (ceil_log2 (std::numeric_limits<double>::infinity ()), std::numeric_limits<__int64>::max ());
}

// One box with its expected cover. mPower is the cap P on the exponent, mSide is expected for both
// width and height, and a null mLevels skips the zoom table check.
struct ResolutionCase {
  const char *mName;
  BOUNDING_BOX mBox;
  __int64 mPower;
  __int64 mSide;
  const char *mLevels;
};

TEST (CoverGeometry, ComputedResolutionAndLevels) {
  // With m the largest absolute x or y, the side is T * 2^(e + 1), where e = ceil_log2 (m * 33 /
  // T), and the exponent is held between 1 and P. For m = 12, e is 1 and the side 256 * 4 = 1024;
  // for m = 1000, e is 8, so the exponent 9 is cut to 8 and the side is 65536. At the origin the
  // lower bound gives 512.
  const ResolutionCase CASES[] = {
      {"x [-3, 12], y [-5, 4]", box (-3, 12, -5, 4), 8, 1024, "256x256/1x1 512x512/2x2 1024x1024/4x4 "},
      {"m = 7.5, e below 0", box (-7.5, 1, 0, 0), 8, 512, "256x256/1x1 512x512/2x2 "},
      {"m = 8", box (0, 0, -8, 0), 8, 1024, "256x256/1x1 512x512/2x2 1024x1024/4x4 "},
      {"all points at the origin", box (0, 0, 0, 0), 8, 512, "256x256/1x1 512x512/2x2 "},
      {"m = 1000, capped at P", box (-1000, 0, 0, 0), 8, 65536,
       "256x256/1x1 512x512/2x2 1024x1024/4x4 2048x2048/8x8 4096x4096/16x16 8192x8192/32x32 "
       "16384x16384/64x64 32768x32768/128x128 65536x65536/256x256 "},
      {"P = 2 caps the side", box (-1000, 0, 0, 0), 2, 1024, "256x256/1x1 512x512/2x2 1024x1024/4x4 "},
      {"z is ignored", [] {
         BOUNDING_BOX r = box (0, 1, 0, 1);
         // If z counted, an extent of 1e9 would push the side to the cap of 65536 instead of 512.
         r[2] = {-1e9, 1e9};
         return r;
       }(),
       8, 512, "256x256/1x1 512x512/2x2 "},
      {"an infinite extent takes the cap", box (0, std::numeric_limits<double>::infinity (), 0, 0), 8, 65536, nullptr},
  };
  for (const auto &c : CASES) {
    NDS_mSetting s = cover_setting ();
    s.mFreeSpacePowerOfTwoTilesWidth = c.mPower;
    const COVER_RESOLUTION r = compute_cover_resolution (s, c.mBox);
    EXPECT_EQ (r[0], c.mSide) << c.mName;
    EXPECT_EQ (r[1], c.mSide) << c.mName;
    if (c.mLevels != nullptr) {
      EXPECT_EQ (levels_of (compute_cover_zoom_rank (s, r)), c.mLevels) << c.mName;
    }
  }
}

TEST (CoverGeometry, NanBoxCoordinateFails) {
  const double nan = std::numeric_limits<double>::quiet_NaN ();
  // Puts the NaN in x0, x1, y0 and y1 in turn. Comparisons with NaN are false, so a maximum can
  // lose it or keep it depending on its position, and each position has to fail.
  for (int i = 0; i < 4; i++) {
    BOUNDING_BOX b = box (-1, 1, -1, 1);
    b[i / 2][i % 2] = nan;
    EXPECT_FAILS ("ret >= _ARG1 (0)", compute_cover_resolution (cover_setting (), b));
  }
}

TEST (CoverGeometry, SettingsOutsideTheSoundRangeAreRefused) {
  struct Case {
    __int64 mScale, mTiles, mPower;
    const char *mCondition;
  };
  // Each row breaks one condition while meeting those listed before it. The last row has an
  // allowed power, but 256 * 2^62 is 2^70, beyond a signed 64-bit side; the row with power 63 uses
  // T = 1, where the shift alone would reach the sign bit.
  const Case CASES[] = {
      {33, 0, 8, "mSetting.mFreeSpaceCoverImageTilesWidth >= 1"},
      {33, -256, 8, "mSetting.mFreeSpaceCoverImageTilesWidth >= 1"},
      {0, 256, 8, "mSetting.mFreeSpaceCoverImageScale >= 1"},
      {33, 256, 0, "mSetting.mFreeSpacePowerOfTwoTilesWidth >= 1"},
      {33, 1, 63, "mSetting.mFreeSpacePowerOfTwoTilesWidth <= 62"},
      {33, 256, 62, "mSetting.mFreeSpaceCoverImageTilesWidth <= COVER_SIDE_LIMIT >> mSetting.mFreeSpacePowerOfTwoTilesWidth"},
  };
  for (const auto &c : CASES) {
    NDS_mSetting s = cover_setting ();
    s.mFreeSpaceCoverImageScale = c.mScale;
    s.mFreeSpaceCoverImageTilesWidth = c.mTiles;
    s.mFreeSpacePowerOfTwoTilesWidth = c.mPower;
    EXPECT_FAILS (c.mCondition, compute_cover_resolution (s, box (-1, 1, -1, 1)));
  }
  // The largest side that fits: T = 1 and P = 62 gives 2^62 for a huge extent.
  NDS_mSetting s = cover_setting ();
  s.mFreeSpaceCoverImageTilesWidth = 1;
  s.mFreeSpacePowerOfTwoTilesWidth = 62;
  EXPECT_EQ (compute_cover_resolution (s, box (-1e300, 0, 0, 0))[0], __int64 (1) << 62);
  // The zoom table and the matrices check the settings they divide by themselves, because they can
  // be called with a resolution that did not come from compute_cover_resolution.
  s = cover_setting ();
  s.mFreeSpaceCoverImageTilesWidth = 0;
  EXPECT_FAILS ("mSetting.mFreeSpaceCoverImageTilesWidth >= 1", compute_cover_zoom_rank (s, COVER_RESOLUTION {512, 512}));
  s = cover_setting ();
  s.mFreeSpaceCoverImageScale = 0;
  EXPECT_FAILS ("mSetting.mFreeSpaceCoverImageScale >= 1", compute_cover_matrix (s, COVER_RESOLUTION {512, 512}));
}

TEST (CoverGeometry, ZoomTableOfOtherSizes) {
  const NDS_mSetting s = cover_setting ();
  // One tile: a single level, the cover itself.
  EXPECT_EQ (levels_of (compute_cover_zoom_rank (s, COVER_RESOLUTION {256, 256})), "256x256/1x1 ");
  // Not square: the levels grow to the cover's width and height separately.
  EXPECT_EQ (levels_of (compute_cover_zoom_rank (s, COVER_RESOLUTION {1024, 512})),
             "256x256/1x1 512x512/2x2 1024x512/4x2 ");
  // Narrower than a tile, or no size at all: the logarithm of 0 leaves no level.
  EXPECT_EQ (compute_cover_zoom_rank (s, COVER_RESOLUTION {255, 100}).length (), 0);
  EXPECT_EQ (compute_cover_zoom_rank (s, COVER_RESOLUTION {0, 0}).length (), 0);
  // Two negative sizes divide to a negative tile count, whose logarithm is NaN, so this too ends
  // without levels.
  EXPECT_EQ (compute_cover_zoom_rank (s, COVER_RESOLUTION {-512, -512}).length (), 0);
}

TEST (CoverGeometry, MatricesMapTheCornersAndTheCentre) {
  // m[0] takes cover coordinates in 0..1 to world, m[1] takes world back. The cover spans 1024 /
  // 33 = 31.03 world units centred on the origin, hence corners at 15.515 either side. The z
  // inputs 7, -7 and 5 must all come out as 0.
  const COVER_MATRIX m = compute_cover_matrix (cover_setting (), COVER_RESOLUTION {1024, 1024});
  const Kovo::Vector<double> p0 = m[0] * Kovo::Vector<double> (0, 1, 7, 1);
  const Kovo::Vector<double> p1 = m[0] * Kovo::Vector<double> (1, 0, -7, 1);
  EXPECT_EQ (p0[0], -15.515151515151516);
  EXPECT_EQ (p0[1], -15.515151515151516);
  EXPECT_EQ (p1[0], 15.515151515151516);
  EXPECT_EQ (p1[1], 15.515151515151516);
  EXPECT_EQ (p0[2], 0.0);
  EXPECT_EQ (p0[3], 1.0);
  const Kovo::Vector<double> c = m[1] * Kovo::Vector<double> (0, 0, 5, 1);
  EXPECT_EQ (c[0], 0.5);
  EXPECT_EQ (c[1], 0.5);
  EXPECT_EQ (c[2], 0.0);
  EXPECT_EQ (c[3], 1.0);
  // World x to the right, world y upwards: the corner images go back.
  const Kovo::Vector<double> q = m[1] * p0;
  EXPECT_NEAR (q[0], 0.0, 1e-15);
  EXPECT_NEAR (q[1], 1.0, 1e-15);
  // The rows of [0] as built: (a, 0, 0, -a / 2), (0, -b, 0, b / 2), (0, 0, 0, 0), (0, 0, 0, 1).
  const COVER_MATRIX n = compute_cover_matrix (cover_setting (), COVER_RESOLUTION {768, 512});
  // Multiplies by the reciprocal instead of dividing by 33, since the two can round differently
  // and the entries of n[0] are compared exactly.
  const double a = 768.0 * (1.0 / 33.0);
  const double b = 512.0 * (1.0 / 33.0);
  EXPECT_EQ (n[0].get (0, 0), a);
  EXPECT_EQ (n[0].get (0, 3), -0.5 * a);
  EXPECT_EQ (n[0].get (1, 1), -b);
  EXPECT_EQ (n[0].get (1, 3), 0.5 * b);
  EXPECT_EQ (n[0].get (2, 2), 0.0);
  EXPECT_NEAR (n[1].get (0, 0), 1.0 / a, 1e-15);
  EXPECT_NEAR (n[1].get (1, 1), -1.0 / b, 1e-15);
  EXPECT_NEAR (n[1].get (0, 3), 0.5, 1e-15);
  EXPECT_NEAR (n[1].get (1, 3), 0.5, 1e-15);
  EXPECT_EQ (n[1].get (2, 2), 0.0);
  // A cover of no width or height (read from extras) has no world-to-cover matrix.
  EXPECT_FAILS ("r1x != REAL (0)", compute_cover_matrix (cover_setting (), COVER_RESOLUTION {0, 512}));
}

TEST (CoverGeometry, ExtrasAreTakenAsRead) {
  // The cover width of 768 disagrees with the zoom level's 1024 on purpose: the two are read
  // independently and nothing reconciles them.
  const Kovo::JsonParser r = parse (
      R"({"resolution": {"width": 768, "height": 512},)"
      R"( "zoom": [{"i_id": 5, "j_count": "4", "k_count": 2, "resolution": {"width": 1024, "height": 512}},)"
      R"( {"j_count": "x", "resolution": {"width": -3}}, null]})");
  const COVER_RESOLUTION s = compute_cover_resolution (r);
  EXPECT_EQ (s[0], 768);
  EXPECT_EQ (s[1], 512);
  const COVER_ZOOM_RANK z = compute_cover_zoom_rank (r);
  // A number in a string is converted, so "4" gives 4 columns, while "x", absent keys and a null
  // entry give 0. A negative width is kept, and the null entry still counts as a level.
  EXPECT_EQ (levels_of (z), "1024x512/4x2 -3x0/0x0 0x0/0x0 ");
  const COVER_RESOLUTION e = compute_cover_resolution (parse ("{}"));
  EXPECT_EQ (e[0], 0);
  EXPECT_EQ (e[1], 0);
  // A missing zoom key, a null one and a root that is not an object each give an empty table
  // instead of a failure.
  EXPECT_EQ (compute_cover_zoom_rank (parse (R"({"resolution": {"width": 1, "height": 1}})")).length (), 0);
  EXPECT_EQ (compute_cover_zoom_rank (parse (R"({"zoom": null})")).length (), 0);
  EXPECT_EQ (compute_cover_zoom_rank (parse ("[1, 2]")).length (), 0);
}

}  // namespace
