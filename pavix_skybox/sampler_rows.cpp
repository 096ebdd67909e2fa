#include "pavix_skybox/sampler_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstring>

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

// The eight bytes at each of the four offsets, one to a 64-bit lane.
__attribute__ ((target ("avx2"))) inline __m256i fetch_corners (const unsigned char *bytes, const __m128i &offsets) {
  long long word[4];
  std::memcpy (&word[0], bytes + _mm_cvtsi128_si32 (offsets), sizeof (word[0]));
  std::memcpy (&word[1], bytes + _mm_extract_epi32 (offsets, 1), sizeof (word[1]));
  std::memcpy (&word[2], bytes + _mm_extract_epi32 (offsets, 2), sizeof (word[2]));
  std::memcpy (&word[3], bytes + _mm_extract_epi32 (offsets, 3), sizeof (word[3]));
  return _mm256_setr_epi64x (word[0], word[1], word[2], word[3]);
}

// The byte shuffle that takes channel k of a lane's left corner (byte k)
// and right corner (byte 3 + k) to two 32-bit lanes, in each 128-bit half.
__attribute__ ((target ("avx2"))) inline __m256i corner_channel (const char &k) {
  return _mm256_setr_epi8 (k, -1, -1, -1, char (3 + k), -1, -1, -1, char (8 + k), -1, -1, -1, char (11 + k), -1, -1,
                           -1, k, -1, -1, -1, char (3 + k), -1, -1, -1, char (8 + k), -1, -1, -1, char (11 + k), -1,
                           -1, -1);
}

// Four points at a time in the lanes of AVX2 registers, each lane with the
// same operations in the same order as one point of sample_points (no fused
// multiply-add), so the bytes are the same. It stops before the first four
// that hold a weight the checks would refuse and says how far it came; the
// caller goes on from there one point at a time, which fails with the text.
//
// The two corners of a lane in one row are fetched together, as the eight
// bytes from the left one's first byte. A four
// where a right corner is not the pixel after its left one (a wrapped or held
// edge column), or whose fetch would reach past the last pixel, is sampled
// one point at a time. The byte offsets are whole numbers below 2^31, exact
// in double.
//
// The sums need no holding to [0, 255]: every term is a product of values in
// [0, 255] and [0, 1], so a sum is at least 0 and below 256, and truncating
// it gives what truncating the held sum gives.
template <class COLUMNS>
__attribute__ ((target ("avx2"))) Kovo::LENGTH sample_fours (const LAYOUT &layout, const SAMPLER_POINT *points,
                                                            SAMPLER_PIXEL *out, const Kovo::LENGTH &count) {
  const Kovo::LENGTH end_byte = 3 * ((layout.mCY - 1) * layout.mCW + layout.mCK + layout.mCX);
  if (end_byte > 0X7FFFFFFF)
    return 0;
  const __m256d width = _mm256_set1_pd (double (layout.mCX));
  const __m256d height = _mm256_set1_pd (double (layout.mCY));
  const __m256d width_end = _mm256_sub_pd (width, _mm256_set1_pd (ConsistencyProc::EDGE_GAP));
  const __m256d height_end = _mm256_sub_pd (height, _mm256_set1_pd (ConsistencyProc::EDGE_GAP));
  const __m256d zero = _mm256_setzero_pd ();
  const __m256d one = _mm256_set1_pd (1);
  const __m256d half = _mm256_set1_pd (0.5);
  const __m256d three = _mm256_set1_pd (3);
  const __m256d last_column = _mm256_set1_pd (double (layout.mCX - 1));
  const __m256d last_row = _mm256_set1_pd (double (layout.mCY - 1));
  const __m256d row_bytes = _mm256_set1_pd (double (3 * layout.mCW));
  const __m256d origin_bytes = _mm256_set1_pd (double (3 * layout.mCK));
  // The largest byte offset from which eight bytes lie inside the pixels.
  const __m256d last_fetch = _mm256_set1_pd (double (end_byte - 8));
  // Channel k of the two corners of each lane, one to a 32-bit lane, the
  // lanes then ordered left corners first.
  const __m256i spread[3] = {corner_channel (0), corner_channel (1), corner_channel (2)};
  const __m256i by_corner = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
  // The three bytes of each of the four 32-bit lanes, packed to twelve.
  const __m128i pack = _mm_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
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
    // Away from the edge columns the left corner is column qx - 1 and the
    // right one column qx; the rows are qy - 1 and qy, held inside.
    const __m256d inner =
        _mm256_and_pd (_mm256_cmp_pd (qx, one, _CMP_GE_OQ), _mm256_cmp_pd (qx, last_column, _CMP_LE_OQ));
    const __m256d left_bytes = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (qx, one), three), origin_bytes);
    const __m256d upper_offsets =
        _mm256_add_pd (_mm256_mul_pd (_mm256_max_pd (_mm256_sub_pd (qy, one), zero), row_bytes), left_bytes);
    const __m256d lower_offsets = _mm256_add_pd (_mm256_mul_pd (_mm256_min_pd (qy, last_row), row_bytes), left_bytes);
    const __m256d inside =
        _mm256_and_pd (inner, _mm256_and_pd (_mm256_cmp_pd (upper_offsets, last_fetch, _CMP_LE_OQ),
                                             _mm256_cmp_pd (lower_offsets, last_fetch, _CMP_LE_OQ)));
    if (_mm256_movemask_pd (inside) != 0xF) {
      sample_points<COLUMNS> (layout, points, out, i, i + 4);
      continue;
    }
    // Each lane: the six bytes of its left and right corner, and two more.
    const __m256i upper = fetch_corners (bytes, _mm256_cvttpd_epi32 (upper_offsets));
    const __m256i lower = fetch_corners (bytes, _mm256_cvttpd_epi32 (lower_offsets));
    const __m256d rest_x = _mm256_sub_pd (one, wx);
    const __m256d rest_y = _mm256_sub_pd (one, wy);
    __m128i packed = _mm_setzero_si128 ();
    for (int k = 0; k < 3; k++) {
      // Channel k of the left corners in the low half, of the right ones in the high half.
      const __m256i upper_channel = _mm256_permutevar8x32_epi32 (_mm256_shuffle_epi8 (upper, spread[k]), by_corner);
      const __m256i lower_channel = _mm256_permutevar8x32_epi32 (_mm256_shuffle_epi8 (lower, spread[k]), by_corner);
      const __m256d p00 = _mm256_cvtepi32_pd (_mm256_castsi256_si128 (upper_channel));
      const __m256d p10 = _mm256_cvtepi32_pd (_mm256_extracti128_si256 (upper_channel, 1));
      const __m256d p01 = _mm256_cvtepi32_pd (_mm256_castsi256_si128 (lower_channel));
      const __m256d p11 = _mm256_cvtepi32_pd (_mm256_extracti128_si256 (lower_channel, 1));
      // 0 + t is t for the first term, which is not negative.
      __m256d sum = _mm256_mul_pd (_mm256_mul_pd (p00, wx), wy);
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (p10, rest_x), wy));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (p01, wx), rest_y));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (p11, rest_x), rest_y));
      packed = _mm_or_si128 (packed, _mm_slli_epi32 (_mm256_cvttpd_epi32 (sum), 8 * k));
    }
    alignas (16) unsigned char twelve[16];
    _mm_store_si128 (reinterpret_cast<__m128i *> (twelve), _mm_shuffle_epi8 (packed, pack));
    std::memcpy (&out[i][0], twelve, 12);
  }
  return i;
}

#endif

bool processor_has_avx2 () {
#if defined(__x86_64__)
  static const bool ret = __builtin_cpu_supports ("avx2");
  return ret;
#else
  return false;
#endif
}

template <class COLUMNS>
void sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                  const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel) {
  dynamic_assert (image.cw () > 0);
  const LAYOUT layout = image.layout ();
  [[maybe_unused]] const SAMPLER_KERNEL chosen = chosen_sampler_kernel (kernel);
  Kovo::LENGTH done = 0;
#if defined(__x86_64__)
  if (chosen == SAMPLER_KERNEL::AVX2)
    done = sample_fours<COLUMNS> (layout, points, out, count);
#endif
  sample_points<COLUMNS> (layout, points, out, done, count);
}

}  // namespace

SAMPLER_KERNEL chosen_sampler_kernel (const SAMPLER_KERNEL &kernel) {
  if (kernel == SAMPLER_KERNEL::AVX2)
    dynamic_assert (processor_has_avx2 ());
  if (kernel == SAMPLER_KERNEL::SCALAR || !processor_has_avx2 ())
    return SAMPLER_KERNEL::SCALAR;
  return SAMPLER_KERNEL::AVX2;
}

void spherical_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                            const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel) {
  sampler_row<Bilinear::SphericalColumns> (image, points, out, count, kernel);
}

void texture_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                          const Kovo::LENGTH &count, const SAMPLER_KERNEL &kernel) {
  sampler_row<Bilinear::TextureColumns> (image, points, out, count, kernel);
}

}  // namespace Pavix
