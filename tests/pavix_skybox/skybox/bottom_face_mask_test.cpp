// The bottom face's disc: its boundary for the default radius and for one
// capped at a quarter of the side, and no disc at all for a radius of 0 or less.

#include "pavix_skybox/skybox/bottom_face_mask.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Kovo::LENGTH;
using namespace Pavix::SkyboxProcess::Private;

struct Bounds {
  LENGTH mCleared = 0;
  LENGTH mLow = 1 << 30;
  LENGTH mHigh = -1;
};

Bounds bounds_of (const BOTTOM_MASK &mask, const LENGTH &side) {
  Bounds ret;
  for (LENGTH y = 0; y < side; y++)
    for (LENGTH x = 0; x < side; x++)
      if (!mask.get (x, y)) {
        ret.mCleared++;
        ret.mLow = std::min ({ret.mLow, x, y});
        ret.mHigh = std::max ({ret.mHigh, x, y});
      }
  return ret;
}

TEST (BottomFaceMask, TheDiscAndItsBoundary) {
  const BOTTOM_MASK mask = compute_bottom_mask (2048, 400);
  const struct {
    LENGTH mX;
    LENGTH mY;
    bool mKept;
  } pixels[] = {{1024, 1024, false}, {624, 1024, true}, {1024, 624, true}, {625, 1024, false}, {1423, 1024, false},
                {1424, 1024, true}};
  for (const auto &pixel : pixels)
    EXPECT_EQ (bool (mask.get (pixel.mX, pixel.mY)), pixel.mKept) << pixel.mX << ", " << pixel.mY;
  const Bounds bounds = bounds_of (mask, 2048);
  EXPECT_EQ (bounds.mCleared, 502605);
  EXPECT_EQ (bounds.mLow, 625);
  EXPECT_EQ (bounds.mHigh, 1423);

  // A radius beyond a quarter of the side is held to it.
  const BOTTOM_MASK capped = compute_bottom_mask (2048, 1000);
  EXPECT_FALSE (capped.get (1024, 513));
  EXPECT_TRUE (capped.get (1024, 512));
}

// However far below 0: the radius is never doubled beyond 64 bits.
TEST (BottomFaceMask, NoDiscForARadiusOfZeroOrLess) {
  for (const LENGTH radius : {LENGTH (0), LENGTH (-7), -std::numeric_limits<LENGTH>::max ()}) {
    const BOTTOM_MASK mask = compute_bottom_mask (64, radius);
    EXPECT_EQ (bounds_of (mask, 64).mCleared, 0) << radius;
    Kovo::Image<unsigned char> repair;
    make_repair_mask (repair, mask);
    for (LENGTH y = 0; y < 64; y++)
      for (LENGTH x = 0; x < 64; x++)
        ASSERT_EQ (repair.get (x, y), 0);
  }
  Kovo::Image<unsigned char> repair;
  make_repair_mask (repair, compute_bottom_mask (64, 10));
  EXPECT_EQ (repair.get (32, 32), 255);
  EXPECT_EQ (repair.get (0, 0), 0);
}

}  // namespace
