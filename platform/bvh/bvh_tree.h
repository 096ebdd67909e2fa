#pragma once
// acc::BVHTree: a bounding-volume hierarchy over a triangle mesh of float
// 3-vectors, answering first-hit ray queries and box queries.
//
// Ray queries look at the segment of the ray between tmin and tmax, both ends
// included: a triangle counts when its computed parameter t, in single
// precision, satisfies tmin <= t <= tmax, so a hit at exactly tmin or exactly
// tmax is reported. Both faces of a triangle are hit; a triangle of zero area,
// or one that the ray runs along in its plane, is never hit. A direction of
// zero length, or any NaN in the ray, hits nothing.
//
// The triangle test is watertight: a point on an edge or a vertex belongs to
// every triangle that has that edge or vertex, so a ray through a shared edge
// or vertex of a mesh hits every triangle around it and never slips through
// a crack. Of all hits the first is the one with the smallest t; among hits
// with the same t the lowest triangle index wins, so the answer does not
// depend on the shape of the hierarchy.
//
// The build (binned surface-area heuristic, then collapsed into a 4-wide tree
// that the walk tests with SSE) is deterministic: the same mesh gives the same
// hierarchy and the same answers whatever the thread budget.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/bvh/huge_page_allocator.h"

namespace acc {

using LENGTH = std::int64_t;
using Vec3f = std::array<float, 3>;

class BVHTree {
 public:
  struct Ray {
    Vec3f mOrigin;
    Vec3f mDirection;
    float mTMin;
    float mTMax;
  };

  // mBarycentric[k] weighs vertex k of the triangle: the hit point is
  // the sum of mBarycentric[k] * vertex k, and the weights add up to 1.
  struct Hit {
    float mT;
    std::uint32_t mIndex;
    Vec3f mBarycentric;
  };

  // The closed axis-aligned box from mLower to mUpper; a box with a lower
  // corner above its upper corner on any axis is empty.
  struct Box {
    Vec3f mLower;
    Vec3f mUpper;
  };

  // Triangle f has the vertices faces[3f], faces[3f + 1], faces[3f + 2].
  // Builds on up to max_threads threads (at least the calling one), all of
  // them joined before the constructor returns. A face list whose length is
  // no multiple of 3 throws std::invalid_argument, an index outside the
  // vertex list std::out_of_range. An empty face list gives an empty tree.
  BVHTree (const std::vector<std::uint32_t> &faces, const std::vector<Vec3f> &vertices, const LENGTH &max_threads);

  // True when a triangle is hit in [mTMin, mTMax]; then *hit is the first hit.
  // When it returns false, *hit is left as it was.
  bool intersect (const Ray &ray, Hit *hit) const;

  // The answer of intersect without the hit: the walk stops at the first
  // triangle it finds in [mTMin, mTMax], whichever that is.
  bool occluded (const Ray &ray) const;

  // Every triangle whose bounding box touches the box (closed on both sides),
  // in ascending index order. A triangle with a NaN or infinite coordinate
  // is never found, and one with a NaN coordinate never hit.
  std::vector<std::uint32_t> intersect (const Box &box) const;

  LENGTH triangle_count () const { return mTriangleCount; }

  // A node of the 4-wide tree: the boxes of its four children, axis by
  // axis, so that one SSE instruction works on all four. Child k is an inner
  // node at mChild[k] when mCount[k] is 0, else a leaf of mCount[k]
  // triangles; an unused child has an inverted infinite box.
  struct alignas (64) Node4 {
    float mLowerX[4];
    float mUpperX[4];
    float mLowerY[4];
    float mUpperY[4];
    float mLowerZ[4];
    float mUpperZ[4];
    std::uint32_t mChild[4];
    std::uint32_t mCount[4];
  };

  // Four triangles of a leaf, coordinate by coordinate, so that one SSE
  // instruction tests all four; a leaf of mCount triangles fills
  // (mCount + 3) / 4 blocks from block mChild on, the last one in part.
  struct alignas (16) Triangle4 {
    float mVertex[3][3][4];
    std::uint32_t mIndex[4];
  };

  // A node or leaf waiting in the walk, with where the segment enters its box.
  struct Entry {
    std::uint32_t mChild;
    std::uint32_t mCount;
    float mNear;
  };

 private:
  void prefetch (const Entry &entry) const;

  // The walk of both ray queries; with ANY_HIT it returns at the first hit
  // found and leaves *hit alone.
  template <bool ANY_HIT>
  bool walk (const Ray &ray, Hit *hit) const;

  // The root is node 0; an empty tree has no nodes.
  std::vector<Node4, HugePageAllocator<Node4>> mNodes;
  std::vector<Triangle4, HugePageAllocator<Triangle4>> mBlocks;
  LENGTH mTriangleCount = 0;
};

}  // namespace acc
