// The free-space grid from panorama poses and a point cloud: the cells around
// the cameras, the floor, the edge indicators, the links and the walking
// distances, on small scenes whose every number is worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pavix_common/kd_tree_flann.h"
#include "pavix_skybox/final_free_space/final_free_space_grid.h"
#include "pavix_skybox/final_free_space/final_free_space_setting.h"
#include "tests/support/failure.h"
#include "tests/support/files.h"

namespace {

using Kovo::ARGC;
using Kovo::LENGTH;
using namespace Pavix::FinalFreeSpaceProcess::Private;

constexpr double INFINITE = std::numeric_limits<double>::infinity ();

NDS_mSetting test_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mThreadConcurrency = 1;
  return ret;
}

// A distance limit of 0 makes each camera own the one cell it stands in.
NDS_mSetting single_cell_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mPointCloudFreeSpaceDistanceLimit = 0.0;
  return ret;
}

struct Camera {
  double mX, mY, mZ, mPuckZ;
};

struct Point {
  float mX, mY, mZ, mNX, mNY, mNZ;
};

// A scene: cameras, points, and the grid computed over them. A cloud always
// holds one point far away, as a k-d tree needs one.
struct Scene {
  Kovo::Array<NDS_mPanorama, ARGC<-2>> mPanorama;
  Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> mCloud;
  FINAL_FREE_SPACE mGrid;

  Scene (const NDS_mSetting &setting, const std::vector<Camera> &cameras, std::vector<Point> points)
      : mPanorama (LENGTH (cameras.size ())) {
    points.push_back ({1000, 1000, 1000, 0, 0, 1});
    for (std::size_t i = 0; i < cameras.size (); i++) {
      mPanorama[LENGTH (i)].mCamera = Kovo::Vector<double> (cameras[i].mX, cameras[i].mY, cameras[i].mZ, 1);
      mPanorama[LENGTH (i)].mPuck = Kovo::Vector<double> (cameras[i].mX, cameras[i].mY, cameras[i].mPuckZ, 1);
    }
    mCloud = Kovo::Array<NDS_mFinalPointCloud, ARGC<-2>> (LENGTH (points.size ()));
    for (std::size_t i = 0; i < points.size (); i++) {
      const Point &p = points[i];
      mCloud[LENGTH (i)] = {0, {p.mX, p.mY, p.mZ}, {p.mNX, p.mNY, p.mNZ}};
    }
    const Pavix::KD_Tree tree (mCloud.length (), [this] (const LENGTH &i) {
      const auto &xyz = mCloud[i].mPosition;
      return Kovo::Vector<double> (xyz[0], xyz[1], xyz[2], 1);
    });
    mGrid = compute_final_free_space (setting, mPanorama, mCloud, tree);
  }

  bool has (const __int64 &ix, const __int64 &iy) const { return position (ix, iy) != Kovo::VAR_NONE; }

  LENGTH position (const __int64 &ix, const __int64 &iy) const { return mGrid.mFinalFreeSpaceIndex.map (CELL_KEY {ix, iy}); }

  const NDS_mFinalFreeSpace &cell (const __int64 &ix, const __int64 &iy) const {
    const LENGTH index = position (ix, iy);
    EXPECT_NE (index, Kovo::VAR_NONE) << "no cell (" << ix << ", " << iy << ")";
    return mGrid.mFinalFreeSpace.get (index);
  }

  // The keys of a link set, in set order.
  std::vector<std::pair<__int64, __int64>> keys_of (const Kovo::Set<__int64, ARGC<4>> &links) const {
    std::vector<std::pair<__int64, __int64>> ret;
    for (const __int64 &q : links)
      for (const __int64 &slot : mGrid.mFinalFreeSpaceIndex.range ())
        if (mGrid.mFinalFreeSpaceIndex.node (slot).mMap == q)
          ret.emplace_back (mGrid.mFinalFreeSpaceIndex.node (slot).mItem[0], mGrid.mFinalFreeSpaceIndex.node (slot).mItem[1]);
    return ret;
  }
};

using Keys = std::vector<std::pair<__int64, __int64>>;

TEST (FinalFreeSpaceGrid, DefaultsCoverFiftySevenCellsEachWay) {
  // 20.0 / 0.36 / 2 = 27.78: R = 28 and N = 57.
  const Scene s (test_setting (), {{0, 0, 1.5, 0}}, {});
  EXPECT_EQ (s.mGrid.mFinalFreeSpace.length (), 57 * 57);
  EXPECT_EQ (s.mGrid.mFinalFreeSpaceIndex.length (), 57 * 57);
  EXPECT_TRUE (s.has (-28, -28));
  EXPECT_TRUE (s.has (28, 28));
  EXPECT_FALSE (s.has (29, 0));
  EXPECT_FALSE (s.has (0, -29));
  // Row by row from the lowest iy, positions in creation order.
  EXPECT_EQ (s.position (-28, -28), 0);
  EXPECT_EQ (s.position (-27, -28), 1);
  EXPECT_EQ (s.position (-28, -27), 57);
  const NDS_mFinalFreeSpace &c = s.cell (3, -2);
  EXPECT_EQ (c.mCenter[0], 3 * 0.36);
  EXPECT_EQ (c.mCenter[1], -2 * 0.36);
  // The centre's z is the camera's row on the same grid: nint (1.5 / 0.36) = 4.
  EXPECT_EQ (c.mCenter[2], 4 * 0.36);
  EXPECT_EQ (c.mCenter[3], 1.0);
  const double dx = 3 * 0.36;
  const double dy = -2 * 0.36;
  const double dz = 4 * 0.36 - 1.5;
  EXPECT_EQ (c.mCameraDistance, std::sqrt (dx * dx + dy * dy + dz * dz));
}

TEST (FinalFreeSpaceGrid, CameraColumnRoundsHalfUp) {
  // 0.54 / 0.36 = 1.5 rounds up to column 2, -1.5 up to column -1.
  struct Case {
    double mX;
    __int64 mColumn;
  };
  for (const Case &c : {Case {0.54, 2}, Case {-0.54, -1}, Case {0.53, 1}, Case {-0.55, -2}}) {
    const Scene s (single_cell_setting (), {{c.mX, 0, 0, 0}}, {});
    ASSERT_EQ (s.mGrid.mFinalFreeSpace.length (), 1) << c.mX;
    EXPECT_TRUE (s.has (c.mColumn, 0)) << c.mX;
    EXPECT_EQ (s.mGrid.mFinalFreeSpace.get (0).mCenter[0], double (c.mColumn) * 0.36) << c.mX;
  }
}

TEST (FinalFreeSpaceGrid, CellBelongsToNearestCameraEarlierOnTies) {
  // R = 2 (1.2 / 0.36 / 2 = 1.67); the cameras stand in columns -1 and 1.
  NDS_mSetting setting = test_setting ();
  setting.mPointCloudFreeSpaceDistanceLimit = 1.2;
  const Scene s (setting, {{-0.36, 0, 0, 0}, {0.36, 0, 0, 1}}, {});
  EXPECT_EQ (s.mGrid.mFinalFreeSpace.length (), 7 * 5);
  // Column 0 is 0.36 from both: the first panorama keeps it.
  EXPECT_EQ (s.cell (0, 0).mHeightRange[0], 0 - 0.51);
  EXPECT_EQ (s.cell (0, 0).mCameraDistance, 0.36);
  // Column 1 was made for the first camera and taken over by the nearer second.
  EXPECT_EQ (s.cell (1, 0).mHeightRange[0], 1 - 0.51);
  EXPECT_EQ (s.cell (1, 0).mHeightRange[1], 0.0);
  EXPECT_EQ (s.cell (1, 0).mCameraDistance, 0.0);
  EXPECT_EQ (s.position (1, 0), 2 * 5 + 4);
  EXPECT_EQ (s.cell (-3, 0).mHeightRange[0], -0.51);
  EXPECT_EQ (s.cell (3, 0).mHeightRange[0], 1 - 0.51);
}

TEST (FinalFreeSpaceGrid, FloorIsHighestPointNearCentreBelowCamera) {
  // Camera at height 1.5 with its puck at 0: the floor may lie in [-0.51, 1.5).
  struct Case {
    std::string mName;
    std::vector<Point> mPoints;
    double mHeight;
  };
  const std::vector<Case> cases = {
      {"near the centre", {{0.01f, 0.02f, 0.2f, 0, 0, 1}, {0.0f, 0.0f, 0.1f, 0, 0, 1}}, double (0.2f)},
      {"above the camera", {{0.01f, 0.0f, 1.6f, 0, 0, 1}}, -INFINITE},
      {"at the camera height", {{0.01f, 0.0f, 1.5f, 0, 0, 1}}, -INFINITE},
      {"below the low bound", {{0.01f, 0.0f, -0.6f, 0, 0, 1}}, -INFINITE},
      {"highest below the low bound", {{0.01f, 0.0f, -0.6f, 0, 0, 1}, {0.0f, 0.01f, -0.7f, 0, 0, 1}}, -INFINITE},
      {"outside the puck radius", {{0.07f, 0.0f, 0.2f, 0, 0, 1}}, -INFINITE},
      {"above the camera beside a floor", {{0.0f, 0.0f, 1.7f, 0, 0, 1}, {0.0f, 0.03f, -0.5f, 0, 0, 1}}, double (-0.5f)},
  };
  for (const Case &c : cases) {
    const Scene s (single_cell_setting (), {{0, 0, 1.5, 0}}, c.mPoints);
    EXPECT_EQ (s.cell (0, 0).mHeight, c.mHeight) << c.mName;
  }
}

// Two cells side by side, (0, 0) and (1, 0), each under its own camera at
// height 1.5; their centres sit at z = 1.44 and the edge's midpoint at
// (0.18, 0, 1.44). Each cell has a floor at height 0.
std::vector<Point> two_cell_floor () { return {{0, 0, 0, 0, 0, 1}, {0.36f, 0, 0, 0, 0, 1}}; }

std::vector<Point> with_points (std::vector<Point> base, const std::vector<Point> &more) {
  base.insert (base.end (), more.begin (), more.end ());
  return base;
}

TEST (FinalFreeSpaceGrid, IndicatorIsOneBelowThePatchCount) {
  NDS_mSetting setting = single_cell_setting ();
  setting.mPointCloudFreeSpacePatch = 4;
  // Three points of a wall through the midpoint, facing +x.
  const std::vector<Point> wall = {{0.18f, 0, 1.44f, 1, 0, 0}, {0.18f, 0.05f, 1.44f, 1, 0, 0}, {0.18f, -0.05f, 1.4f, 1, 0, 0}};
  const Scene s (setting, {{0, 0, 1.5, 0}, {0.36, 0, 1.5, 0}}, with_points (two_cell_floor (), wall));
  EXPECT_EQ (s.cell (0, 0).mIndicator[2], 1.0);
  EXPECT_EQ (s.cell (1, 0).mIndicator[3], 1.0);
  // No cell in the other directions.
  EXPECT_EQ (s.cell (0, 0).mIndicator[0], -INFINITE);
  EXPECT_EQ (s.cell (0, 0).mIndicator[1], -INFINITE);
  EXPECT_EQ (s.cell (0, 0).mIndicator[3], -INFINITE);
  EXPECT_EQ (s.cell (1, 0).mIndicator[2], -INFINITE);
  EXPECT_EQ (s.keys_of (s.cell (0, 0).mNeighbor), (Keys {{1, 0}}));
}

TEST (FinalFreeSpaceGrid, WallBetweenTwoCellsBlocksTheLink) {
  NDS_mSetting setting = single_cell_setting ();
  setting.mPointCloudFreeSpacePatch = 3;
  // The wall's points: each cell's mean signed distance from it, -0.18 and
  // +0.18 up to float rounding. Points too far above or below the midpoint
  // and points beyond the radius do not count.
  const std::vector<Point> wall = {{0.18f, 0, 1.44f, 1, 0, 0},         {0.18f, 0.05f, 1.5f, 1, 0, 0},
                                   {0.18f, -0.05f, 1.4f, 1, 0, 0},     {0.18f, 0, 1.62f, -1, 0, 0},
                                   {0.18f, 0, 1.26f, -1, 0, 0},        {0.18f, 0.26f, 1.44f, -1, 0, 0}};
  const Scene s (setting, {{0, 0, 1.5, 0}, {0.36, 0, 1.5, 0}}, with_points (two_cell_floor (), wall));
  EXPECT_NEAR (s.cell (0, 0).mIndicator[2], -0.18, 1e-6);
  EXPECT_NEAR (s.cell (1, 0).mIndicator[3], 0.18, 1e-6);
  EXPECT_EQ (s.cell (0, 0).mNeighbor.length (), 0);
  EXPECT_EQ (s.cell (1, 0).mNeighbor.length (), 0);
}

TEST (FinalFreeSpaceGrid, SurfaceOnOneSideLinksTheCells) {
  NDS_mSetting setting = single_cell_setting ();
  setting.mPointCloudFreeSpacePatch = 3;
  setting.mPointCloudFreeSpaceIndicator = 0.01;
  // Points behind the first cell (beyond its puck radius), facing +x: both
  // cells lie on their front side, at 0.05 and 0.41 (a normal's z is
  // ignored, its length too).
  const std::vector<Point> surface = {{-0.05f, 0.06f, 1.44f, 2, 0, 1}, {-0.05f, 0.05f, 1.44f, 1, 0, 0}, {-0.05f, -0.05f, 1.44f, 1, 0, -1}};
  const Scene s (setting, {{0, 0, 1.5, 0}, {0.36, 0, 1.5, 0}}, with_points (two_cell_floor (), surface));
  EXPECT_NEAR (s.cell (0, 0).mIndicator[2], 0.05, 1e-6);
  EXPECT_NEAR (s.cell (1, 0).mIndicator[3], 0.41, 1e-6);
  EXPECT_EQ (s.keys_of (s.cell (0, 0).mNeighbor), (Keys {{1, 0}}));
  EXPECT_EQ (s.keys_of (s.cell (1, 0).mNeighbor), (Keys {{0, 0}}));
}

TEST (FinalFreeSpaceGrid, DiagonalStepsHigherThanFourNeighbours) {
  // Cells (0, 0) at floor 0 and (1, 0), (0, 1), (1, 1) at floor 0.4: a step
  // between W (0.36) and the puck height (0.51).
  const Scene s (single_cell_setting (), {{0, 0, 1.5, 0}, {0.36, 0, 1.5, 0}, {0, 0.36, 1.5, 0}, {0.36, 0.36, 1.5, 0}},
                 {{0, 0, 0, 0, 0, 1}, {0.36f, 0, 0.4f, 0, 0, 1}, {0, 0.36f, 0.4f, 0, 0, 1}, {0.36f, 0.36f, 0.4f, 0, 0, 1}});
  EXPECT_EQ (s.keys_of (s.cell (0, 0).mNeighbor), Keys {});
  EXPECT_EQ (s.keys_of (s.cell (0, 0).mDiagonal), (Keys {{1, 1}}));
  EXPECT_EQ (s.keys_of (s.cell (1, 1).mNeighbor), (Keys {{0, 1}, {1, 0}}));
  EXPECT_EQ (s.keys_of (s.cell (1, 1).mDiagonal), (Keys {{0, 0}}));
  EXPECT_EQ (s.keys_of (s.cell (1, 0).mDiagonal), (Keys {{0, 1}}));
}

TEST (FinalFreeSpaceGrid, DiagonalNeedsBothSidesOpen) {
  // A lone diagonal pair: no cell on either side, both sides read minus
  // infinity and let it pass. Add (1, 0) and one side reads 1 on one end and
  // minus infinity on the other: the signs disagree.
  const std::vector<Point> floor = {{0, 0, 0, 0, 0, 1}, {0.36f, 0.36f, 0, 0, 0, 1}, {0.36f, 0, 0, 0, 0, 1}};
  const Scene a (single_cell_setting (), {{0, 0, 1.5, 0}, {0.36, 0.36, 1.5, 0}}, floor);
  EXPECT_EQ (a.keys_of (a.cell (0, 0).mDiagonal), (Keys {{1, 1}}));
  const Scene b (single_cell_setting (), {{0, 0, 1.5, 0}, {0.36, 0.36, 1.5, 0}, {0.36, 0, 1.5, 0}}, floor);
  EXPECT_EQ (b.keys_of (b.cell (0, 0).mDiagonal), Keys {});
  EXPECT_EQ (b.keys_of (b.cell (0, 0).mNeighbor), (Keys {{1, 0}}));
}

// One camera over a 5 x 5 block of floor (R = 2 for a limit of 0.8).
std::vector<Point> block_floor () {
  std::vector<Point> ret;
  for (int iy = -2; iy <= 2; iy++)
    for (int ix = -2; ix <= 2; ix++)
      ret.push_back ({float (ix * 0.36), float (iy * 0.36), 0, 0, 0, 1});
  return ret;
}

NDS_mSetting block_setting () {
  NDS_mSetting ret = default_setting ();
  ret.mPointCloudFreeSpaceDistanceLimit = 0.8;
  ret.mPointCloudFreeSpaceDistanceFirst = 0.1;
  return ret;
}

TEST (FinalFreeSpaceGrid, LinksComeInKeyOrder) {
  const Scene s (block_setting (), {{0, 0, 1.5, 0}}, block_floor ());
  // The cells before (0, 0) in key order link to it first: (-1, 0) and (0, -1),
  // then its own directions follow.
  EXPECT_EQ (s.keys_of (s.cell (0, 0).mNeighbor), (Keys {{-1, 0}, {0, -1}, {0, 1}, {1, 0}}));
  EXPECT_EQ (s.keys_of (s.cell (0, 0).mDiagonal), (Keys {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}));
  // A corner cell links to what lies inside.
  EXPECT_EQ (s.keys_of (s.cell (-2, -2).mNeighbor), (Keys {{-2, -1}, {-1, -2}}));
  EXPECT_EQ (s.keys_of (s.cell (-2, -2).mDiagonal), (Keys {{-1, -1}}));
}

TEST (FinalFreeSpaceGrid, WalkingDistanceFromTheSeed) {
  const Scene s (block_setting (), {{0, 0, 1.5, 0}}, block_floor ());
  const double w = 0.36;
  const double d = 0.36 * 1.4142135623730951;
  // The seed is the only cell within 0.1 of the camera (0.06 below it).
  EXPECT_EQ (s.cell (0, 0).mDistance, 0.0);
  EXPECT_EQ (s.cell (1, 0).mDistance, w);
  EXPECT_EQ (s.cell (0, -1).mDistance, w);
  EXPECT_EQ (s.cell (1, 1).mDistance, d);
  EXPECT_EQ (s.cell (-2, 0).mDistance, w + w);
  EXPECT_EQ (s.cell (2, 1).mDistance, w + d);
  // Reached from (1, 1), below the limit, ending above it.
  EXPECT_EQ (s.cell (2, 2).mDistance, d + d);
}

TEST (FinalFreeSpaceGrid, CellsAtTheLimitSpreadNoFurther) {
  // Limit 0.5 (R = 1): a second camera in column 2, 0.14 above its cells' z
  // and so no seed, extends the floor to column 3. The cells at 0.36 spread,
  // those at 0.509 and 0.72 do not: column 3 is linked but never reached.
  NDS_mSetting setting = block_setting ();
  setting.mPointCloudFreeSpaceDistanceLimit = 0.5;
  std::vector<Point> floor = block_floor ();
  for (int iy = -1; iy <= 1; iy++)
    floor.push_back ({float (3 * 0.36), float (iy * 0.36), 0, 0, 0, 1});
  const Scene s (setting, {{0, 0, 1.5, 0}, {0.72, 0, 1.3, 0}}, floor);
  const double w = 0.36;
  const double d = 0.36 * 1.4142135623730951;
  EXPECT_EQ (s.cell (1, 1).mDistance, d);
  EXPECT_EQ (s.cell (2, 0).mDistance, w + w);
  EXPECT_EQ (s.cell (2, 1).mDistance, w + d);
  EXPECT_EQ (s.keys_of (s.cell (3, 0).mNeighbor), (Keys {{2, 0}, {3, -1}, {3, 1}}));
  EXPECT_EQ (s.cell (3, 0).mDistance, INFINITE);
  EXPECT_EQ (s.cell (3, 1).mDistance, INFINITE);
}

TEST (FinalFreeSpaceGrid, SeedIsStrictlyWithinTheFirstDistance) {
  // A 3 x 3 block on the camera's own height: (1, 0) is exactly 0.36 away.
  NDS_mSetting setting = test_setting ();
  setting.mPointCloudFreeSpaceDistanceLimit = 0.6;
  for (const double first : {0.36, std::nextafter (0.36, 1.0)}) {
    setting.mPointCloudFreeSpaceDistanceFirst = first;
    const Scene s (setting, {{0, 0, 0, 0}}, {});
    EXPECT_EQ (s.cell (1, 0).mCameraDistance, 0.36);
    EXPECT_EQ (s.cell (0, 0).mDistance, 0.0);
    EXPECT_EQ (s.cell (1, 0).mDistance, first == 0.36 ? INFINITE : 0.0) << first;
  }
}

TEST (FinalFreeSpaceGrid, CellsWithoutFloorMakeNoLinks) {
  // A camera over a 5 x 5 block whose floor misses at (1, 0).
  std::vector<Point> floor = block_floor ();
  floor.erase (floor.begin () + 13);
  const Scene s (block_setting (), {{0, 0, 1.5, 0}}, floor);
  EXPECT_EQ (s.cell (1, 0).mHeight, -INFINITE);
  EXPECT_EQ (s.cell (1, 0).mNeighbor.length (), 0);
  EXPECT_EQ (s.cell (1, 0).mDiagonal.length (), 0);
  EXPECT_EQ (s.keys_of (s.cell (2, 0).mNeighbor), (Keys {{2, -1}, {2, 1}}));
  EXPECT_EQ (s.cell (1, 0).mDistance, INFINITE);
}

TEST (FinalFreeSpaceGrid, WindowBeyondTheKeyRangeIsRefused) {
  // A cell width near zero makes R too large to count the window's cells; a
  // camera far out puts its window's keys beyond 64 bits.
  NDS_mSetting setting = test_setting ();
  setting.mPointCloudFreeSpaceWidth = 1e-15;
  EXPECT_FAILS ("r2x", Scene (setting, {{0, 0, 1.5, 0}}, {}));
  EXPECT_FAILS ("r2x", Scene (test_setting (), {{1e300, 0, 1.5, 0}}, {}));
  // Far out but inside: the keys next to the window still have room.
  EXPECT_EQ (Scene (single_cell_setting (), {{0, 3.3e18, 1.5, 0}}, {}).mGrid.mFinalFreeSpace.length (), 1);
}

TEST (FinalFreeSpaceGrid, NoPanoramasGiveAnEmptyGrid) {
  kovo_test::StdoutCapture out;
  const Scene s (test_setting (), {}, {{0, 0, 0, 0, 0, 1}});
  EXPECT_EQ (out.text (), "freespace weight\nfreespace puck\nfreespace indicator\nfreespace neighbor\nfreespace source\n");
  EXPECT_EQ (s.mGrid.mFinalFreeSpace.length (), 0);
  EXPECT_EQ (s.mGrid.mFinalFreeSpaceIndex.length (), 0);
}

}  // namespace
