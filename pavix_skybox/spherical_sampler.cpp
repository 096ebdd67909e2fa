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
  const double r1x = 1 - wx;
  const double r2x = 1 - wy;
  double s = 0;
  s += double (p00) * wx * wy;
  s += double (p10) * r1x * wy;
  s += double (p01) * wx * r2x;
  s += double (p11) * r1x * r2x;
  if (s < 0)
    s = 0;
  s = Kovo::_MIN_ (255.0, s);
  return (unsigned char) (s);
}

// The bilinear sample between the columns that COLUMNS picks.
template <class COLUMNS>
SAMPLER_PIXEL bilinear_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  using FLOAT = double;
  using INDEX = ConsistencyProc::INDEX;
  using VECTOR = ConsistencyProc::VECTOR;
  dynamic_assert (image.cw () > 0);
  const __int64 w = image.cx ();
  const __int64 h = image.cy ();
  const VECTOR r1x = ConsistencyProc::compute_uv_to_pixel (u, v, INDEX {w, h});
  const INDEX r2x = ConsistencyProc::compute_floor_index (VECTOR (r1x[0] + 0.5, r1x[1] + 0.5, 0, 1));
  const VECTOR r3x = ConsistencyProc::compute_pixel_center (r2x[0], r2x[1]);
  const FLOAT r9x = r3x[0] - r1x[0];
  dynamic_assert (r9x >= FLOAT (0));
  dynamic_assert (r9x <= FLOAT (1));
  const FLOAT r13x = r3x[1] - r1x[1];
  dynamic_assert (r13x >= FLOAT (0));
  dynamic_assert (r13x <= FLOAT (1));
  const __int64 x0 = COLUMNS::left (r2x[0], w);
  const __int64 x1 = COLUMNS::right (r2x[0], w);
  const __int64 y0 = Kovo::_MAX_ (r2x[1] - 1, __int64 (0));
  const __int64 y1 = Kovo::_MIN_ (r2x[1], h - 1);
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
