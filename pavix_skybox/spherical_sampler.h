#pragma once
// The colour of an image at a position (u, v) given in fractions of its width
// and height: bilinear between the four pixels whose centres enclose the
// position. On an equirectangular panorama the columns wrap around, since its
// left and right edges meet; on a flat texture (a cube face) they are held at
// the edges. Rows are held at the top and bottom of both. The four weighted
// terms are summed in one fixed order and the sum is truncated, not rounded,
// so that every process gets the same bytes from the same image.
//
// The Skybox variants and the FinalFreeSpace process share the spherical
// sampler and its node type; each aliases the node as its own
// `SUB_mSphericalSamplerColor`.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/basic/function.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_proc.h"
#include "kovo/functional/syntax_tree.h"
#include "kovo/image/image.h"
#include "pavix_common/consistency_proc.h"

namespace Pavix {

// Three bytes a pixel: blue, green, red.
using SAMPLER_PIXEL = Kovo::Array<unsigned char, Kovo::ARGC<3>>;
using SAMPLER_IMAGE = Kovo::Image<SAMPLER_PIXEL>;
using SAMPLER_COLOR = Kovo::Function<SAMPLER_PIXEL (const SAMPLER_IMAGE &, const double &, const double &)>;

namespace Private {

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
inline unsigned char bilinear_channel (const unsigned char &p00, const unsigned char &p10, const unsigned char &p01,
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

// Allocates nothing and holds no lock: it runs once per output pixel on every
// worker at once. A position that is no number fails the weight checks.
template <class COLUMNS>
inline SAMPLER_PIXEL bilinear_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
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

}  // namespace Private

// The panorama sampler: columns wrap, rows are held.
inline SAMPLER_PIXEL spherical_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  return Private::bilinear_sampler_color<Private::SphericalSamplerColumns> (image, u, v);
}

// The flat-texture sampler: columns and rows are held.
inline SAMPLER_PIXEL texture_sampler_color (const SAMPLER_IMAGE &image, const double &u, const double &v) {
  return Private::bilinear_sampler_color<Private::TextureSamplerColumns> (image, u, v);
}

// The function node of the panorama sampler. Its value is the plain function
// itself, so the node allocates nothing and its callers share no state.
struct SphericalSamplerColorNode {
  SAMPLER_COLOR mValue;

  explicit SphericalSamplerColorNode (Kovo::SyntaxTree &tree) {
    tree.mark_as_function ();
    tree.then (Kovo::Function<void ()> ([this] () {
      Kovo::ConsoleProc::info ("SUB_mSphericalSamplerColor");
      mValue = SAMPLER_COLOR (&spherical_sampler_color);
    }));
  }
};

}  // namespace Pavix
