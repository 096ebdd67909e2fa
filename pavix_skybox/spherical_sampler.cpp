/*
 * Both public samplers run one template and differ only in the column policy they pass it. The
 * template turns (u, v) into a pixel position, takes the distances to an enclosing pixel centre as
 * weights, picks two columns and two rows, and blends the four pixels channel by channel.
 */
#include "pavix_skybox/spherical_sampler.h"

#include "pavix_skybox/bilinear_terms.h"

namespace Pavix {

namespace {

// The bilinear sample between the columns that COLUMNS picks.
template <class COLUMNS>
SAMPLER_PIXEL bilinear_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  using FLOAT = double;
  using INDEX = ConsistencyProc::INDEX;
  using VECTOR = ConsistencyProc::VECTOR;
  // An image without pixels must stop here: a height of 0 would make y1 -1 below.
  dynamic_assert (image.cw () > 0);
  const __int64 width = image.cx ();
  const __int64 height = image.cy ();
  const VECTOR pixel = ConsistencyProc::compute_uv_to_pixel (u, v, INDEX {width, height});
  // Adding one half before the floor picks the right and lower pixel of the four: x = 2.3 gives 2,
  // x = 2.7 gives 3.
  const INDEX corner = ConsistencyProc::compute_floor_index (VECTOR (pixel[0] + 0.5, pixel[1] + 0.5, 0, 1));
  const VECTOR center = ConsistencyProc::compute_pixel_center (corner[0], corner[1]);
  // The weights, named for the failure texts.
  const FLOAT r9x = center[0] - pixel[0];
  dynamic_assert (r9x >= FLOAT (0));
  dynamic_assert (r9x <= FLOAT (1));
  const FLOAT r13x = center[1] - pixel[1];
  dynamic_assert (r13x >= FLOAT (0));
  dynamic_assert (r13x <= FLOAT (1));
  const __int64 x0 = COLUMNS::left (corner[0], width);
  const __int64 x1 = COLUMNS::right (corner[0], width);
  // With height 4, corner row 0 gives rows 0 and 0, and corner row 4 gives 3 and 3. Each row is
  // bounded on one side only, so the corner row must lie within 0 to height.
  const __int64 y0 = Kovo::_MAX_ (corner[1] - 1, __int64 (0));
  const __int64 y1 = Kovo::_MIN_ (corner[1], height - 1);
  const SAMPLER_PIXEL &p00 = image.get (x0, y0);
  const SAMPLER_PIXEL &p10 = image.get (x1, y0);
  const SAMPLER_PIXEL &p01 = image.get (x0, y1);
  const SAMPLER_PIXEL &p11 = image.get (x1, y1);
  SAMPLER_PIXEL ret;
  for (Kovo::LENGTH k = 0; k < 3; k++)
    ret[k] = Bilinear::channel (p00[k], p10[k], p01[k], p11[k], r9x, r13x);
  return ret;
}

}  // namespace

SAMPLER_PIXEL spherical_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  return bilinear_sampler_color<Bilinear::SphericalColumns> (image, u, v);
}

SAMPLER_PIXEL texture_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  return bilinear_sampler_color<Bilinear::TextureColumns> (image, u, v);
}

}  // namespace Pavix
