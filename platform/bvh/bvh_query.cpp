// The queries of the hierarchy: a front-to-back walk for the first hit of a
// ray or for any hit, and a walk over the boxes that touch a query box.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <vector>

#include "platform/bvh/bvh_tree.h"
#include "platform/bvh/sah_split.h"
#include "platform/bvh/watertight_triangle.h"

namespace acc {

namespace {

using Node4 = BVHTree::Node4;
using Triangle4 = BVHTree::Triangle4;

// The binary tree is at most MAX_SAH_DEPTH + 32 levels deep (sah_split.h), the
// 4-wide one no deeper, and a walk leaves at most three entries per level.
constexpr int STACK_SIZE = 256;
static_assert (STACK_SIZE > 3 * (MAX_SAH_DEPTH + 33) + 1);

// The slab distances carry a relative error of a few units in the last place;
// widening the far end by this much keeps every box whose triangles the
// exact test could hit (Ize, "Robust BVH Ray Traversal", 2013).
constexpr float FAR_SLACK = 1e-6f;

using Entry = BVHTree::Entry;

// The ray as the box test wants it, in all four lanes. A direction of -0 is
// taken as +0, so that 1/d is +inf and a ray in the plane of a face gives
// NaN, which the SSE minimum and maximum pass over (they return their second
// operand, the running bound), instead of a wrong infinity.
struct SlabRay {
  __m128 mOrigin[3];
  __m128 mInverse[3];
  bool mNegative[3];

  explicit SlabRay (const BVHTree::Ray &ray) {
    for (int i = 0; i < 3; i++) {
      const float d = ray.mDirection[std::size_t (i)] + 0.0f;
      mOrigin[i] = _mm_set1_ps (ray.mOrigin[std::size_t (i)]);
      mInverse[i] = _mm_set1_ps (1.0f / d);
      mNegative[i] = d < 0.0f;
    }
  }

  static __m128 distance (const float *plane, const __m128 &origin, const __m128 &inverse) {
    return _mm_mul_ps (_mm_sub_ps (_mm_load_ps (plane), origin), inverse);
  }

  // The children whose boxes the segment [tmin, tmax] may meet, as a bit
  // mask; near is where it enters each box. An unused child's inverted
  // infinite box gives a far distance of -inf and so fails.
  int hit (const Node4 &node, const __m128 &tmin, const __m128 &tmax, __m128 &near) const {
    const float *lower[3] = {node.mLowerX, node.mLowerY, node.mLowerZ};
    const float *upper[3] = {node.mUpperX, node.mUpperY, node.mUpperZ};
    __m128 t0 = tmin;
    __m128 t1 = tmax;
    for (int i = 0; i < 3; i++) {
      const __m128 tn = distance (mNegative[i] ? upper[i] : lower[i], mOrigin[i], mInverse[i]);
      const __m128 tf = distance (mNegative[i] ? lower[i] : upper[i], mOrigin[i], mInverse[i]);
      t0 = _mm_max_ps (tn, t0);
      t1 = _mm_min_ps (tf, t1);
    }
    const __m128 slack = _mm_mul_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), t1), _mm_set1_ps (FAR_SLACK));
    near = t0;
    return _mm_movemask_ps (_mm_cmple_ps (t0, _mm_add_ps (t1, slack)));
  }
};

}  // namespace

// Asks for an entry's memory as soon as its box is hit: the walk of one ray
// waits mostly on memory, and the loads of all children hit then overlap.
// Inlined into the walk, where a call per child costs a good part of a
// short segment's time.
__attribute__ ((always_inline)) inline void BVHTree::prefetch (const Entry &entry) const {
  const char *memory = entry.mCount == 0 ? reinterpret_cast<const char *> (mNodes.data () + entry.mChild)
                                         : reinterpret_cast<const char *> (mBlocks.data () + entry.mChild);
  _mm_prefetch (memory, _MM_HINT_T0);
  _mm_prefetch (memory + 64, _MM_HINT_T0);
  if (entry.mCount != 0)
    _mm_prefetch (memory + 128, _MM_HINT_T0);
}

namespace {

bool finite_ray (const BVHTree::Ray &ray) {
  for (int i = 0; i < 3; i++)
    if (!std::isfinite (ray.mOrigin[std::size_t (i)]))
      return false;
  return ray.mTMin <= ray.mTMax;
}

bool overlaps (const float (&lower)[3], const float (&upper)[3], const BVHTree::Box &box) {
  for (int i = 0; i < 3; i++)
    if (!(lower[i] <= box.mUpper[std::size_t (i)] && upper[i] >= box.mLower[std::size_t (i)]))
      return false;
  return true;
}

}  // namespace

template <bool ANY_HIT>
bool BVHTree::walk (const Ray &ray, Hit *hit) const {
  if (mNodes.empty () || !finite_ray (ray))
    return false;
  ShearedRay sheared;
  if (!sheared.make (ray.mOrigin, ray.mDirection))
    return false;
  const SlabRay slab (ray);
  const float tmin = ray.mTMin;
  const __m128 tmin4 = _mm_set1_ps (tmin);
  float tbest = ray.mTMax;
  TriangleHit best {};
  std::uint32_t best_index = 0;
  bool found = false;
  Entry stack[STACK_SIZE];
  int depth = 0;
  Entry current {0, 0, tmin};
  while (true) {
    if (current.mCount == 0) {
      const Node4 &node = mNodes[current.mChild];
      __m128 near_lanes;
      int mask = slab.hit (node, tmin4, _mm_set1_ps (tbest), near_lanes);
      if (ANY_HIT && mask != 0) {
        // Any hit ends the walk, so the order of the children does not
        // matter: the first goes on, the others wait.
        const int first = __builtin_ctz (unsigned (mask));
        mask &= mask - 1;
        while (mask != 0) {
          const int k = __builtin_ctz (unsigned (mask));
          mask &= mask - 1;
          stack[depth++] = Entry {node.mChild[k], node.mCount[k], 0.0f};
          prefetch (stack[depth - 1]);
        }
        current = Entry {node.mChild[first], node.mCount[first], 0.0f};
        prefetch (current);
        continue;
      }
      if (mask != 0) {
        alignas (16) float near[4];
        _mm_store_ps (near, near_lanes);
        // The children hit, nearest first; the others wait, farthest lowest.
        Entry children[4];
        int m = 0;
        while (mask != 0) {
          const int k = __builtin_ctz (unsigned (mask));
          mask &= mask - 1;
          Entry child {node.mChild[k], node.mCount[k], near[k]};
          prefetch (child);
          int i = m++;
          for (; i > 0 && children[i - 1].mNear > child.mNear; i--)
            children[i] = children[i - 1];
          children[i] = child;
        }
        for (int i = m - 1; i >= 1; i--)
          stack[depth++] = children[i];
        current = children[0];
        continue;
      }
    } else {
      const Triangle4 *block = mBlocks.data () + current.mChild;
      for (std::uint32_t i = 0; i < current.mCount; i += 4, block++) {
        const int lanes = current.mCount - i < 4 ? int (current.mCount - i) : 4;
        TriangleHit hits[4];
        const int found_lanes = intersect_triangle4 (sheared, *block, lanes, tmin, tbest, hits);
        if (ANY_HIT && found_lanes != 0)
          return true;
        for (int hit_lanes = found_lanes; hit_lanes != 0; hit_lanes &= hit_lanes - 1) {
          const int k = __builtin_ctz (unsigned (hit_lanes));
          // The smallest t wins, and of equal ones the lower index, whatever
          // the order of the walk.
          if (found && (hits[k].mT > best.mT || (hits[k].mT == best.mT && block->mIndex[k] > best_index)))
            continue;
          best = hits[k];
          best_index = block->mIndex[k];
          tbest = hits[k].mT;
          found = true;
        }
      }
    }
    // The next waiting entry that the segment, shortened by the hits so far, still reaches.
    while (true) {
      if (depth == 0) {
        if (!ANY_HIT && found) {
          hit->mT = best.mT;
          hit->mIndex = best_index;
          hit->mBarycentric = {best.mB0, best.mB1, best.mB2};
        }
        return found;
      }
      depth--;
      // Without hits the segment keeps its length: every waiting entry is met.
      if (ANY_HIT || stack[depth].mNear <= tbest + std::fabs (tbest) * FAR_SLACK)
        break;
    }
    current = stack[depth];
  }
}

bool BVHTree::intersect (const Ray &ray, Hit *hit) const { return walk<false> (ray, hit); }

bool BVHTree::occluded (const Ray &ray) const { return walk<true> (ray, nullptr); }

std::vector<std::uint32_t> BVHTree::intersect (const Box &box) const {
  std::vector<std::uint32_t> ret;
  if (mNodes.empty ())
    return ret;
  for (int i = 0; i < 3; i++)
    if (!(box.mLower[std::size_t (i)] <= box.mUpper[std::size_t (i)]))
      return ret;
  std::uint32_t stack[STACK_SIZE];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const Node4 &node = mNodes[stack[--depth]];
    for (int k = 3; k >= 0; k--) {
      const float lower[3] = {node.mLowerX[k], node.mLowerY[k], node.mLowerZ[k]};
      const float upper[3] = {node.mUpperX[k], node.mUpperY[k], node.mUpperZ[k]};
      // Unused children, and subtrees of NaN triangles only, have inverted boxes.
      if (!(lower[0] <= upper[0] && lower[1] <= upper[1] && lower[2] <= upper[2]))
        continue;
      if (!overlaps (lower, upper, box))
        continue;
      if (node.mCount[k] == 0) {
        stack[depth++] = node.mChild[k];
        continue;
      }
      for (std::uint32_t i = 0; i < node.mCount[k]; i++) {
        const Triangle4 &block = mBlocks[std::size_t (node.mChild[k] + i / 4)];
        const std::uint32_t lane = i % 4;
        Vec3f corners[3];
        for (int v = 0; v < 3; v++)
          corners[v] = {block.mVertex[v][0][lane], block.mVertex[v][1][lane], block.mVertex[v][2][lane]};
        const Bounds bounds = triangle_bounds (corners);
        if (overlaps (bounds.mLower, bounds.mUpper, box))
          ret.push_back (block.mIndex[lane]);
      }
    }
  }
  std::sort (ret.begin (), ret.end ());
  return ret;
}

}  // namespace acc
