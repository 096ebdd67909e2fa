#pragma once
// The split rule of the build: binned surface-area heuristic over the
// centroids of the triangles' boxes, 32 bins per axis (in ranges of fewer
// triangles, one bin per triangle, at least 4). A range becomes a leaf when
// it holds one triangle, or at most MAX_LEAF_SIZE triangles and no split is
// cheaper than testing them all. Ranges whose centroids coincide, and every
// range at depth MAX_SAH_DEPTH or below, are cut in the middle, which bounds
// the depth of the tree. Everything here is a function of the range's
// contents alone, so the tree does not depend on which thread builds which
// part.

#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <utility>

#include "platform/bvh/bvh_tree.h"

namespace acc {

inline constexpr int BIN_COUNT = 32;
inline constexpr LENGTH MAX_LEAF_SIZE = 8;
inline constexpr LENGTH MAX_SAH_DEPTH = 48;
// The cost of visiting a node, in triangle tests; measured on scan-like
// scenes, the 4-wide walk does best with leaves of up to 8 at this cost.
inline constexpr float TRAVERSAL_COST = 2.0f;

// Infinite-empty bounds; growing by a NaN leaves them as they are.
struct Bounds {
  float mLower[3] = {INFINITY, INFINITY, INFINITY};
  float mUpper[3] = {-INFINITY, -INFINITY, -INFINITY};

  void grow (const float (&lower)[3], const float (&upper)[3]) {
    for (int i = 0; i < 3; i++) {
      mLower[i] = lower[i] < mLower[i] ? lower[i] : mLower[i];
      mUpper[i] = upper[i] > mUpper[i] ? upper[i] : mUpper[i];
    }
  }
};

// The box of a triangle. A triangle with a coordinate that is NaN or infinite
// has no place in space: its box is NaN throughout, which no box comparison
// accepts and growing skips.
inline Bounds triangle_bounds (const Vec3f (&vertex)[3]) {
  Bounds ret;
  for (int k = 0; k < 3; k++) {
    const float point[3] = {vertex[k][0], vertex[k][1], vertex[k][2]};
    ret.grow (point, point);
  }
  for (int k = 0; k < 3; k++) {
    if (!std::isfinite (vertex[k][0]) || !std::isfinite (vertex[k][1]) || !std::isfinite (vertex[k][2])) {
      for (int i = 0; i < 3; i++) {
        ret.mLower[i] = NAN;
        ret.mUpper[i] = NAN;
      }
    }
  }
  return ret;
}

// One triangle while building: its box and its index in the mesh, laid out
// for 4-wide loads of either corner.
struct alignas (16) PrimRef {
  float mLower[3];
  std::uint32_t mIndex;
  float mUpper[3];
  std::uint32_t mPad;
};

// A box in SSE registers; lane 3 is never read. Growing by a NaN leaves the
// box as it was: the SSE minimum and maximum give their second operand when
// either is NaN, and the box is always that operand.
struct Box4 {
  __m128 mLower = _mm_set1_ps (INFINITY);
  __m128 mUpper = _mm_set1_ps (-INFINITY);

  void grow (const __m128 &lower, const __m128 &upper) {
    mLower = _mm_min_ps (lower, mLower);
    mUpper = _mm_max_ps (upper, mUpper);
  }

  void grow (const Box4 &that) { grow (that.mLower, that.mUpper); }

  // Half the surface area, the measure of the heuristic.
  float half_area () const {
    alignas (16) float d[4];
    _mm_store_ps (d, _mm_sub_ps (mUpper, mLower));
    return d[0] * d[1] + d[1] * d[2] + d[2] * d[0];
  }

  void store (float (&lower)[3], float (&upper)[3]) const {
    alignas (16) float lower_lanes[4];
    alignas (16) float upper_lanes[4];
    _mm_store_ps (lower_lanes, mLower);
    _mm_store_ps (upper_lanes, mUpper);
    for (int i = 0; i < 3; i++) {
      lower[i] = lower_lanes[i];
      upper[i] = upper_lanes[i];
    }
  }
};

// A corner with lane 3 cleared: that lane holds the index, whose bits read as
// a denormal float, and arithmetic on denormals is many times slower.
inline __m128 xyz_of (const float *corner) {
  return _mm_and_ps (_mm_load_ps (corner), _mm_castsi128_ps (_mm_set_epi32 (0, -1, -1, -1)));
}
inline __m128 lower_of (const PrimRef &ref) { return xyz_of (ref.mLower); }
inline __m128 upper_of (const PrimRef &ref) { return xyz_of (ref.mUpper); }
// Twice the centre of the box, which orders the same way.
inline __m128 centroid_of (const PrimRef &ref) { return _mm_add_ps (lower_of (ref), upper_of (ref)); }

// A run of PrimRefs with its box and the bounds of its centroids.
struct BuildRange {
  LENGTH mBegin;
  LENGTH mEnd;
  Box4 mBox;
  Box4 mCentroid;
  LENGTH mDepth;

  LENGTH size () const { return mEnd - mBegin; }
};

namespace Private {

// The bins of a PrimRef on the three axes, held to [0, last]; a NaN falls
// into bin 0. Binning and partitioning both use this one computation.
struct Binner {
  __m128 mLower;
  __m128 mScale;
  __m128 mLast;

  void bins (const PrimRef &ref, int (&out)[3]) const {
    __m128 position = _mm_mul_ps (_mm_sub_ps (centroid_of (ref), mLower), mScale);
    position = _mm_max_ps (position, _mm_setzero_ps ());
    position = _mm_min_ps (position, mLast);
    // Lane by lane from the register, not through memory, whose forwarding of
    // one wide store to narrow loads would stall.
    const __m128i bin = _mm_cvttps_epi32 (position);
    out[0] = _mm_cvtsi128_si32 (bin);
    out[1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (bin, 0x55));
    out[2] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (bin, 0xAA));
  }
};

inline void grow_side (BuildRange &side, const PrimRef &ref) {
  side.mBox.grow (lower_of (ref), upper_of (ref));
  const __m128 centroid = centroid_of (ref);
  side.mCentroid.grow (centroid, centroid);
}

// Cuts the range at middle, with the bounds of both halves.
inline void cut_at (PrimRef *refs, const BuildRange &range, const LENGTH &middle, BuildRange &left,
                    BuildRange &right) {
  left = BuildRange {range.mBegin, middle, {}, {}, range.mDepth + 1};
  right = BuildRange {middle, range.mEnd, {}, {}, range.mDepth + 1};
  for (LENGTH i = range.mBegin; i < middle; i++)
    grow_side (left, refs[i]);
  for (LENGTH i = middle; i < range.mEnd; i++)
    grow_side (right, refs[i]);
}

}  // namespace Private

// False when the range is to be a leaf; otherwise reorders its PrimRefs into
// the two halves left and right. Small ranges use one bin per triangle, so
// that a small node costs little more than its triangles.
inline bool split_range (PrimRef *refs, const BuildRange &range, BuildRange &left, BuildRange &right) {
  const LENGTH n = range.size ();
  if (n <= 1)
    return false;
  if (range.mDepth >= MAX_SAH_DEPTH) {
    Private::cut_at (refs, range, range.mBegin + n / 2, left, right);
    return true;
  }
  const int nbins = n >= BIN_COUNT ? BIN_COUNT : (n < 4 ? 4 : int (n));
  float centroid_lower[3];
  float centroid_upper[3];
  range.mCentroid.store (centroid_lower, centroid_upper);
  alignas (16) float scale[4] = {0, 0, 0, 0};
  bool active[3];
  for (int a = 0; a < 3; a++) {
    const float extent = centroid_upper[a] - centroid_lower[a];
    active[a] = extent > 0.0f && extent < INFINITY;
    scale[a] = active[a] ? float (nbins) / extent : 0.0f;
  }
  if (!active[0] && !active[1] && !active[2]) {
    if (n <= MAX_LEAF_SIZE)
      return false;
    Private::cut_at (refs, range, range.mBegin + n / 2, left, right);
    return true;
  }
  const Private::Binner binner {range.mCentroid.mLower, _mm_load_ps (scale), _mm_set1_ps (float (nbins - 1))};
  // Only the bins in use are cleared: a small range has few.
  __m128 bin_lower[3][BIN_COUNT];
  __m128 bin_upper[3][BIN_COUNT];
  LENGTH counts[3][BIN_COUNT];
  for (int a = 0; a < 3; a++) {
    for (int b = 0; b < nbins; b++) {
      bin_lower[a][b] = _mm_set1_ps (INFINITY);
      bin_upper[a][b] = _mm_set1_ps (-INFINITY);
      counts[a][b] = 0;
    }
  }
  for (LENGTH i = range.mBegin; i < range.mEnd; i++) {
    const PrimRef &ref = refs[i];
    int b[3];
    binner.bins (ref, b);
    const __m128 lower = lower_of (ref);
    const __m128 upper = upper_of (ref);
    for (int a = 0; a < 3; a++) {
      bin_lower[a][b[a]] = _mm_min_ps (lower, bin_lower[a][b[a]]);
      bin_upper[a][b[a]] = _mm_max_ps (upper, bin_upper[a][b[a]]);
      counts[a][b[a]]++;
    }
  }
  // Split s puts bins 0 .. s - 1 to the left; the first cheapest one wins.
  float best = INFINITY;
  int best_axis = -1;
  int best_split = 0;
  for (int a = 0; a < 3; a++) {
    if (!active[a])
      continue;
    float right_cost[BIN_COUNT];
    Box4 box;
    LENGTH count = 0;
    for (int s = nbins - 1; s >= 1; s--) {
      box.grow (bin_lower[a][s], bin_upper[a][s]);
      count += counts[a][s];
      right_cost[s] = count > 0 ? box.half_area () * float (count) : INFINITY;
    }
    box = Box4 {};
    count = 0;
    for (int s = 1; s < nbins; s++) {
      box.grow (bin_lower[a][s - 1], bin_upper[a][s - 1]);
      count += counts[a][s - 1];
      if (count == 0 || count == n)
        continue;
      const float cost = box.half_area () * float (count) + right_cost[s];
      if (cost < best) {
        best = cost;
        best_axis = a;
        best_split = s;
      }
    }
  }
  if (best_axis < 0) {
    if (n <= MAX_LEAF_SIZE)
      return false;
    Private::cut_at (refs, range, range.mBegin + n / 2, left, right);
    return true;
  }
  const float area = range.mBox.half_area ();
  if (n <= MAX_LEAF_SIZE && float (n) * area <= TRAVERSAL_COST * area + best)
    return false;
  // Two-pointer partition; every PrimRef is classified once, on its way
  // into the bounds of its side.
  left = BuildRange {range.mBegin, range.mBegin, {}, {}, range.mDepth + 1};
  right = BuildRange {range.mEnd, range.mEnd, {}, {}, range.mDepth + 1};
  const int a = best_axis;
  const auto goes_left = [&] (const PrimRef &ref) {
    int b[3];
    binner.bins (ref, b);
    return b[a] < best_split;
  };
  LENGTH i = range.mBegin;
  LENGTH j = range.mEnd;
  while (true) {
    while (i < j && goes_left (refs[i]))
      Private::grow_side (left, refs[i++]);
    while (i < j && !goes_left (refs[j - 1]))
      Private::grow_side (right, refs[--j]);
    if (i >= j)
      break;
    std::swap (refs[i], refs[j - 1]);
    Private::grow_side (left, refs[i++]);
    Private::grow_side (right, refs[--j]);
  }
  left.mEnd = i;
  right.mBegin = i;
  return true;
}

}  // namespace acc
