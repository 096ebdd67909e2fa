#pragma once
// The pieces of the bilinear samplers that the per-call sampler and the row
// kernel share: the two columns around a sample for each kind of image, and
// one channel's weighted sum. Both callers compute the weights with the same
// operations in the same order, so their bytes are the same.

#include <cstdint>

#include "kovo/core/tags.h"

namespace Pavix {
namespace Bilinear {

// The two columns around a sample, x0 left of it and x1 right of it, from
// qx (the column whose left half holds the sample) and the width w.
struct SphericalColumns {
  // Column -1 is the last column and column w the first; both operands are
  // non-negative here.
  static __int64 left (const __int64 &qx, const __int64 &w) { return (qx - 1 + w) % w; }
  static __int64 right (const __int64 &qx, const __int64 &w) { return qx % w; }
};

struct TextureColumns {
  static __int64 left (const __int64 &qx, const __int64 &) { return Kovo::_MAX_ (qx - 1, __int64 (0)); }
  static __int64 right (const __int64 &qx, const __int64 &w) { return Kovo::_MIN_ (qx, w - 1); }
};

// One channel: ((P00 wx wy + P10 (1 - wx) wy) + P01 wx (1 - wy)) + P11 (1 - wx) (1 - wy),
// each term evaluated left to right, the sum held to [0, 255] and truncated.
inline unsigned char channel (const unsigned char &p00, const unsigned char &p10, const unsigned char &p01,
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

}  // namespace Bilinear
}  // namespace Pavix
