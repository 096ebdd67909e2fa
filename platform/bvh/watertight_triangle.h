#pragma once
// The watertight ray-triangle test (Woop, Benthin and Wald, 2013): every
// vertex is moved into a frame in which the ray runs along +z from the origin,
// and the hit is decided by the signs of three 2-D edge functions. Two
// triangles sharing an edge compute that edge's function from the same moved
// vertices in the opposite order, so the values are exact negations; a value
// that comes out as zero is computed again in double, where the products of
// floats are exact and the sign is right. Hence no ray passes between two
// triangles of a closed mesh.

#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "platform/bvh/bvh_tree.h"

namespace acc {

// The per-ray part of the test: the axis along which the ray runs fastest
// and the shear that maps the ray onto +z.
struct ShearedRay {
  Vec3f mOrigin;
  int mKx;
  int mKy;
  int mKz;
  float mSx;
  float mSy;
  float mSz;

  // False for a direction of zero length or one with a NaN or infinity.
  bool make (const Vec3f &origin, const Vec3f &direction) {
    mOrigin = origin;
    const float magnitude[3] = {std::fabs (direction[0]), std::fabs (direction[1]), std::fabs (direction[2])};
    mKz = 0;
    if (magnitude[1] > magnitude[mKz])
      mKz = 1;
    if (magnitude[2] > magnitude[mKz])
      mKz = 2;
    if (!(magnitude[mKz] > 0.0f) || !std::isfinite (magnitude[0] + magnitude[1] + magnitude[2]))
      return false;
    mKx = (mKz + 1) % 3;
    mKy = (mKx + 1) % 3;
    // Keeps the winding, so that det has one sign for each face of a triangle.
    if (direction[mKz] < 0.0f) {
      const int previous_kx = mKx;
      mKx = mKy;
      mKy = previous_kx;
    }
    mSx = direction[mKx] / direction[mKz];
    mSy = direction[mKy] / direction[mKz];
    mSz = 1.0f / direction[mKz];
    return true;
  }
};

// The hit of one triangle: t and the weights of its three vertices.
struct TriangleHit {
  float mT;
  float mB0;
  float mB1;
  float mB2;
};

// True when the ray hits the triangle at a computed t with tmin <= t <= tmax;
// points on edges and vertices count.
inline bool intersect_triangle (const ShearedRay &ray, const Vec3f &v0, const Vec3f &v1, const Vec3f &v2,
                                const float &tmin, const float &tmax, TriangleHit &out) {
  const int kx = ray.mKx;
  const int ky = ray.mKy;
  const int kz = ray.mKz;
  const float az = v0[kz] - ray.mOrigin[kz];
  const float bz = v1[kz] - ray.mOrigin[kz];
  const float cz = v2[kz] - ray.mOrigin[kz];
  const float ax = (v0[kx] - ray.mOrigin[kx]) - ray.mSx * az;
  const float ay = (v0[ky] - ray.mOrigin[ky]) - ray.mSy * az;
  const float bx = (v1[kx] - ray.mOrigin[kx]) - ray.mSx * bz;
  const float by = (v1[ky] - ray.mOrigin[ky]) - ray.mSy * bz;
  const float cx = (v2[kx] - ray.mOrigin[kx]) - ray.mSx * cz;
  const float cy = (v2[ky] - ray.mOrigin[ky]) - ray.mSy * cz;
  float u = cx * by - cy * bx;
  float v = ax * cy - ay * cx;
  float w = bx * ay - by * ax;
  if (u == 0.0f || v == 0.0f || w == 0.0f) {
    u = float (double (cx) * double (by) - double (cy) * double (bx));
    v = float (double (ax) * double (cy) - double (ay) * double (cx));
    w = float (double (bx) * double (ay) - double (by) * double (ax));
  }
  if ((u < 0.0f || v < 0.0f || w < 0.0f) && (u > 0.0f || v > 0.0f || w > 0.0f))
    return false;
  const float det = u + v + w;
  if (det == 0.0f)
    return false;
  const float t_det = ray.mSz * (u * az + v * bz + w * cz);
  const float t = t_det / det;
  // Written so that a NaN t fails.
  if (!(t >= tmin && t <= tmax))
    return false;
  out.mT = t;
  out.mB0 = u / det;
  out.mB1 = v / det;
  out.mB2 = w / det;
  return true;
}

// The same test on the first `lanes` triangles of a block at once, lane by
// lane the same operations in the same order as intersect_triangle, so the
// results are equal to the bit. Gives the mask of lanes hit; a lane whose
// edge function comes out as zero is left to intersect_triangle, for its
// computation in double.
inline int intersect_triangle4 (const ShearedRay &ray, const BVHTree::Triangle4 &block, const int &lanes,
                                const float &tmin, const float &tmax, TriangleHit (&out)[4]) {
  const int kx = ray.mKx;
  const int ky = ray.mKy;
  const int kz = ray.mKz;
  const auto load = [&] (const int &vertex, const int &axis) { return _mm_load_ps (block.mVertex[vertex][axis]); };
  const __m128 ox = _mm_set1_ps (ray.mOrigin[std::size_t (kx)]);
  const __m128 oy = _mm_set1_ps (ray.mOrigin[std::size_t (ky)]);
  const __m128 oz = _mm_set1_ps (ray.mOrigin[std::size_t (kz)]);
  const __m128 sx = _mm_set1_ps (ray.mSx);
  const __m128 sy = _mm_set1_ps (ray.mSy);
  const __m128 az = _mm_sub_ps (load (0, kz), oz);
  const __m128 bz = _mm_sub_ps (load (1, kz), oz);
  const __m128 cz = _mm_sub_ps (load (2, kz), oz);
  const __m128 ax = _mm_sub_ps (_mm_sub_ps (load (0, kx), ox), _mm_mul_ps (sx, az));
  const __m128 ay = _mm_sub_ps (_mm_sub_ps (load (0, ky), oy), _mm_mul_ps (sy, az));
  const __m128 bx = _mm_sub_ps (_mm_sub_ps (load (1, kx), ox), _mm_mul_ps (sx, bz));
  const __m128 by = _mm_sub_ps (_mm_sub_ps (load (1, ky), oy), _mm_mul_ps (sy, bz));
  const __m128 cx = _mm_sub_ps (_mm_sub_ps (load (2, kx), ox), _mm_mul_ps (sx, cz));
  const __m128 cy = _mm_sub_ps (_mm_sub_ps (load (2, ky), oy), _mm_mul_ps (sy, cz));
  const __m128 u = _mm_sub_ps (_mm_mul_ps (cx, by), _mm_mul_ps (cy, bx));
  const __m128 v = _mm_sub_ps (_mm_mul_ps (ax, cy), _mm_mul_ps (ay, cx));
  const __m128 w = _mm_sub_ps (_mm_mul_ps (bx, ay), _mm_mul_ps (by, ax));
  const __m128 zero = _mm_setzero_ps ();
  const int used = (1 << lanes) - 1;
  const int exact = _mm_movemask_ps (
      _mm_or_ps (_mm_or_ps (_mm_cmpeq_ps (u, zero), _mm_cmpeq_ps (v, zero)), _mm_cmpeq_ps (w, zero)));
  const __m128 negative = _mm_or_ps (_mm_or_ps (_mm_cmplt_ps (u, zero), _mm_cmplt_ps (v, zero)), _mm_cmplt_ps (w, zero));
  const __m128 positive = _mm_or_ps (_mm_or_ps (_mm_cmpgt_ps (u, zero), _mm_cmpgt_ps (v, zero)), _mm_cmpgt_ps (w, zero));
  const __m128 det = _mm_add_ps (_mm_add_ps (u, v), w);
  const __m128 t_det = _mm_mul_ps (
      _mm_set1_ps (ray.mSz), _mm_add_ps (_mm_add_ps (_mm_mul_ps (u, az), _mm_mul_ps (v, bz)), _mm_mul_ps (w, cz)));
  const __m128 t = _mm_div_ps (t_det, det);
  // A NaN t fails both comparisons.
  const __m128 inside = _mm_and_ps (_mm_cmpge_ps (t, _mm_set1_ps (tmin)), _mm_cmple_ps (t, _mm_set1_ps (tmax)));
  const __m128 hit = _mm_and_ps (_mm_andnot_ps (_mm_and_ps (negative, positive), inside), _mm_cmpneq_ps (det, zero));
  int ret = _mm_movemask_ps (hit) & used & ~exact;
  if (ret != 0) {
    alignas (16) float values[4][4];
    _mm_store_ps (values[0], t);
    _mm_store_ps (values[1], _mm_div_ps (u, det));
    _mm_store_ps (values[2], _mm_div_ps (v, det));
    _mm_store_ps (values[3], _mm_div_ps (w, det));
    for (int i = 0; i < 4; i++)
      out[i] = TriangleHit {values[0][i], values[1][i], values[2][i], values[3][i]};
  }
  for (int exact_lanes = exact & used; exact_lanes != 0; exact_lanes &= exact_lanes - 1) {
    const int i = __builtin_ctz (unsigned (exact_lanes));
    const auto vertex = [&] (const int &k) {
      return Vec3f {block.mVertex[k][0][i], block.mVertex[k][1][i], block.mVertex[k][2][i]};
    };
    if (intersect_triangle (ray, vertex (0), vertex (1), vertex (2), tmin, tmax, out[i]))
      ret |= 1 << i;
  }
  return ret;
}

}  // namespace acc
