// The mesh ray queries over the triangle hierarchy: first hits of segments,
// the single-precision rounding of mesh and ray, box queries, and the checks
// on the mesh before anything is built.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "kovo/math/vector.h"
#include "pavix_common/rayint_bvhtree.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Pavix::RayintBvhtree;
using VECTOR = Kovo::Vector<double>;

VECTOR point (const double &x, const double &y, const double &z) { return VECTOR (x, y, z, 1); }
VECTOR direction (const double &x, const double &y, const double &z) { return VECTOR (x, y, z, 0); }

RayintBvhtree::VERTEX vertices (const std::initializer_list<VECTOR> &list) {
  RayintBvhtree::VERTEX ret (LENGTH (list.size ()));
  LENGTH iw = 0;
  for (const auto &i : list)
    ret[iw++] = i;
  return ret;
}

RayintBvhtree::FACE faces (const std::initializer_list<Kovo::Array<LENGTH, Kovo::ARGC<3>>> &list) {
  RayintBvhtree::FACE ret (LENGTH (list.size ()));
  LENGTH iw = 0;
  for (const auto &i : list)
    ret[iw++] = i;
  return ret;
}

RayintBvhtree one_triangle () {
  return RayintBvhtree (vertices ({point (0, 0, 0), point (1, 0, 0), point (0, 1, 0)}), faces ({{0, 1, 2}}));
}

TEST (RayintBvhtreeTest, FirstHitAndOcclusionOfASegment) {
  const RayintBvhtree tree = one_triangle ();
  const struct {
    VECTOR mOrigin;
    double mTMax;
    bool mHit;
  } cases[] = {
      {point (0.25, 0.25, 1), 10, true},
      {point (0.25, 0.25, 1), 0.5, false},
      {point (0.25, 0.25, 1), 1, true},  // the far end counts
      {point (2, 2, 1), 10, false},
  };
  for (const auto &test_case : cases) {
    RayintBvhtree::HIT hit {-5, -5, {}};
    const RayintBvhtree::RAY ray {test_case.mOrigin, direction (0, 0, -1), 0, test_case.mTMax};
    const bool got = tree.intersect (ray, hit);
    EXPECT_EQ (got, test_case.mHit) << "tmax " << test_case.mTMax;
    EXPECT_EQ (tree.occluded (ray), test_case.mHit) << "tmax " << test_case.mTMax;
    if (got) {
      EXPECT_EQ (hit.mT, 1.0);
      EXPECT_EQ (hit.mTriangle, 0);
      EXPECT_EQ (hit.mBarycentric[0], 0.5);
      EXPECT_EQ (hit.mBarycentric[1], 0.25);
      EXPECT_EQ (hit.mBarycentric[2], 0.25);
    } else {
      EXPECT_EQ (hit.mT, -5.0);
    }
  }
}

TEST (RayintBvhtreeTest, FacesAreNumberedInConstructionOrderAndWIsIgnored) {
  // Three stacked copies of one triangle shape, the middle one listed first.
  const RayintBvhtree tree (vertices ({point (0, 0, 2), point (4, 0, 2), point (0, 4, 2), VECTOR (0, 0, 3, 7),
                                       VECTOR (4, 0, 3, 0), point (0, 4, 3), point (0, 0, 1), point (4, 0, 1),
                                       point (0, 4, 1)}),
                            faces ({{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
  RayintBvhtree::HIT hit {};
  ASSERT_TRUE (tree.intersect (RayintBvhtree::RAY {VECTOR (1, 1, 0, 9), VECTOR (0, 0, 1, 3), 0, 100}, hit));
  EXPECT_EQ (hit.mTriangle, 2);
  EXPECT_EQ (hit.mT, 1.0);
  ASSERT_TRUE (tree.intersect (RayintBvhtree::RAY {point (1, 1, 5), direction (0, 0, -1), 0, 100}, hit));
  EXPECT_EQ (hit.mTriangle, 1);
  EXPECT_EQ (hit.mT, 2.0);
  // From between the layers, with tmin cutting off the nearer one.
  ASSERT_TRUE (tree.intersect (RayintBvhtree::RAY {point (1, 1, 1.5), direction (0, 0, 1), 0.75, 100}, hit));
  EXPECT_EQ (hit.mTriangle, 1);
  EXPECT_EQ (hit.mT, 1.5);
}

TEST (RayintBvhtreeTest, MeshAndRayAreRoundedToFloat) {
  // 1e8 + 0.5 is no float: the mesh is built at x = 1e8 on the left side.
  const RayintBvhtree tree (
      vertices ({point (1e8 + 0.5, 0, 0), point (1e8 + 64.5, 0, 0), point (1e8 + 0.5, 64, 0)}), faces ({{0, 1, 2}}));
  RayintBvhtree::HIT hit {};
  // In double this ray passes 3.5 to the left of the triangle; rounded, it
  // meets the rounded triangle's edge.
  EXPECT_TRUE (tree.intersect (RayintBvhtree::RAY {point (1e8 - 3, 1, 1), direction (0, 0, -1), 0, 2}, hit));
  EXPECT_FALSE (tree.intersect (RayintBvhtree::RAY {point (1e8 - 5, 1, 1), direction (0, 0, -1), 0, 2}, hit));
  // tmax rounds too: 1 - 1e-9 becomes 1, and the hit at t = 1 counts.
  EXPECT_TRUE (tree.intersect (RayintBvhtree::RAY {point (1e8 + 8, 1, 1), direction (0, 0, -1), 0, 1 - 1e-9}, hit));
  EXPECT_EQ (hit.mT, 1.0);
}

// A ray given already in float is answered as the RAY that rounds to it,
// also by a tree moved into another handle.
TEST (RayintBvhtreeTest, FloatRayOcclusionAnswersAsTheRoundedRay) {
  RayintBvhtree built (
      vertices ({point (1e8 + 0.5, 0, 0), point (1e8 + 64.5, 0, 0), point (1e8 + 0.5, 64, 0)}), faces ({{0, 1, 2}}));
  const RayintBvhtree tree (std::move (built));
  const struct {
    RayintBvhtree::RAY mRay;
    bool mHit;
  } cases[] = {
      {{point (1e8 - 3, 1, 1), direction (0, 0, -1), 0, 2}, true},
      {{point (1e8 - 5, 1, 1), direction (0, 0, -1), 0, 2}, false},
      {{point (1e8 + 8, 1, 1), direction (0, 0, -1), 0, 1 - 1e-9}, true},
      {{point (1e8 + 8, 1, 1), direction (0, 0, -1), 0, 0.5}, false},
      {{point (1e8 + 8, 1, 1), direction (0, 0, 0), 0, 2}, false},
  };
  for (const auto &test_case : cases) {
    const RayintBvhtree::RAY &ray = test_case.mRay;
    const RayintBvhtree::FLOAT_RAY rounded {{float (ray.mOrigin[0]), float (ray.mOrigin[1]), float (ray.mOrigin[2])},
                                            {float (ray.mDirection[0]), float (ray.mDirection[1]),
                                             float (ray.mDirection[2])},
                                            float (ray.mTMin),
                                            float (ray.mTMax)};
    EXPECT_EQ (tree.occluded (ray), test_case.mHit) << "x " << ray.mOrigin[0] << " tmax " << ray.mTMax;
    EXPECT_EQ (tree.occluded (rounded), test_case.mHit) << "x " << ray.mOrigin[0] << " tmax " << ray.mTMax;
  }
}

TEST (RayintBvhtreeTest, BoxQueryGivesTheTouchedFacesInOrder) {
  const RayintBvhtree tree (vertices ({point (0, 0, 0), point (1, 0, 0), point (0, 1, 0), point (5, 5, 5),
                                       point (6, 5, 5), point (5, 6, 5)}),
                            faces ({{3, 4, 5}, {0, 1, 2}, {0, 2, 1}}));
  const struct {
    VECTOR mLower;
    VECTOR mUpper;
    std::initializer_list<LENGTH> mIndex;
  } cases[] = {
      {point (-1, -1, -1), point (10, 10, 10), {0, 1, 2}},
      {point (0.5, 0.5, 0), point (0.5, 0.5, 0), {1, 2}},
      {point (5.5, 5.5, 4), point (7, 7, 5), {0}},
      {point (2, 2, 2), point (3, 3, 3), {}},
      {point (1, 1, 1), point (0, 0, 0), {}},  // lower above upper: empty
  };
  for (const auto &test_case : cases) {
    const RayintBvhtree::INDEX got = tree.intersect (test_case.mLower, test_case.mUpper);
    ASSERT_EQ (got.length (), LENGTH (test_case.mIndex.size ()));
    LENGTH iw = 0;
    for (const LENGTH i : test_case.mIndex)
      EXPECT_EQ (got[iw++], i);
  }
}

TEST (RayintBvhtreeTest, MeshChecksComeBeforeTheBuild) {
  kovo_test::HeapBalance balance;
  const RayintBvhtree::VERTEX three = vertices ({point (0, 0, 0), point (1, 0, 0), point (0, 1, 0)});
  EXPECT_FAILS ("mMeshfixFace.length() > 0", RayintBvhtree (three, RayintBvhtree::FACE ()));
  EXPECT_FAILS ("mMeshfixFace.length() > 0", RayintBvhtree (RayintBvhtree::VERTEX (), RayintBvhtree::FACE ()));
  EXPECT_FAILS ("ix >= 0 && ix < INDEX_LIMIT", RayintBvhtree (three, faces ({{0, 1, 2}, {0, -1, 2}})));
  EXPECT_FAILS ("ix >= 0 && ix < INDEX_LIMIT", RayintBvhtree (three, faces ({{LENGTH (1) << 32, 1, 2}})));
  EXPECT_FAILS ("ix < mMeshfixVertex.length ()", RayintBvhtree (three, faces ({{0, 1, 3}})));
  EXPECT_FAILS ("ix < mMeshfixVertex.length ()", RayintBvhtree (RayintBvhtree::VERTEX (), faces ({{0, 0, 0}})));
}

TEST (RayintBvhtreeTest, FailedAllocationsLeaveNothingBehind) {
  kovo_test::HeapBalance balance;
  const RayintBvhtree::VERTEX three = vertices ({point (0, 0, 0), point (1, 0, 0), point (0, 1, 0)});
  const RayintBvhtree::FACE one = faces ({{0, 1, 2}});
  // Every framework-heap allocation of the construction fails in turn, the
  // tree's own holder among them, until the n-th one is past the last.
  LENGTH n = 1;
  for (; n < 32; n++) {
    kovo_test::HeapFault fault (n);
    try {
      const RayintBvhtree tree (three, one);
      RayintBvhtree::HIT hit {};
      EXPECT_TRUE (tree.intersect (RayintBvhtree::RAY {point (0.25, 0.25, 1), direction (0, 0, -1), 0, 10}, hit));
      break;
    } catch (const Kovo::Exception &e) {
      EXPECT_EQ (kovo_test::condition_of (e.what ()), "r1x != nullptr") << "allocation " << n;
    }
  }
  EXPECT_GE (n, 3) << "the handle's holders and the tree's holder";
  EXPECT_LT (n, 32);
}

}  // namespace
