#pragma once
// Vector<REAL>: a homogeneous 3-D value of four components x, y, z, w; w = 1
// marks a point and w = 0 a direction. Every component is read through the
// bounds-tested access of its inline buffer.

#include <type_traits>

#include "kovo/basic/buffer.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"

namespace Kovo {

template <class REAL>
class Vector {
  static_assert (std::is_same_v<REAL, double>, "the scalar procedures underneath work on doubles");

 public:
  // The zero direction.
  Vector () = default;

  Vector (const REAL &x, const REAL &y, const REAL &z, const REAL &w) {
    mVector[0] = x;
    mVector[1] = y;
    mVector[2] = z;
    mVector[3] = w;
  }

  REAL &operator[] (const LENGTH &index) & { return mVector[index]; }
  const REAL &operator[] (const LENGTH &index) const & { return mVector[index]; }

  // The length of a direction; a point has none.
  REAL magnitude () const {
    dynamic_assert (mVector[3] == REAL (0));
    const REAL r1x = mVector[0] * mVector[0] + mVector[1] * mVector[1] + mVector[2] * mVector[2];
    return MathProc::sqrt (r1x);
  }

  // Every component, w included: a point plus a direction stays a point.
  Vector operator+ (const Vector &that) const {
    Vector ret;
    for (LENGTH i = 0; i < 4; i++)
      ret.mVector[i] = mVector[i] + that.mVector[i];
    return ret;
  }

  // The unit axes, made once under the thread-safe initialisation of a local static.
  static const Vector &axis_x () {
    static const Vector ret (REAL (1), REAL (0), REAL (0), REAL (0));
    return ret;
  }

  static const Vector &axis_y () {
    static const Vector ret (REAL (0), REAL (1), REAL (0), REAL (0));
    return ret;
  }

  static const Vector &axis_z () {
    static const Vector ret (REAL (0), REAL (0), REAL (1), REAL (0));
    return ret;
  }

  static const Vector &axis_w () {
    static const Vector ret (REAL (0), REAL (0), REAL (0), REAL (1));
    return ret;
  }

 private:
  Buffer<REAL, ARGC<4>> mVector;
};

}  // namespace Kovo
