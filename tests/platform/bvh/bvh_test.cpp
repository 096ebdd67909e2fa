// The triangle hierarchy: the closed interval [tmin, tmax], hits on edges and
// vertices, a closed mesh that no ray escapes, first hits and box queries
// against testing every triangle, and the same answers for every thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/bvh/bvh_tree.h"
#include "platform/bvh/huge_page_allocator.h"
#include "platform/bvh/parallel_for.h"
#include "platform/bvh/watertight_triangle.h"

namespace {

using acc::BVHTree;
using acc::LENGTH;
using acc::Vec3f;

constexpr float INFINITE = std::numeric_limits<float>::infinity ();
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN ();

// Three consecutive entries of mFaces name the corners of one triangle, so triangle f starts at
// entry 3 f. The tests keep the mesh beside the tree built from it, because the brute-force checks
// read the corners from here.
struct Mesh {
  std::vector<std::uint32_t> mFaces;
  std::vector<Vec3f> mVertices;

  LENGTH size () const { return LENGTH (mFaces.size () / 3); }

  Vec3f vertex (const LENGTH &f, const int &k) const { return mVertices[mFaces[std::size_t (3 * f + k)]]; }

  BVHTree build (const LENGTH &threads = 4) const { return BVHTree (mFaces, mVertices, threads); }
};

// Passes all four values through as they are. The direction is not normalised and the ends are not
// ordered, so tests can hand the tree a zero direction, a NaN or an interval with tmin above tmax.
BVHTree::Ray ray (const Vec3f &origin, const Vec3f &direction, const float &tmin, const float &tmax) {
  return BVHTree::Ray {origin, direction, tmin, tmax};
}

// The unit triangle in the plane z = 0.
Mesh unit_triangle () { return Mesh {{0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}; }

// The unit square in z = 0 as the two triangles (0, 1, 2) and (0, 2, 3),
// which share the diagonal from (0, 0) to (1, 1).
Mesh unit_square () { return Mesh {{0, 1, 2, 0, 2, 3}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}; }

// Six triangles in z = 0 around the vertex (0, 0, 0).
Mesh fan () {
  Mesh ret;
  ret.mVertices.push_back ({0, 0, 0});
  for (int i = 0; i < 6; i++) {
    const double angle = 2.0 * M_PI * i / 6.0;
    ret.mVertices.push_back ({float (std::cos (angle)), float (std::sin (angle)), 0});
  }
  // Vertex 0 is the centre and 1 to 6 are the rim. The remainder closes the ring: i = 5 gives (0,
  // 6, 1), which shares vertex 1 with the first triangle.
  for (std::uint32_t i = 0; i < 6; i++)
    ret.mFaces.insert (ret.mFaces.end (), {0, 1 + i, 1 + (i + 1) % 6});
  return ret;
}

// A closed surface: an octahedron subdivided `levels` times, its vertices
// pushed out to radii between 0.8 and 1.2.
Mesh closed_sphere (const int &levels, const unsigned &seed) {
  Mesh ret {{0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5},
            {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
  // The subdivision works on these double positions. They become floats once, at the end, so
  // rounding does not build up from level to level.
  std::vector<std::array<double, 3>> points;
  for (const Vec3f &v : ret.mVertices)
    points.push_back ({v[0], v[1], v[2]});
  for (int level = 0; level < levels; level++) {
    // Gives both triangles at an edge the same middle vertex. With a vertex each, the two copies
    // would later get different random radii and the surface would tear open along that edge. A
    // fresh map per level is enough, since every edge is split at each level.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> middles;
    const auto middle = [&] (std::uint32_t a, std::uint32_t b) {
      // Neighbouring triangles may walk their common edge in opposite directions, so the key
      // always has the lower index first.
      if (a > b)
        std::swap (a, b);
      const auto known = middles.find ({a, b});
      if (known != middles.end ())
        return known->second;
      const auto &p = points[a];
      const auto &q = points[b];
      // The new point is computed in full before push_back may move the array, and the references
      // p and q are not read after that.
      points.push_back ({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
      return middles[{a, b}] = std::uint32_t (points.size () - 1);
    };
    std::vector<std::uint32_t> faces;
    for (std::size_t f = 0; f < ret.mFaces.size (); f += 3) {
      const std::uint32_t a = ret.mFaces[f];
      const std::uint32_t b = ret.mFaces[f + 1];
      const std::uint32_t c = ret.mFaces[f + 2];
      const std::uint32_t ab = middle (a, b);
      const std::uint32_t bc = middle (b, c);
      const std::uint32_t ca = middle (c, a);
      // Three corner triangles and the middle one, wound like their parent. Each level multiplies
      // the count by four: 8 triangles become 8 * 4^4 = 2048 after four levels.
      faces.insert (faces.end (), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
    }
    ret.mFaces = faces;
  }
  std::mt19937 rng (seed);
  std::uniform_real_distribution<double> radius (0.8, 1.2);
  ret.mVertices.clear ();
  for (const auto &p : points) {
    // The radius is drawn once per vertex, not once per face, which keeps the surface closed
    // however bumpy it gets. The points lie on the octahedron's faces, away from the centre, so
    // the length divided by is not zero.
    const double scale = radius (rng) / std::sqrt (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    ret.mVertices.push_back ({float (p[0] * scale), float (p[1] * scale), float (p[2] * scale)});
  }
  return ret;
}

// n triangles with corners near random points of the unit cube, sizes from
// small to long slivers.
Mesh random_mesh (const LENGTH &n, const unsigned &seed) {
  std::mt19937 rng (seed);
  std::uniform_real_distribution<float> unit (0.0f, 1.0f);
  std::uniform_real_distribution<float> offset (-0.05f, 0.05f);
  Mesh ret;
  // No vertex is shared: triangle f owns vertices 3 f to 3 f + 2. The test with NaN corners
  // depends on this to know which triangles it spoils.
  for (LENGTH i = 0; i < n; i++) {
    const Vec3f c {unit (rng), unit (rng), unit (rng)};
    // Only the x offsets are stretched, to at most 0.3 either way against 0.05 in y and z, which
    // gives the slivers.
    const float scale = (i % 17 == 0) ? 6.0f : 1.0f;
    for (int k = 0; k < 3; k++) {
      ret.mVertices.push_back ({c[0] + scale * offset (rng), c[1] + offset (rng), c[2] + offset (rng)});
      ret.mFaces.push_back (std::uint32_t (ret.mVertices.size () - 1));
    }
  }
  return ret;
}

// Every triangle tested, with the same test and the same tie rule.
bool brute_force (const Mesh &mesh, const BVHTree::Ray &r, BVHTree::Hit &hit) {
  acc::ShearedRay sheared;
  // A ray that cannot be prepared, such as one without a direction, counts as a miss, and hit is
  // left as it was.
  if (!sheared.make (r.mOrigin, r.mDirection))
    return false;
  bool found = false;
  for (LENGTH f = 0; f < mesh.size (); f++) {
    acc::TriangleHit h;
    // After the first hit the far end shrinks to the best t so far, so a later triangle passes
    // only if it is at least as near.
    if (!acc::intersect_triangle (sheared, mesh.vertex (f, 0), mesh.vertex (f, 1), mesh.vertex (f, 2), r.mTMin,
                                  found ? hit.mT : r.mTMax, h))
      continue;
    // The interval is closed, so a triangle at exactly the best t still gets here. Skipping it
    // keeps the earlier one: where a ray meets the diagonal of unit_square at t = 1 in both
    // triangles, triangle 0 stays.
    if (found && h.mT == hit.mT)
      continue;
    hit = BVHTree::Hit {h.mT, std::uint32_t (f), {h.mB0, h.mB1, h.mB2}};
    found = true;
  }
  return found;
}

::testing::AssertionResult same_hit (const bool &got, const BVHTree::Hit &a, const bool &want,
                                     const BVHTree::Hit &b) {
  // When both sides report a miss the records are not compared, as they hold no hit then.
  if (got != want)
    return ::testing::AssertionFailure () << "hit " << got << ", expected " << want;
  // The comparison is exact, without a tolerance, which fits answers that come from the same
  // triangle test. The message shows only index and t, so a failure that prints equal values means
  // that the barycentric weights differ.
  if (got && !(a.mT == b.mT && a.mIndex == b.mIndex && a.mBarycentric == b.mBarycentric))
    return ::testing::AssertionFailure () << "hit triangle " << a.mIndex << " at t " << a.mT << ", expected "
                                          << b.mIndex << " at t " << b.mT;
  return ::testing::AssertionSuccess ();
}

// Segments between random points of a slightly larger cube, some with an
// open far end or a start before the origin.
std::vector<BVHTree::Ray> random_rays (const LENGTH &n, const unsigned &seed) {
  std::mt19937 rng (seed);
  std::uniform_real_distribution<float> unit (-0.2f, 1.2f);
  std::vector<BVHTree::Ray> ret;
  for (LENGTH i = 0; i < n; i++) {
    const Vec3f p {unit (rng), unit (rng), unit (rng)};
    const Vec3f q {unit (rng), unit (rng), unit (rng)};
    Vec3f d {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    // Every eighth ray runs along an axis, which the box test meets as 1/0.
    if (i % 8 == 0) {
      d = Vec3f {0, 0, 0};
      // The axis changes every eight rays and the sign alternates: i = 0 gives +x, 8 gives -y, 16
      // gives +z and 24 gives -x.
      d[std::size_t (i / 8 % 3)] = (i % 16 == 0) ? 1.0f : -1.0f;
    }
    // Since d is q - p, t = 1 is the point q. The periods 5, 7 and 8 share no factor, so open
    // ends, early starts and axis rays turn up in every combination.
    const float tmax = (i % 5 == 0) ? INFINITE : 1.0f;
    const float tmin = (i % 7 == 0) ? -0.5f : 0.0f;
    ret.push_back (ray (p, d, tmin, tmax));
  }
  return ret;
}

TEST (BvhIntervalTest, HitsAtBothEndsOfTheSegmentCount) {
  // The ray meets the triangle at t = 1 exactly.
  const BVHTree tree = unit_triangle ().build ();
  // The nearest floats on either side of 1. Intervals that stop or start there miss the hit by the
  // smallest possible step, which shows that the ends are compared without a tolerance.
  const float below = std::nextafter (1.0f, 0.0f);
  const float above = std::nextafter (1.0f, 2.0f);
  const struct {
    float mTMin;
    float mTMax;
    bool mHit;
  } cases[] = {
      {0, 10, true},      {1, 1, true},       {0, 1, true},     {1, 10, true},   {0, below, false},
      {above, 10, false}, {0, 0.5f, false},   {2, 0, false},    {-INFINITE, INFINITE, true}, {NOT_A_NUMBER, 10, false},
      {0, NOT_A_NUMBER, false},   {-10, -1, false},
  };
  for (const auto &c : cases) {
    // No case can produce t = -7 or triangle 99, so these values reveal a write to the record on a
    // miss.
    BVHTree::Hit hit {-7, 99, {0, 0, 0}};
    const BVHTree::Ray r = ray ({0.25f, 0.25f, 1}, {0, 0, -1}, c.mTMin, c.mTMax);
    const bool got = tree.intersect (r, &hit);
    EXPECT_EQ (got, c.mHit) << "segment [" << c.mTMin << ", " << c.mTMax << "]";
    EXPECT_EQ (tree.occluded (r), c.mHit) << "segment [" << c.mTMin << ", " << c.mTMax << "]";
    if (got) {
      EXPECT_EQ (hit.mT, 1.0f);
      EXPECT_EQ (hit.mIndex, 0u);
    } else {
      EXPECT_EQ (hit.mT, -7.0f) << "a miss leaves the record alone";
      EXPECT_EQ (hit.mIndex, 99u);
    }
  }
}

TEST (BvhIntervalTest, TIsInUnitsOfTheDirection) {
  const BVHTree tree = unit_triangle ().build ();
  BVHTree::Hit hit {};
  // From height 1 with a direction of length 4 the plane is reached at t = 1 / 4, although the
  // distance is 1. The far end is exactly that t and still counts; one float less does not.
  ASSERT_TRUE (tree.intersect (ray ({0.25f, 0.25f, 1}, {0, 0, -4}, 0, 0.25f), &hit));
  EXPECT_EQ (hit.mT, 0.25f);
  EXPECT_FALSE (tree.intersect (ray ({0.25f, 0.25f, 1}, {0, 0, -4}, 0, std::nextafter (0.25f, 0.0f)), &hit));
  // A segment that lies wholly behind the origin.
  ASSERT_TRUE (tree.intersect (ray ({0.25f, 0.25f, 1}, {0, 0, 1}, -2, 0), &hit));
  // The ray climbs away from the triangle, and its height 1 + t is zero at t = -1, inside [-2, 0].
  EXPECT_EQ (hit.mT, -1.0f);
}

TEST (BvhTriangleTest, BarycentricWeightsGiveTheHitPoint) {
  // A right angle at the first corner with legs of length 4. The point (2, 3) is 1 along each leg,
  // so the second and third weights are 1 / 4 and the first is the remaining 1 / 2.
  const Mesh mesh {{0, 1, 2}, {{1, 2, 3}, {5, 2, 3}, {1, 6, 3}}};
  const BVHTree tree = mesh.build ();
  BVHTree::Hit hit {};
  ASSERT_TRUE (tree.intersect (ray ({2, 3, 10}, {0, 0, -1}, 0, INFINITE), &hit));
  EXPECT_EQ (hit.mT, 7.0f);
  EXPECT_FLOAT_EQ (hit.mBarycentric[0], 0.5f);
  EXPECT_FLOAT_EQ (hit.mBarycentric[1], 0.25f);
  EXPECT_FLOAT_EQ (hit.mBarycentric[2], 0.25f);
  // From the other side, with the same weights.
  BVHTree::Hit back {};
  ASSERT_TRUE (tree.intersect (ray ({2, 3, -1}, {0, 0, 2}, 0, INFINITE), &back));
  // From z = -1 with step 2 the plane z = 3 is reached at t = 4 / 2.
  EXPECT_EQ (back.mT, 2.0f);
  EXPECT_EQ (back.mBarycentric, hit.mBarycentric);
}

TEST (BvhTriangleTest, DegenerateRaysAndTrianglesHitNothing) {
  // The second triangle's corners lie on one line. The last ray goes through its corner (1, 1, 5)
  // and passes outside the first triangle, where x + y may be at most 1. The first four rays aim
  // inside the first triangle, so only their malformed values can make them miss.
  const Mesh mesh {{0, 1, 2, 3, 4, 5}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 5}, {1, 1, 5}, {2, 2, 5}}};
  const BVHTree tree = mesh.build ();
  BVHTree::Hit hit {};
  const BVHTree::Ray cases[] = {
      ray ({0.2f, 0.2f, 1}, {0, 0, 0}, 0, INFINITE),       // no direction
      ray ({0.2f, 0.2f, 1}, {0, NOT_A_NUMBER, -1}, 0, INFINITE),   // NaN direction
      ray ({NOT_A_NUMBER, 0.2f, 1}, {0, 0, -1}, 0, INFINITE),      // NaN origin
      ray ({0.2f, 0.2f, 1}, {0, 0, -INFINITE}, 0, INFINITE),   // infinite direction
      ray ({-1, 0.2f, 0}, {1, 0, 0}, 0, INFINITE),         // along the triangle's plane
      ray ({1, 1, 10}, {0, 0, -1}, 0, INFINITE),           // through the zero-area triangle only
  };
  for (const auto &r : cases) {
    EXPECT_FALSE (tree.intersect (r, &hit));
    EXPECT_FALSE (tree.occluded (r));
  }
}

TEST (BvhEdgeTest, SharedEdgesAndVerticesHitTheLowestTriangle) {
  const BVHTree tree = unit_square ().build ();
  const struct {
    Vec3f mPoint;
    std::uint32_t mIndex;
  } cases[] = {
      {{0.25f, 0.25f, 0}, 0}, {{0.125f, 0.125f, 0}, 0}, {{0.75f, 0.75f, 0}, 0},  // the shared diagonal
      {{0, 0, 0}, 0},         {{1, 1, 0}, 0},                                  // its end vertices
      {{1, 0, 0}, 0},         {{0, 1, 0}, 1},                                  // corners of one triangle
      {{0.5f, 0, 0}, 0},      {{0, 0.5f, 0}, 1},                               // outer edges
      {{0.75f, 0.25f, 0}, 0}, {{0.25f, 0.75f, 0}, 1},                          // inside each
  };
  for (const auto &c : cases) {
    // Both directions are tried, because the triangles have to be hit from either side with the
    // same tie rule. The origin's z is -dz, so the plane is met at t = 1 each way.
    for (const float dz : {-1.0f, 1.0f}) {
      BVHTree::Hit hit {};
      const Vec3f origin {c.mPoint[0], c.mPoint[1], -dz};
      ASSERT_TRUE (tree.intersect (ray (origin, {0, 0, dz}, 0, 2), &hit))
          << c.mPoint[0] << ", " << c.mPoint[1] << " from dz " << dz;
      EXPECT_EQ (hit.mIndex, c.mIndex) << c.mPoint[0] << ", " << c.mPoint[1];
      EXPECT_EQ (hit.mT, 1.0f);
    }
  }
  // Just outside the square.
  BVHTree::Hit hit {};
  // The float next to zero on the negative side. Even a tiny tolerance in the edge test would turn
  // this near miss into a hit.
  const float out = std::nextafter (0.0f, -1.0f);
  EXPECT_FALSE (tree.intersect (ray ({out, 0.5f, 1}, {0, 0, -1}, 0, 2), &hit));
  EXPECT_FALSE (tree.intersect (ray ({0.5f, out, 1}, {0, 0, -1}, 0, 2), &hit));
  EXPECT_FALSE (tree.intersect (ray ({std::nextafter (1.0f, 2.0f), 1, 1}, {0, 0, -1}, 0, 2), &hit));
}

TEST (BvhEdgeTest, ObliqueRaysThroughTheDiagonalAndTheCentreOfAFan) {
  // Through points of the shared diagonal from oblique directions.
  const BVHTree square = unit_square ().build ();
  for (int i = 1; i < 64; i++) {
    // Multiples of 1 / 64 and the quarters in the directions are exact in float, so origin + d is
    // the diagonal point itself at t = 1. Only the hit is checked, not the index, since the two
    // triangles may round t differently on a slanted ray.
    const float s = float (i) / 64.0f;
    for (const Vec3f d : {Vec3f {1, 0, -1}, Vec3f {-1, 1, -2}, Vec3f {0.5f, -0.25f, -1}}) {
      BVHTree::Hit hit {};
      const Vec3f origin {s - d[0], s - d[1], -d[2]};
      EXPECT_TRUE (square.intersect (ray (origin, d, 0, 2), &hit)) << "diagonal point " << s;
    }
  }
  // Through the vertex that six triangles share. Each triangle computes its
  // own t, which may differ in the last bit: the smallest one wins.
  const Mesh mesh = fan ();
  const BVHTree centre = mesh.build ();
  BVHTree::Hit straight {};
  ASSERT_TRUE (centre.intersect (ray ({0, 0, 1}, {0, 0, -1}, 0, 2), &straight));
  EXPECT_EQ (straight.mIndex, 0u) << "all six at t = 1 exactly: the lowest index";
  std::mt19937 rng (7);
  std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
  for (int i = 0; i < 200; i++) {
    // The z part lies between -2 and -1, so the ray is not parallel to the fan. Starting from -d
    // it reaches the shared vertex at t = 1.
    const Vec3f d {unit (rng), unit (rng), -1.0f - std::fabs (unit (rng))};
    const BVHTree::Ray r = ray ({-d[0], -d[1], -d[2]}, d, 0, 2);
    BVHTree::Hit hit {};
    BVHTree::Hit want {};
    ASSERT_TRUE (brute_force (mesh, r, want));
    ASSERT_TRUE (same_hit (centre.intersect (r, &hit), hit, true, want));
    EXPECT_NEAR (hit.mT, 1.0f, 1e-6f);
  }
}

TEST (BvhEdgeTest, NoRayEscapesAClosedMesh) {
  // 2048 triangles. The start points below are at most 0.3 * sqrt (3), about 0.52, from the
  // centre, well within the smallest vertex radius of 0.8, so each ray has to cross the surface.
  const Mesh mesh = closed_sphere (4, 11);
  const BVHTree tree = mesh.build ();
  std::mt19937 rng (3);
  std::uniform_real_distribution<float> inner (-0.3f, 0.3f);
  std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
  LENGTH misses = 0;
  for (int i = 0; i < 4000; i++) {
    const Vec3f p {inner (rng), inner (rng), inner (rng)};
    Vec3f d;
    if (i % 2 == 0) {
      d = {unit (rng), unit (rng), unit (rng)};
    } else {
      // Aimed at a vertex, or at the middle of an edge.
      const LENGTH f = LENGTH (rng () % std::uint32_t (mesh.size ()));
      const Vec3f a = mesh.vertex (f, 0);
      // For i % 4 == 1 both ends are the same corner, and the middle taken below is that vertex.
      // For i % 4 == 3 it is the middle of the edge from corner 0 to corner 1.
      const Vec3f b = mesh.vertex (f, i % 4 == 1 ? 0 : 1);
      d = {(a[0] + b[0]) / 2 - p[0], (a[1] + b[1]) / 2 - p[1], (a[2] + b[2]) / 2 - p[2]};
    }
    BVHTree::Hit hit {};
    // First-hit and any-hit queries are counted separately, so one ray can add two misses.
    if (!tree.intersect (ray (p, d, 0, INFINITE), &hit))
      misses++;
    if (!tree.occluded (ray (p, d, 0, INFINITE)))
      misses++;
  }
  EXPECT_EQ (misses, 0);
}

TEST (BvhQueryTest, FirstAndAnyHitsMatchTestingEveryTriangle) {
  const Mesh mesh = random_mesh (3000, 5);
  const BVHTree tree = mesh.build ();
  LENGTH hits = 0;
  for (const auto &r : random_rays (5000, 9)) {
    BVHTree::Hit got {};
    BVHTree::Hit want {};
    const bool g = tree.intersect (r, &got);
    const bool w = brute_force (mesh, r, want);
    ASSERT_TRUE (same_hit (g, got, w, want));
    ASSERT_EQ (tree.occluded (r), w);
    // Counted so that a change to the generators that made nearly every ray hit, or nearly every
    // ray miss, would show up instead of leaving the comparison one-sided.
    hits += g ? 1 : 0;
  }
  // Both outcomes are well represented.
  EXPECT_GT (hits, 1000);
  EXPECT_LT (hits, 4900);
}

// An independent check of the triangle test: Moller-Trumbore in double, on
// rays whose hit is clear of every edge and of the segment's ends.
TEST (BvhQueryTest, ClearHitsAgreeWithADoublePrecisionTest) {
  const Mesh mesh = random_mesh (2000, 21);
  const BVHTree tree = mesh.build ();
  LENGTH checked = 0;
  for (const auto &r : random_rays (3000, 23)) {
    double best = std::numeric_limits<double>::infinity ();
    // The two smallest t inside the segment are kept. Hits at 0.6, 0.4 and 0.5 leave best = 0.4
    // and second = 0.5; without the second value a near tie could not be recognised.
    double second = best;
    LENGTH index = -1;
    bool clear = true;
    for (LENGTH f = 0; f < mesh.size (); f++) {
      double v[3][3];
      for (int k = 0; k < 3; k++)
        for (int i = 0; i < 3; i++)
          v[k][i] = mesh.vertex (f, k)[std::size_t (i)];
      const double e1[3] = {v[1][0] - v[0][0], v[1][1] - v[0][1], v[1][2] - v[0][2]};
      const double e2[3] = {v[2][0] - v[0][0], v[2][1] - v[0][1], v[2][2] - v[0][2]};
      const double d[3] = {r.mDirection[0], r.mDirection[1], r.mDirection[2]};
      const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
      const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
      // The ray is almost parallel to the triangle, or the triangle has almost no area, and
      // dividing by det would give meaningless weights.
      if (std::fabs (det) < 1e-12)
        continue;
      const double s[3] = {r.mOrigin[0] - v[0][0], r.mOrigin[1] - v[0][1], r.mOrigin[2] - v[0][2]};
      const double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
      const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
      const double w = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
      const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
      // The smallest of the three barycentric weights: positive inside the triangle, zero on an
      // edge, negative outside.
      const double margin = std::min ({u, w, 1 - u - w});
      const bool inside = t > r.mTMin - 1e-3 && t < r.mTMax + 1e-3;
      const bool near_end = std::fabs (t - r.mTMin) < 1e-3 || std::fabs (t - r.mTMax) < 1e-3;
      // One doubtful triangle drops the whole ray, because float and double may decide it
      // differently. With the segment [0, 1] a hit at t = 0.9995 is too close to the end, and so
      // is a weight of 0.0005 to an edge.
      if ((std::fabs (margin) < 1e-3 && inside) || (margin > -1e-3 && near_end))
        clear = false;
      if (margin < 0 || t < r.mTMin || t > r.mTMax)
        continue;
      if (t < best) {
        second = best;
        best = t;
        index = f;
      } else if (t < second) {
        second = t;
      }
    }
    // With a single hit the difference is infinite and the ray is kept. With no hit it is infinity
    // minus infinity, a NaN, for which the comparison is false, so clear misses are checked too,
    // with index still -1.
    if (!clear || second - best < 1e-3)
      continue;
    checked++;
    BVHTree::Hit hit {};
    const bool got = tree.intersect (r, &hit);
    ASSERT_EQ (got, index >= 0);
    if (got) {
      EXPECT_EQ (LENGTH (hit.mIndex), index);
      // The tolerance is absolute up to t = 1 and grows with t beyond that, as float rounding
      // does.
      EXPECT_NEAR (hit.mT, best, 1e-4 * std::max (1.0, std::fabs (best)));
    }
  }
  EXPECT_GT (checked, 2000);
}

TEST (BvhQueryTest, ThreadCountDoesNotChangeAnyAnswer) {
  // Large enough for the build to hand out many subtrees.
  const Mesh mesh = random_mesh (40000, 31);
  // The tree built on one thread is the reference. Hits are compared bit for bit and the box
  // result as a whole list, so its order must not depend on the thread count either.
  const BVHTree one = mesh.build (1);
  const BVHTree eight = mesh.build (8);
  const BVHTree many = mesh.build (64);
  for (const auto &r : random_rays (3000, 37)) {
    BVHTree::Hit a {};
    BVHTree::Hit b {};
    BVHTree::Hit c {};
    const bool ha = one.intersect (r, &a);
    ASSERT_TRUE (same_hit (eight.intersect (r, &b), b, ha, a));
    ASSERT_TRUE (same_hit (many.intersect (r, &c), c, ha, a));
  }
  const BVHTree::Box box {{0.2f, 0.3f, 0.1f}, {0.5f, 0.45f, 0.9f}};
  EXPECT_EQ (one.intersect (box), eight.intersect (box));
}

TEST (BvhQueryTest, PilesOfEqualTrianglesAndDeepChainsStayExact) {
  Mesh pile;
  // 600 copies of one triangle: the first of them is the hit.
  pile.mVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // All copies have the same bounding box, so no splitting plane can tell them apart, and the
  // build still has to finish.
  for (int i = 0; i < 600; i++)
    pile.mFaces.insert (pile.mFaces.end (), {0, 1, 2});
  // Triangles at exponentially shrinking heights, which the heuristic would
  // peel one at a time: the depth limit takes over.
  for (int i = 0; i < 120; i++) {
    // Heights 1, 1/2, 1/4 and so on down to 2^-119, which is still a normal float, so no two
    // triangles fall together.
    const float z = std::ldexp (1.0f, -i);
    const std::uint32_t base = std::uint32_t (pile.mVertices.size ());
    pile.mVertices.insert (pile.mVertices.end (), {{2, 0, z}, {3, 0, z}, {2, 1, z}});
    pile.mFaces.insert (pile.mFaces.end (), {base, base + 1, base + 2});
  }
  const BVHTree tree = pile.build ();
  BVHTree::Hit hit {};
  ASSERT_TRUE (tree.intersect (ray ({0.25f, 0.25f, 1}, {0, 0, -1}, 0, INFINITE), &hit));
  EXPECT_EQ (hit.mIndex, 0u);
  for (int i = 0; i < 120; i++) {
    const float z = std::ldexp (1.0f, -i);
    // The ray starts in the plane of triangle i, so its hit is at t = 0, the closed near end. The
    // higher triangles lie behind it and the lower ones further on, which makes 600 + i the only
    // right answer.
    const BVHTree::Ray r = ray ({2.25f, 0.25f, z}, {0, 0, -1}, 0, INFINITE);
    BVHTree::Hit want {};
    ASSERT_TRUE (brute_force (pile, r, want));
    ASSERT_TRUE (same_hit (tree.intersect (r, &hit), hit, true, want));
    EXPECT_EQ (hit.mIndex, std::uint32_t (600 + i));
  }
}

// Tests the bounding box of each triangle, not the triangle itself, and returns the indices in
// ascending order. The tree's box query is held to the same contract. In unit_square the point (1,
// 0, 0) lies outside triangle 1 but on its bounding box, so both triangles are reported.
std::vector<std::uint32_t> brute_force_box (const Mesh &mesh, const BVHTree::Box &box) {
  std::vector<std::uint32_t> ret;
  for (LENGTH f = 0; f < mesh.size (); f++) {
    bool overlaps = true;
    for (int i = 0; i < 3; i++) {
      const float lo = std::min ({mesh.vertex (f, 0)[i], mesh.vertex (f, 1)[i], mesh.vertex (f, 2)[i]});
      const float hi = std::max ({mesh.vertex (f, 0)[i], mesh.vertex (f, 1)[i], mesh.vertex (f, 2)[i]});
      overlaps = overlaps && lo <= box.mUpper[i] && hi >= box.mLower[i];
    }
    if (overlaps)
      ret.push_back (std::uint32_t (f));
  }
  return ret;
}

TEST (BvhBoxTest, BoxesMatchTestingEveryTriangle) {
  const Mesh mesh = random_mesh (3000, 41);
  const BVHTree tree = mesh.build ();
  std::mt19937 rng (43);
  std::uniform_real_distribution<float> unit (-0.1f, 1.1f);
  std::uniform_real_distribution<float> side (0.0f, 0.3f);
  LENGTH found = 0;
  for (int i = 0; i < 500; i++) {
    const Vec3f lo {unit (rng), unit (rng), unit (rng)};
    // Some boxes are flat or a single point.
    const Vec3f size {side (rng), i % 10 == 0 ? 0.0f : side (rng), i % 20 == 0 ? 0.0f : side (rng)};
    const BVHTree::Box box {lo, {lo[0] + size[0], lo[1] + size[1], lo[2] + size[2]}};
    const auto got = tree.intersect (box);
    // Compares whole lists, so the tree has to return ascending indices whatever order it visits
    // its nodes in.
    ASSERT_EQ (got, brute_force_box (mesh, box));
    found += LENGTH (got.size ());
  }
  EXPECT_GT (found, 1000);
  const auto all = tree.intersect (BVHTree::Box {{-INFINITE, -INFINITE, -INFINITE}, {INFINITE, INFINITE, INFINITE}});
  ASSERT_EQ (LENGTH (all.size ()), mesh.size ());
  EXPECT_TRUE (std::is_sorted (all.begin (), all.end ()));
}

TEST (BvhBoxTest, EmptyBoxesAndTouchingBoxes) {
  const BVHTree tree = unit_square ().build ();
  // Lower above upper on one axis: empty, although its other axes overlap.
  EXPECT_TRUE (tree.intersect (BVHTree::Box {{0.6f, 0, -1}, {0.4f, 1, 1}}).empty ());
  // Every comparison with a NaN is false, so a NaN bound on one axis empties the box.
  EXPECT_TRUE (tree.intersect (BVHTree::Box {{0, 0, NOT_A_NUMBER}, {1, 1, 1}}).empty ());
  EXPECT_TRUE (tree.intersect (BVHTree::Box {{2, 2, 2}, {3, 3, 3}}).empty ());
  // Closed on both sides: a box that only touches a corner or a face.
  EXPECT_EQ (tree.intersect (BVHTree::Box {{1, 0, 0}, {1, 0, 0}}), (std::vector<std::uint32_t> {0, 1}));
  EXPECT_EQ (tree.intersect (BVHTree::Box {{1, 1, -1}, {2, 2, 0}}), (std::vector<std::uint32_t> {0, 1}));
  EXPECT_EQ (tree.intersect (BVHTree::Box {{-1, -1, 0}, {2, 2, 5}}), (std::vector<std::uint32_t> {0, 1}));
  // The lower bound is the smallest float above zero, just past the plane of the square, so
  // touching ends exactly at z = 0.
  EXPECT_TRUE (tree.intersect (BVHTree::Box {{-1, -1, std::nextafter (0.0f, 1.0f)}, {2, 2, 5}}).empty ());
}

TEST (BvhBuildTest, MeshChecksAndTheEmptyTree) {
  const std::vector<Vec3f> vertices {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // Two indices do not make a whole triangle. The next line names vertex 3 where only 0 to 2
  // exist, which is a different exception.
  EXPECT_THROW (BVHTree ({0, 1}, vertices, 1), std::invalid_argument);
  EXPECT_THROW (BVHTree ({0, 1, 3}, vertices, 1), std::out_of_range);
  // No faces is a valid mesh even with vertices present. Both kinds of query have to cope with a
  // tree that holds nothing.
  const BVHTree empty ({}, vertices, 4);
  EXPECT_EQ (empty.triangle_count (), 0);
  BVHTree::Hit hit {};
  EXPECT_FALSE (empty.intersect (ray ({0.25f, 0.25f, 1}, {0, 0, -1}, 0, INFINITE), &hit));
  EXPECT_TRUE (empty.intersect (BVHTree::Box {{-1, -1, -1}, {1, 1, 1}}).empty ());
  // A budget of no threads builds on the calling one.
  const BVHTree zero ({0, 1, 2}, vertices, 0);
  EXPECT_TRUE (zero.intersect (ray ({0.25f, 0.25f, 1}, {0, 0, -1}, 0, INFINITE), &hit));
}

TEST (BvhBuildTest, TrianglesWithNaNCornersAreNeverHitNorFound) {
  Mesh mesh = random_mesh (500, 51);
  // Vertex 0 belongs to triangle 0 and vertex 4 to triangle 1, so exactly these two must vanish
  // from every answer, and valid indices start at 2. One has NaN in every coordinate of a corner,
  // the other in y alone.
  mesh.mVertices[0] = {NOT_A_NUMBER, NOT_A_NUMBER, NOT_A_NUMBER};
  mesh.mVertices[4] = {0.5f, NOT_A_NUMBER, 0.5f};
  const BVHTree tree = mesh.build ();
  for (const auto &r : random_rays (1000, 53)) {
    BVHTree::Hit got {};
    BVHTree::Hit want {};
    const bool g = tree.intersect (r, &got);
    // The record want is passed by reference, so brute_force has filled it by the time same_hit
    // reads it.
    ASSERT_TRUE (same_hit (g, got, brute_force (mesh, r, want), want));
    if (g) {
      EXPECT_GE (got.mIndex, 2u);
    }
  }
  const auto all = tree.intersect (BVHTree::Box {{-INFINITE, -INFINITE, -INFINITE}, {INFINITE, INFINITE, INFINITE}});
  EXPECT_EQ (LENGTH (all.size ()), mesh.size () - 2);
}

TEST (BvhBuildTest, ParallelJobsRunOnceAndTheirFailureComesBack) {
  for (const LENGTH threads : {LENGTH (0), LENGTH (1), LENGTH (3), LENGTH (64)}) {
    // Atomic counters, since the jobs may run on different threads. A count of 0 would be a lost
    // job and 2 a repeated one.
    std::vector<std::atomic<int>> runs (100);
    acc::parallel_for (100, threads, [&] (const LENGTH &i) { runs[std::size_t (i)]++; });
    for (const auto &i : runs)
      EXPECT_EQ (i.load (), 1) << threads << " threads";
    // Every thread is joined before the job's exception is thrown again.
    std::atomic<int> started {0};
    EXPECT_THROW (acc::parallel_for (100, threads,
                                     [&] (const LENGTH &i) {
                                       // Raised before the throw, so the failing job is counted as
                                       // well.
                                       started++;
                                       if (i == 7)
                                         throw std::runtime_error ("job 7");
                                     }),
                  std::runtime_error);
    // Jobs 0 to 7 make eight. How many later ones still start depends on timing, so only the lower
    // bound is checked. The failure must not be lost with a budget of no threads either.
    EXPECT_GE (started.load (), 8);
  }
}

TEST (BvhBuildTest, LargeArraysStartOnHugePageBoundaries) {
  // 3 * 2^20 ints of 4 bytes are 12 MiB, several pages of 2 MiB; the next line checks the start
  // against that boundary.
  std::vector<int, acc::HugePageAllocator<int>> large (std::size_t (3) << 20, 7);
  EXPECT_EQ (reinterpret_cast<std::uintptr_t> (large.data ()) % (std::uintptr_t (2) << 20), 0u);
  EXPECT_EQ (large.back (), 7);
  // Three nodes are far too few for a huge page, so only the alignment of the type itself is
  // required.
  std::vector<BVHTree::Node4, acc::HugePageAllocator<BVHTree::Node4>> small (3);
  EXPECT_EQ (reinterpret_cast<std::uintptr_t> (small.data ()) % alignof (BVHTree::Node4), 0u);
  // Growing moves between the two kinds of block.
  small.resize (std::size_t (1) << 15);
  // Shrinking the size alone keeps the big block. The request that follows asks for one that fits
  // ten ints, so the allocator may have to hand out a small block and take back the large one.
  large.resize (10);
  large.shrink_to_fit ();
  EXPECT_EQ (large.size (), 10u);
}

}  // namespace
