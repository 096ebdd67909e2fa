#include "pavix_skybox/sampler_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kovo/core/dynamic_assert.h"
#include "kovo/math/math_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/bilinear_terms.h"

namespace Pavix {

namespace {

using LAYOUT = SAMPLER_IMAGE::LAYOUT_PACK;

// The four-at-a-time kernel reads the pixels as bytes, three to a pixel.
static_assert (sizeof (SAMPLER_PIXEL) == 3);

// Points from `first` on, one at a time, with the per-call sampler's steps in
// the same order; a refused point fails with its text.
template <class COLUMNS>
void sample_points (const LAYOUT &layout, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                    const Kovo::LENGTH &first, const Kovo::LENGTH &count) {
  using FLOAT = double;
  const __int64 width = layout.mCX;
  const __int64 height = layout.mCY;
  const ConsistencyProc::INDEX size {width, height};
  for (Kovo::LENGTH i = first; i < count; i++) {
    const ConsistencyProc::VECTOR pixel = ConsistencyProc::compute_uv_to_pixel (points[i][0], points[i][1], size);
    const __int64 qx = Kovo::Private::floor_to_int64 (pixel[0] + 0.5);
    const __int64 qy = Kovo::Private::floor_to_int64 (pixel[1] + 0.5);
    // The weights, named for the failure texts.
    const FLOAT r9x = (double (qx) + 0.5) - pixel[0];
    dynamic_assert (r9x >= FLOAT (0));
    dynamic_assert (r9x <= FLOAT (1));
    const FLOAT r13x = (double (qy) + 0.5) - pixel[1];
    dynamic_assert (r13x >= FLOAT (0));
    dynamic_assert (r13x <= FLOAT (1));
    const __int64 x0 = COLUMNS::left (qx, width);
    const __int64 x1 = COLUMNS::right (qx, width);
    const __int64 y0 = Kovo::_MAX_ (qy - 1, __int64 (0));
    const __int64 y1 = Kovo::_MIN_ (qy, height - 1);
    const SAMPLER_PIXEL *const row0 = layout.mAddress + y0 * layout.mCW + layout.mCK;
    const SAMPLER_PIXEL *const row1 = layout.mAddress + y1 * layout.mCW + layout.mCK;
    const SAMPLER_PIXEL &p00 = row0[x0];
    const SAMPLER_PIXEL &p10 = row0[x1];
    const SAMPLER_PIXEL &p01 = row1[x0];
    const SAMPLER_PIXEL &p11 = row1[x1];
    for (Kovo::LENGTH k = 0; k < 3; k++)
      out[i][k] = Bilinear::channel (p00[k], p10[k], p01[k], p11[k], r9x, r13x);
  }
}

#if defined(__x86_64__)

// Four points at a time in the lanes of AVX2 registers, each lane with the
// same operations in the same order as one point of sample_points (no fused
// multiply-add), so the bytes are the same. It stops before the first four
// that hold a weight the checks would refuse and says how far it came; the
// caller goes on from there one point at a time, which fails with the text.
template <bool SPHERICAL>
__attribute__ ((target ("avx2"))) Kovo::LENGTH sample_fours (const LAYOUT &layout, const SAMPLER_POINT *points,
                                                            SAMPLER_PIXEL *out, const Kovo::LENGTH &count) {
  const __m256d width = _mm256_set1_pd (double (layout.mCX));
  const __m256d height = _mm256_set1_pd (double (layout.mCY));
  const __m256d width_end = _mm256_sub_pd (width, _mm256_set1_pd (ConsistencyProc::EDGE_GAP));
  const __m256d height_end = _mm256_sub_pd (height, _mm256_set1_pd (ConsistencyProc::EDGE_GAP));
  const __m256d zero = _mm256_setzero_pd ();
  const __m256d one = _mm256_set1_pd (1);
  const __m256d half = _mm256_set1_pd (0.5);
  const __m256d full = _mm256_set1_pd (255);
  const int last_column = int (layout.mCX - 1);
  const int last_row = int (layout.mCY - 1);
  const unsigned char *const bytes = &layout.mAddress[0][0];
  Kovo::LENGTH i = 0;
  for (; i + 4 <= count; i += 4) {
    // (u0 v0 u1 v1) and (u2 v2 u3 v3) into (u0 u1 u2 u3) and (v0 v1 v2 v3).
    const __m256d first = _mm256_loadu_pd (&points[i][0]);
    const __m256d second = _mm256_loadu_pd (&points[i + 2][0]);
    const __m256d u = _mm256_permute4x64_pd (_mm256_unpacklo_pd (first, second), 0xD8);
    const __m256d v = _mm256_permute4x64_pd (_mm256_unpackhi_pd (first, second), 0xD8);
    // The position held inside the image: 0 below it, else the smaller of
    // it and the last position.
    const __m256d tu = _mm256_mul_pd (width, u);
    const __m256d tv = _mm256_mul_pd (height, v);
    const __m256d px = _mm256_blendv_pd (_mm256_blendv_pd (tu, width_end, _mm256_cmp_pd (width_end, tu, _CMP_LT_OQ)),
                                         zero, _mm256_cmp_pd (tu, zero, _CMP_LT_OQ));
    const __m256d py = _mm256_blendv_pd (_mm256_blendv_pd (tv, height_end, _mm256_cmp_pd (height_end, tv, _CMP_LT_OQ)),
                                         zero, _mm256_cmp_pd (tv, zero, _CMP_LT_OQ));
    // Both are at least 0.5 here, where the floor is the truncation.
    const __m256d qx = _mm256_floor_pd (_mm256_add_pd (px, half));
    const __m256d qy = _mm256_floor_pd (_mm256_add_pd (py, half));
    const __m256d wx = _mm256_sub_pd (_mm256_add_pd (qx, half), px);
    const __m256d wy = _mm256_sub_pd (_mm256_add_pd (qy, half), py);
    const __m256d valid =
        _mm256_and_pd (_mm256_and_pd (_mm256_cmp_pd (wx, zero, _CMP_GE_OQ), _mm256_cmp_pd (wx, one, _CMP_LE_OQ)),
                       _mm256_and_pd (_mm256_cmp_pd (wy, zero, _CMP_GE_OQ), _mm256_cmp_pd (wy, one, _CMP_LE_OQ)));
    if (_mm256_movemask_pd (valid) != 0xF)
      break;
    alignas (16) int column[4];
    alignas (16) int row[4];
    _mm_store_si128 (reinterpret_cast<__m128i *> (column), _mm256_cvttpd_epi32 (qx));
    _mm_store_si128 (reinterpret_cast<__m128i *> (row), _mm256_cvttpd_epi32 (qy));
    // The four corners of each lane, as byte offsets of their pixels.
    Kovo::LENGTH corner[4][4];
    for (int lane = 0; lane < 4; lane++) {
      int x0 = column[lane] - 1;
      int x1 = column[lane];
      if constexpr (SPHERICAL) {
        x0 = column[lane] == 0 ? last_column : x0;
        x1 = column[lane] == last_column + 1 ? 0 : x1;
      } else {
        x0 = x0 < 0 ? 0 : x0;
        x1 = x1 > last_column ? last_column : x1;
      }
      const int y0 = row[lane] - 1 < 0 ? 0 : row[lane] - 1;
      const int y1 = row[lane] > last_row ? last_row : row[lane];
      const Kovo::LENGTH row0 = Kovo::LENGTH (y0) * layout.mCW + layout.mCK;
      const Kovo::LENGTH row1 = Kovo::LENGTH (y1) * layout.mCW + layout.mCK;
      corner[0][lane] = 3 * (row0 + x0);
      corner[1][lane] = 3 * (row0 + x1);
      corner[2][lane] = 3 * (row1 + x0);
      corner[3][lane] = 3 * (row1 + x1);
    }
    const __m256d rest_x = _mm256_sub_pd (one, wx);
    const __m256d rest_y = _mm256_sub_pd (one, wy);
    alignas (16) int channel[3][4];
    for (int k = 0; k < 3; k++) {
      __m256d terms[4];
      for (int c = 0; c < 4; c++)
        terms[c] = _mm256_cvtepi32_pd (_mm_setr_epi32 (bytes[corner[c][0] + k], bytes[corner[c][1] + k],
                                                       bytes[corner[c][2] + k], bytes[corner[c][3] + k]));
      __m256d sum = zero;
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (terms[0], wx), wy));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (terms[1], rest_x), wy));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (terms[2], wx), rest_y));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (terms[3], rest_x), rest_y));
      sum = _mm256_blendv_pd (sum, zero, _mm256_cmp_pd (sum, zero, _CMP_LT_OQ));
      sum = _mm256_blendv_pd (full, sum, _mm256_cmp_pd (sum, full, _CMP_LT_OQ));
      _mm_store_si128 (reinterpret_cast<__m128i *> (channel[k]), _mm256_cvttpd_epi32 (sum));
    }
    for (int lane = 0; lane < 4; lane++)
      for (int k = 0; k < 3; k++)
        out[i + lane][k] = (unsigned char) (channel[k][lane]);
  }
  return i;
}

bool has_avx2 () {
  static const bool ret = __builtin_cpu_supports ("avx2");
  return ret;
}

#endif

template <class COLUMNS, bool SPHERICAL>
void sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                  const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel) {
  dynamic_assert (image.cw () > 0);
  const LAYOUT layout = image.layout ();
  Kovo::LENGTH done = 0;
#if defined(__x86_64__)
  if (kernel == SAMPLER_KERNEL::BEST && has_avx2 ())
    done = sample_fours<SPHERICAL> (layout, points, out, count);
#endif
  sample_points<COLUMNS> (layout, points, out, done, count);
}

}  // namespace

void spherical_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                            const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel) {
  sampler_row<Bilinear::SphericalColumns, true> (image, points, out, count, kernel);
}

void texture_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                          const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel) {
  sampler_row<Bilinear::TextureColumns, false> (image, points, out, count, kernel);
}

}  // namespace Pavix
