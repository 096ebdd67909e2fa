#include "pavix_skybox/spherical_sampler.h"

namespace Pavix {

namespace {

// The two columns around a sample, x0 left of it and x1 right of it, from
// qx (the column whose left half holds the sample) and the width w.
struct SphericalSamplerColumns {
  // Column -1 is the last column and column w the first; both operands are
  // non-negative here.
  static __int64 left (const __int64 &qx, const __int64 &w) { return (qx - 1 + w) % w; }
  static __int64 right (const __int64 &qx, const __int64 &w) { return qx % w; }
};

struct TextureSamplerColumns {
  static __int64 left (const __int64 &qx, const __int64 &) { return Kovo::_MAX_ (qx - 1, __int64 (0)); }
  static __int64 right (const __int64 &qx, const __int64 &w) { return Kovo::_MIN_ (qx, w - 1); }
};

// One channel: ((P00 wx wy + P10 (1 - wx) wy) + P01 wx (1 - wy)) + P11 (1 - wx) (1 - wy),
// each term evaluated left to right, the sum held to [0, 255] and truncated.
unsigned char bilinear_channel (const unsigned char &p00, const unsigned char &p10, const unsigned char &p01,
                                       const unsigned char &p11, const double &wx, const double &wy) {
  const double rest_x = 1 - wx;
  const double rest_y = 1 - wy;
  double sum = 0;
  sum += double (p00) * wx * wy;
  sum += double (p10) * rest_x * wy;
  sum += double (p01) * wx * rest_y;
  sum += double (p11) * rest_x * rest_y;
  if (sum < 0)
    sum = 0;
  sum = Kovo::_MIN_ (255.0, sum);
  return (unsigned char) (sum);
}

// The bilinear sample between the columns that COLUMNS picks.
template <class COLUMNS>
SAMPLER_PIXEL bilinear_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  using FLOAT = double;
  using INDEX = ConsistencyProc::INDEX;
  using VECTOR = ConsistencyProc::VECTOR;
  dynamic_assert (image.cw () > 0);
  const __int64 width = image.cx ();
  const __int64 height = image.cy ();
  const VECTOR pixel = ConsistencyProc::compute_uv_to_pixel (u, v, INDEX {width, height});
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
  const __int64 y0 = Kovo::_MAX_ (corner[1] - 1, __int64 (0));
  const __int64 y1 = Kovo::_MIN_ (corner[1], height - 1);
  const SAMPLER_PIXEL &p00 = image.get (x0, y0);
  const SAMPLER_PIXEL &p10 = image.get (x1, y0);
  const SAMPLER_PIXEL &p01 = image.get (x0, y1);
  const SAMPLER_PIXEL &p11 = image.get (x1, y1);
  SAMPLER_PIXEL ret;
  for (Kovo::LENGTH k = 0; k < 3; k++)
    ret[k] = bilinear_channel (p00[k], p10[k], p01[k], p11[k], r9x, r13x);
  return ret;
}

}  // namespace

SAMPLER_PIXEL spherical_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  return bilinear_sampler_color<SphericalSamplerColumns> (image, u, v);
}

SAMPLER_PIXEL texture_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  return bilinear_sampler_color<TextureSamplerColumns> (image, u, v);
}

}  // namespace Pavix
