#include "pavix_skybox/sampler_rows.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some results from a variable set to
// itself, which its own uninitialised-use check then reports in our code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

#include <cstdint>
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

// How many points ahead of the four in hand the four-at-a-time kernel asks for the pixels
// of a point, while it samples the points between: a row of the faces
// crosses new lines of the panorama all along, and waiting for each when
// its four comes costs more than the sampling.
constexpr Kovo::LENGTH SAMPLE_AHEAD = 32;
// And how many bytes of points ahead it asks for the points themselves, a
// line a four: a map read once per panorama comes from memory.
constexpr std::uintptr_t POINTS_AHEAD = 1024;

#if defined(__x86_64__)

// The eight bytes at each of the four byte offsets, one to a 64-bit lane:
// each lane broadcast from memory, the four blended into one register.
__attribute__ ((target ("avx2"))) inline __m256i fetch_corners (const unsigned char *bytes, const int *offsets) {
  long long word[4];
  for (int lane = 0; lane < 4; lane++)
    std::memcpy (&word[lane], bytes + offsets[lane], sizeof (word[lane]));
  const __m256i low = _mm256_blend_epi32 (_mm256_set1_epi64x (word[0]), _mm256_set1_epi64x (word[1]), 0x0C);
  const __m256i high = _mm256_blend_epi32 (_mm256_set1_epi64x (word[2]), _mm256_set1_epi64x (word[3]), 0xC0);
  return _mm256_blend_epi32 (low, high, 0xF0);
}

// The byte shuffle that makes each 64-bit lane of fetched corners the bit
// pattern of 2^52 + byte `at` of the lane, once the top two bytes of every
// lane hold those of 2^52: the byte as the lowest mantissa bits, the five
// above it zero, the exponent's two bytes kept.
__attribute__ ((target ("avx2"))) inline __m256i corner_byte (const char &at) {
  return _mm256_setr_epi8 (at, -1, -1, -1, -1, -1, 6, 7, char (8 + at), -1, -1, -1, -1, -1, 14, 15, at, -1, -1, -1,
                           -1, -1, 6, 7, char (8 + at), -1, -1, -1, -1, -1, 14, 15);
}

// What prefetch_corners needs of the image: its width and height, the
// address of its first pixel and the bytes of a row.
struct PrefetchGrid {
  __m128d mScale;
  std::uint64_t mOrigin;
  std::uint64_t mRowBytes;
};

__attribute__ ((target ("avx2"))) inline PrefetchGrid prefetch_grid (const LAYOUT &layout) {
  return {_mm_setr_pd (double (layout.mCX), double (layout.mCY)),
          std::uint64_t (reinterpret_cast<std::uintptr_t> (&layout.mAddress[0][0])) + 3 * std::uint64_t (layout.mCK),
          3 * std::uint64_t (layout.mCW)};
}

// Into the cache: the lines of a point's upper and lower left corner, as
// far as the truncated position tells them without the checks. Only an
// address is formed, in unsigned arithmetic, and nothing is read from it.
__attribute__ ((target ("avx2"))) inline void prefetch_corners (const PrefetchGrid &grid, const SAMPLER_POINT &point) {
  const __m128d position = _mm_sub_pd (_mm_mul_pd (_mm_loadu_pd (&point[0]), grid.mScale), _mm_set1_pd (0.5));
  const std::uint64_t column = std::uint64_t (_mm_cvttsd_si64 (position));
  const std::uint64_t row = std::uint64_t (_mm_cvttsd_si64 (_mm_unpackhi_pd (position, position)));
  const std::uint64_t at = grid.mOrigin + row * grid.mRowBytes + 3 * column;
  _mm_prefetch (reinterpret_cast<const char *> (std::uintptr_t (at)), _MM_HINT_T0);
  _mm_prefetch (reinterpret_cast<const char *> (std::uintptr_t (at + grid.mRowBytes)), _MM_HINT_T0);
}

// What both wide kernels hold in every lane, as plain doubles: the image's
// size, its last column and row, the bytes of a row, the first byte of
// column qx - 1 less 3 qx, and the largest byte offset from which eight
// bytes lie inside the pixels. False for an image the wide kernels leave to
// the one-point kernel: without columns or rows, or with byte offsets
// beyond 32 bits.
struct WideBounds {
  double mWidth;
  double mHeight;
  double mWidthEnd;
  double mHeightEnd;
  double mLastColumn;
  double mLastRow;
  double mRowBytes;
  double mColumnOrigin;
  double mLastFetch;
};

inline bool wide_bounds (const LAYOUT &layout, WideBounds &bounds) {
  if (layout.mCX < 1 || layout.mCY < 1)
    return false;
  const Kovo::LENGTH end_byte = 3 * ((layout.mCY - 1) * layout.mCW + layout.mCK + layout.mCX);
  if (end_byte > 0X7FFFFFFF)
    return false;
  bounds = {double (layout.mCX),
            double (layout.mCY),
            double (layout.mCX) - ConsistencyProc::EDGE_GAP,
            double (layout.mCY) - ConsistencyProc::EDGE_GAP,
            double (layout.mCX - 1),
            double (layout.mCY - 1),
            double (3 * layout.mCW),
            double (3 * layout.mCK - 3),
            double (end_byte - 8)};
  return true;
}

// Four points at a time in the lanes of AVX2 registers, each lane with the
// same operations in the same order as one point of sample_points (no fused
// multiply-add), so the bytes are the same. A four that holds a weight the
// checks would refuse, a right corner that is not the pixel after its left
// one (a wrapped or held edge column), or a fetch that would reach past the
// last pixel is sampled one point at a time, which fails with the text of
// the first refused point, the pixels before it written.
//
// The lanes hold the points in the order 0, 2, 1, 3, as two loads of the
// points unpack into; the bytes are put back in order when stored. The two
// corners of a lane in one row are fetched together, as the eight bytes from
// the left one's first byte; each corner's channel becomes a double by
// taking 2^52 off the double whose lowest mantissa bits are that byte, which
// is the byte's value exactly. The byte offsets are whole numbers below
// 2^31, exact in double, and in an image of one row or more the lower
// row's offsets are never below the upper row's, so checking the lower ones
// checks both fetches.
//
// The position is held inside the image with min and max, which give what
// the per-call sampler's comparisons give: min (end, t) is end only where
// end < t and keeps a NaN t, and max (0, m) is 0 only where m < 0, which is
// where t < 0, since end is positive in an image of one pixel or more. An
// image without columns or rows is left to the one-point kernel.
//
// The sums need no holding to [0, 255]: every term is a product of values in
// [0, 255] and [0, 1], so a sum is at least 0 and below 256, and truncating
// it gives what truncating the held sum gives.
template <class COLUMNS>
__attribute__ ((target ("avx2"))) Kovo::LENGTH sample_fours (const LAYOUT &layout, const SAMPLER_POINT *points,
                                                            SAMPLER_PIXEL *out, const Kovo::LENGTH &count) {
  WideBounds bounds;
  if (!wide_bounds (layout, bounds))
    return 0;
  const __m256d width = _mm256_set1_pd (bounds.mWidth);
  const __m256d height = _mm256_set1_pd (bounds.mHeight);
  const __m256d width_end = _mm256_set1_pd (bounds.mWidthEnd);
  const __m256d height_end = _mm256_set1_pd (bounds.mHeightEnd);
  const __m256d zero = _mm256_setzero_pd ();
  const __m256d one = _mm256_set1_pd (1);
  const __m256d half = _mm256_set1_pd (0.5);
  const __m256d three = _mm256_set1_pd (3);
  const __m256d last_column = _mm256_set1_pd (bounds.mLastColumn);
  const __m256d last_row = _mm256_set1_pd (bounds.mLastRow);
  const __m256d row_bytes = _mm256_set1_pd (bounds.mRowBytes);
  const __m256d column_origin = _mm256_set1_pd (bounds.mColumnOrigin);
  const __m256d last_fetch = _mm256_set1_pd (bounds.mLastFetch);
  const __m256d two_52 = _mm256_set1_pd (4503599627370496.0);
  const __m256i exponent = _mm256_castpd_si256 (two_52);
  // Byte k of a lane's fetch is channel k of its left corner, byte 3 + k of its right one.
  const __m256i left[3] = {corner_byte (0), corner_byte (1), corner_byte (2)};
  const __m256i right[3] = {corner_byte (3), corner_byte (4), corner_byte (5)};
  // The three bytes of each 32-bit lane, packed to twelve in the points' order.
  const __m128i pack = _mm_setr_epi8 (0, 1, 2, 8, 9, 10, 4, 5, 6, 12, 13, 14, -1, -1, -1, -1);
  const unsigned char *const bytes = &layout.mAddress[0][0];
  const PrefetchGrid grid = prefetch_grid (layout);
  // A copy, which the stores of the pixels cannot change.
  const Kovo::LENGTH points_count = count;
  Kovo::LENGTH i = 0;
  for (; i + 4 <= points_count; i += 4) {
    if (i + SAMPLE_AHEAD < points_count)
      prefetch_corners (grid, points[i + SAMPLE_AHEAD]);
    _mm_prefetch (reinterpret_cast<const char *> (std::uintptr_t (points + i) + POINTS_AHEAD), _MM_HINT_T0);
    // (u0 v0 u1 v1) and (u2 v2 u3 v3) into (u0 u2 u1 u3) and (v0 v2 v1 v3).
    const __m256d first = _mm256_loadu_pd (&points[i][0]);
    const __m256d second = _mm256_loadu_pd (&points[i + 2][0]);
    const __m256d u = _mm256_unpacklo_pd (first, second);
    const __m256d v = _mm256_unpackhi_pd (first, second);
    const __m256d px = _mm256_max_pd (zero, _mm256_min_pd (width_end, _mm256_mul_pd (width, u)));
    const __m256d py = _mm256_max_pd (zero, _mm256_min_pd (height_end, _mm256_mul_pd (height, v)));
    // Both are at least 0.5 here, where the floor is the truncation.
    const __m256d qx = _mm256_floor_pd (_mm256_add_pd (px, half));
    const __m256d qy = _mm256_floor_pd (_mm256_add_pd (py, half));
    const __m256d wx = _mm256_sub_pd (_mm256_add_pd (qx, half), px);
    const __m256d wy = _mm256_sub_pd (_mm256_add_pd (qy, half), py);
    const __m256d valid =
        _mm256_and_pd (_mm256_and_pd (_mm256_cmp_pd (wx, zero, _CMP_GE_OQ), _mm256_cmp_pd (wx, one, _CMP_LE_OQ)),
                       _mm256_and_pd (_mm256_cmp_pd (wy, zero, _CMP_GE_OQ), _mm256_cmp_pd (wy, one, _CMP_LE_OQ)));
    // Away from the edge columns the left corner is column qx - 1 and the
    // right one column qx; the rows are qy - 1 and qy, held inside.
    const __m256d left_bytes = _mm256_add_pd (_mm256_mul_pd (qx, three), column_origin);
    const __m256d upper_offsets =
        _mm256_add_pd (_mm256_mul_pd (_mm256_max_pd (_mm256_sub_pd (qy, one), zero), row_bytes), left_bytes);
    const __m256d lower_offsets = _mm256_add_pd (_mm256_mul_pd (_mm256_min_pd (qy, last_row), row_bytes), left_bytes);
    const __m256d inside =
        _mm256_and_pd (_mm256_and_pd (_mm256_cmp_pd (qx, one, _CMP_GE_OQ), _mm256_cmp_pd (qx, last_column, _CMP_LE_OQ)),
                       _mm256_cmp_pd (lower_offsets, last_fetch, _CMP_LE_OQ));
    if (_mm256_movemask_pd (_mm256_and_pd (valid, inside)) != 0xF) {
      sample_points<COLUMNS> (layout, points, out, i, i + 4);
      continue;
    }
    alignas (16) int upper_at[4];
    alignas (16) int lower_at[4];
    _mm_store_si128 (reinterpret_cast<__m128i *> (upper_at), _mm256_cvttpd_epi32 (upper_offsets));
    _mm_store_si128 (reinterpret_cast<__m128i *> (lower_at), _mm256_cvttpd_epi32 (lower_offsets));
    // Read back from memory: four loads cost less than the four extracts
    // the compiler would make of each.
    asm ("" : "+m" (upper_at), "+m" (lower_at));
    // Each lane: the six bytes of its left and right corner, then the two of 2^52's exponent.
    const __m256i upper = _mm256_blend_epi16 (fetch_corners (bytes, upper_at), exponent, 0x88);
    const __m256i lower = _mm256_blend_epi16 (fetch_corners (bytes, lower_at), exponent, 0x88);
    const __m256d rest_x = _mm256_sub_pd (one, wx);
    const __m256d rest_y = _mm256_sub_pd (one, wy);
    __m128i packed = _mm_setzero_si128 ();
    for (int k = 0; k < 3; k++) {
      const __m256d p00 = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_shuffle_epi8 (upper, left[k])), two_52);
      const __m256d p10 = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_shuffle_epi8 (upper, right[k])), two_52);
      const __m256d p01 = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_shuffle_epi8 (lower, left[k])), two_52);
      const __m256d p11 = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_shuffle_epi8 (lower, right[k])), two_52);
      // 0 + t is t for the first term, which is not negative.
      __m256d sum = _mm256_mul_pd (_mm256_mul_pd (p00, wx), wy);
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (p10, rest_x), wy));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (p01, wx), rest_y));
      sum = _mm256_add_pd (sum, _mm256_mul_pd (_mm256_mul_pd (p11, rest_x), rest_y));
      packed = _mm_or_si128 (packed, _mm_slli_epi32 (_mm256_cvttpd_epi32 (sum), 8 * k));
    }
    // The twelve bytes as two eight-byte stores that overlap in the middle.
    const __m128i twelve = _mm_shuffle_epi8 (packed, pack);
    _mm_storel_epi64 (reinterpret_cast<__m128i *> (&out[i][0]), twelve);
    _mm_storel_epi64 (reinterpret_cast<__m128i *> (&out[i][0] + 4), _mm_srli_si128 (twelve, 4));
  }
  return i;
}

// Eight points at a time in the lanes of AVX-512 registers: sample_fours
// with twice its lanes, the same operations in each lane in the same order,
// and the same refusals of an eight to the one-point kernel, so the bytes
// are the same. The lanes hold the points in the order 0, 4, 1, 5, 2, 6, 3,
// 7, as two loads of the points unpack into; one byte permutation puts the
// 24 bytes back in order, and a masked store writes them alone. The
// corners of each lane are gathered as the eight bytes from their byte
// offset.
template <class COLUMNS>
__attribute__ ((target ("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi"))) Kovo::LENGTH sample_eights (
    const LAYOUT &layout, const SAMPLER_POINT *points, SAMPLER_PIXEL *out, const Kovo::LENGTH &count) {
  WideBounds bounds;
  if (!wide_bounds (layout, bounds))
    return 0;
  const __m512d width = _mm512_set1_pd (bounds.mWidth);
  const __m512d height = _mm512_set1_pd (bounds.mHeight);
  const __m512d width_end = _mm512_set1_pd (bounds.mWidthEnd);
  const __m512d height_end = _mm512_set1_pd (bounds.mHeightEnd);
  const __m512d zero = _mm512_setzero_pd ();
  const __m512d one = _mm512_set1_pd (1);
  const __m512d half = _mm512_set1_pd (0.5);
  const __m512d three = _mm512_set1_pd (3);
  const __m512d last_column = _mm512_set1_pd (bounds.mLastColumn);
  const __m512d last_row = _mm512_set1_pd (bounds.mLastRow);
  const __m512d row_bytes = _mm512_set1_pd (bounds.mRowBytes);
  const __m512d column_origin = _mm512_set1_pd (bounds.mColumnOrigin);
  const __m512d last_fetch = _mm512_set1_pd (bounds.mLastFetch);
  const __m512d two_52 = _mm512_set1_pd (4503599627370496.0);
  const __m512i exponent = _mm512_castpd_si512 (two_52);
  // The top 16 bits of every 64-bit lane.
  constexpr __mmask32 EXPONENT_WORDS = 0x88888888u;
  const __m512i left[3] = {_mm512_broadcast_i32x4 (_mm256_castsi256_si128 (corner_byte (0))),
                           _mm512_broadcast_i32x4 (_mm256_castsi256_si128 (corner_byte (1))),
                           _mm512_broadcast_i32x4 (_mm256_castsi256_si128 (corner_byte (2)))};
  const __m512i right[3] = {_mm512_broadcast_i32x4 (_mm256_castsi256_si128 (corner_byte (3))),
                            _mm512_broadcast_i32x4 (_mm256_castsi256_si128 (corner_byte (4))),
                            _mm512_broadcast_i32x4 (_mm256_castsi256_si128 (corner_byte (5)))};
  // Byte k of pixel j is byte k of the 32-bit lane that holds point j.
  alignas (32) char order[32] = {};
  for (int j = 0; j < 8; j++)
    for (int k = 0; k < 3; k++)
      order[3 * j + k] = char (4 * (j < 4 ? 2 * j : 2 * (j - 4) + 1) + k);
  const __m256i pack = _mm256_load_si256 (reinterpret_cast<const __m256i *> (order));
  const unsigned char *const bytes = &layout.mAddress[0][0];
  const PrefetchGrid grid = prefetch_grid (layout);
  const Kovo::LENGTH points_count = count;
  Kovo::LENGTH i = 0;
  for (; i + 8 <= points_count; i += 8) {
    if (i + SAMPLE_AHEAD + 4 < points_count) {
      prefetch_corners (grid, points[i + SAMPLE_AHEAD]);
      prefetch_corners (grid, points[i + SAMPLE_AHEAD + 4]);
    }
    _mm_prefetch (reinterpret_cast<const char *> (std::uintptr_t (points + i) + POINTS_AHEAD), _MM_HINT_T0);
    _mm_prefetch (reinterpret_cast<const char *> (std::uintptr_t (points + i + 4) + POINTS_AHEAD), _MM_HINT_T0);
    const __m512d first = _mm512_loadu_pd (&points[i][0]);
    const __m512d second = _mm512_loadu_pd (&points[i + 4][0]);
    const __m512d u = _mm512_unpacklo_pd (first, second);
    const __m512d v = _mm512_unpackhi_pd (first, second);
    const __m512d px = _mm512_max_pd (zero, _mm512_min_pd (width_end, _mm512_mul_pd (width, u)));
    const __m512d py = _mm512_max_pd (zero, _mm512_min_pd (height_end, _mm512_mul_pd (height, v)));
    const __m512d qx = _mm512_roundscale_pd (_mm512_add_pd (px, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d qy = _mm512_roundscale_pd (_mm512_add_pd (py, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d wx = _mm512_sub_pd (_mm512_add_pd (qx, half), px);
    const __m512d wy = _mm512_sub_pd (_mm512_add_pd (qy, half), py);
    const __mmask8 valid = _mm512_cmp_pd_mask (wx, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask (wx, one, _CMP_LE_OQ) &
                           _mm512_cmp_pd_mask (wy, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask (wy, one, _CMP_LE_OQ);
    const __m512d left_bytes = _mm512_add_pd (_mm512_mul_pd (qx, three), column_origin);
    const __m512d upper_offsets =
        _mm512_add_pd (_mm512_mul_pd (_mm512_max_pd (_mm512_sub_pd (qy, one), zero), row_bytes), left_bytes);
    const __m512d lower_offsets = _mm512_add_pd (_mm512_mul_pd (_mm512_min_pd (qy, last_row), row_bytes), left_bytes);
    const __mmask8 inside = _mm512_cmp_pd_mask (qx, one, _CMP_GE_OQ) & _mm512_cmp_pd_mask (qx, last_column, _CMP_LE_OQ) &
                            _mm512_cmp_pd_mask (lower_offsets, last_fetch, _CMP_LE_OQ);
    if (__mmask8 (valid & inside) != 0xFF) {
      sample_points<COLUMNS> (layout, points, out, i, i + 8);
      continue;
    }
    const __m512i upper =
        _mm512_mask_blend_epi16 (EXPONENT_WORDS,
                                 _mm512_i32gather_epi64 (_mm512_cvttpd_epi32 (upper_offsets), bytes, 1), exponent);
    const __m512i lower =
        _mm512_mask_blend_epi16 (EXPONENT_WORDS,
                                 _mm512_i32gather_epi64 (_mm512_cvttpd_epi32 (lower_offsets), bytes, 1), exponent);
    const __m512d rest_x = _mm512_sub_pd (one, wx);
    const __m512d rest_y = _mm512_sub_pd (one, wy);
    __m256i packed = _mm256_setzero_si256 ();
    for (int k = 0; k < 3; k++) {
      const __m512d p00 = _mm512_sub_pd (_mm512_castsi512_pd (_mm512_shuffle_epi8 (upper, left[k])), two_52);
      const __m512d p10 = _mm512_sub_pd (_mm512_castsi512_pd (_mm512_shuffle_epi8 (upper, right[k])), two_52);
      const __m512d p01 = _mm512_sub_pd (_mm512_castsi512_pd (_mm512_shuffle_epi8 (lower, left[k])), two_52);
      const __m512d p11 = _mm512_sub_pd (_mm512_castsi512_pd (_mm512_shuffle_epi8 (lower, right[k])), two_52);
      __m512d sum = _mm512_mul_pd (_mm512_mul_pd (p00, wx), wy);
      sum = _mm512_add_pd (sum, _mm512_mul_pd (_mm512_mul_pd (p10, rest_x), wy));
      sum = _mm512_add_pd (sum, _mm512_mul_pd (_mm512_mul_pd (p01, wx), rest_y));
      sum = _mm512_add_pd (sum, _mm512_mul_pd (_mm512_mul_pd (p11, rest_x), rest_y));
      packed = _mm256_or_si256 (packed, _mm256_slli_epi32 (_mm512_cvttpd_epi32 (sum), 8 * k));
    }
    _mm256_mask_storeu_epi8 (&out[i][0], 0x00FFFFFFu, _mm256_permutexvar_epi8 (pack, packed));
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

// What the eight-at-a-time kernel uses: AVX-512's foundation, its byte and
// word operations, its 256-bit forms and its byte permutation.
bool processor_has_avx512 () {
#if defined(__x86_64__)
  static const bool ret = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512bw") &&
                          __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq") &&
                          __builtin_cpu_supports ("avx512vbmi");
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
  if (chosen == SAMPLER_KERNEL::AVX512)
    done = sample_eights<COLUMNS> (layout, points, out, count);
  else if (chosen == SAMPLER_KERNEL::AVX2)
    done = sample_fours<COLUMNS> (layout, points, out, count);
#endif
  sample_points<COLUMNS> (layout, points, out, done, count);
}

}  // namespace

SAMPLER_KERNEL chosen_sampler_kernel (const SAMPLER_KERNEL &kernel) {
  if (kernel == SAMPLER_KERNEL::AVX2)
    dynamic_assert (processor_has_avx2 ());
  if (kernel == SAMPLER_KERNEL::AVX512)
    dynamic_assert (processor_has_avx512 ());
  if (kernel == SAMPLER_KERNEL::SCALAR || kernel == SAMPLER_KERNEL::AVX2 || kernel == SAMPLER_KERNEL::AVX512)
    return kernel;
  if (processor_has_avx512 ())
    return SAMPLER_KERNEL::AVX512;
  if (processor_has_avx2 ())
    return SAMPLER_KERNEL::AVX2;
  return SAMPLER_KERNEL::SCALAR;
}

void prefetch_row_start (const SAMPLER_POINT *points, const Kovo::LENGTH &count) {
  const Kovo::LENGTH start = Kovo::_MIN_ (count, Kovo::LENGTH (POINTS_AHEAD / sizeof (SAMPLER_POINT)));
  // Four points a line.
  for (Kovo::LENGTH i = 0; i < start; i += 4)
    __builtin_prefetch (points + i);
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
