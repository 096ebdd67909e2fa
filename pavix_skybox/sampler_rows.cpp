#include "pavix_skybox/sampler_rows.h"

#include "kovo/core/dynamic_assert.h"
#include "kovo/math/math_proc.h"
#include "pavix_common/consistency_proc.h"
#include "pavix_skybox/bilinear_terms.h"

namespace Pavix {

namespace {

template <class COLUMNS>
void sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                  const Kovo::LENGTH &count) {
  using FLOAT = double;
  dynamic_assert (image.cw () > 0);
  const auto layout = image.layout ();
  const __int64 width = layout.mCX;
  const __int64 height = layout.mCY;
  const ConsistencyProc::INDEX size {width, height};
  for (Kovo::LENGTH i = 0; i < count; i++) {
    // The same steps as the per-call sampler, in the same order.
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

}  // namespace

void spherical_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                            const Kovo::LENGTH &count) {
  sampler_row<Bilinear::SphericalColumns> (image, points, out, count);
}

void texture_sampler_row (const SAMPLER_IMAGE &image, const SAMPLER_POINT *points, SAMPLER_PIXEL *out,
                          const Kovo::LENGTH &count) {
  sampler_row<Bilinear::TextureColumns> (image, points, out, count);
}

}  // namespace Pavix
