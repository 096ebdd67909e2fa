#pragma once
// Matrix<REAL>: a 4x4 transform stored row by row, element (y, x) at y * 4 + x,
// that multiplies a column vector on its right. Products, the triangular form
// and the inverse add in one fixed order, so their results are the same bits
// wherever they are computed.

#include <type_traits>

#include "kovo/basic/buffer.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/vector.h"

namespace Kovo {

template <class REAL>
class Matrix {
  static_assert (std::is_same_v<REAL, double>, "the scalar procedures underneath work on doubles");

 public:
  // The zero matrix.
  Matrix () = default;

  // The four vectors are the columns: element (y, x) is column x's component y.
  Matrix (const Vector<REAL> &x, const Vector<REAL> &y, const Vector<REAL> &z, const Vector<REAL> &w) {
    for (LENGTH i = 0; i < 4; i++) {
      get (i, 0) = x[i];
      get (i, 1) = y[i];
      get (i, 2) = z[i];
      get (i, 3) = w[i];
    }
  }

  // Row y, column x; the column is tested first.
  REAL &get (const LENGTH &y, const LENGTH &x) & {
    dynamic_assert (x >= 0 && x < 4);
    dynamic_assert (y >= 0 && y < 4);
    return mMatrix[y * 4 + x];
  }

  const REAL &get (const LENGTH &y, const LENGTH &x) const & {
    dynamic_assert (x >= 0 && x < 4);
    dynamic_assert (y >= 0 && y < 4);
    return mMatrix[y * 4 + x];
  }

  static Matrix make_diag (const REAL &a, const REAL &b, const REAL &c, const REAL &d) {
    return Matrix (Vector<REAL> (a, REAL (0), REAL (0), REAL (0)), Vector<REAL> (REAL (0), b, REAL (0), REAL (0)),
                   Vector<REAL> (REAL (0), REAL (0), c, REAL (0)), Vector<REAL> (REAL (0), REAL (0), REAL (0), d));
  }

  static Matrix make_translation (const REAL &x, const REAL &y, const REAL &z) {
    return Matrix (Vector<REAL>::axis_x (), Vector<REAL>::axis_y (), Vector<REAL>::axis_z (), Vector<REAL> (x, y, z, REAL (1)));
  }

  // This matrix on the left; each element sums its four products from the first.
  Matrix operator* (const Matrix &that) const {
    Matrix ret;
    for (LENGTH y = 0; y < 4; y++)
      for (LENGTH x = 0; x < 4; x++)
        ret.get (y, x) = get (y, 0) * that.get (0, x) + get (y, 1) * that.get (1, x) + get (y, 2) * that.get (2, x) +
                         get (y, 3) * that.get (3, x);
    return ret;
  }

  Vector<REAL> operator* (const Vector<REAL> &that) const {
    Vector<REAL> ret;
    for (LENGTH y = 0; y < 4; y++)
      ret[y] = get (y, 0) * that[0] + get (y, 1) * that[1] + get (y, 2) * that[2] + get (y, 3) * that[3];
    return ret;
  }

  // A bottom row of (0, 0, 0, w) with w clear of zero.
  bool is_affine () const {
    if (get (3, 0) != REAL (0) || get (3, 1) != REAL (0) || get (3, 2) != REAL (0))
      return false;
    return MathProc::inverse (get (3, 3)) != REAL (0);
  }

  // An upper-triangular matrix with the same determinant, by elimination with
  // the largest pivot of each column.
  Matrix triangular () const;

  // The adjugate of this matrix scaled by the reciprocal of the determinant;
  // fails when the determinant is within DBL_EPSILON of zero, whatever the size
  // of the elements.
  Matrix inverse () const;

 private:
  // The first row from i down with the largest magnitude in column i.
  LENGTH pivot_row (const LENGTH &i) const {
    LENGTH ret = i;
    REAL r1x = MathProc::abs (get (i, i));
    for (LENGTH r = i + 1; r < 4; r++) {
      const REAL r2x = MathProc::abs (get (r, i));
      if (r2x > r1x) {
        ret = r;
        r1x = r2x;
      }
    }
    return ret;
  }

  // Exchanges rows i and p from column i on, negating the row moved down, so
  // the determinant keeps its sign.
  void swap_rows (const LENGTH &i, const LENGTH &p) {
    for (LENGTH c = i; c < 4; c++) {
      const REAL r1x = -get (i, c);
      get (i, c) = get (p, c);
      get (p, c) = r1x;
    }
  }

  // The determinant of the 3x3 minor without row i and column j, expanded along
  // its first column.
  REAL minor_determinant (const LENGTH &i, const LENGTH &j) const {
    const LENGTH r0 = i == 0 ? 1 : 0;
    const LENGTH r1 = i <= 1 ? 2 : 1;
    const LENGTH r2 = i <= 2 ? 3 : 2;
    const LENGTH c0 = j == 0 ? 1 : 0;
    const LENGTH c1 = j <= 1 ? 2 : 1;
    const LENGTH c2 = j <= 2 ? 3 : 2;
    return get (r0, c0) * (get (r1, c1) * get (r2, c2) - get (r2, c1) * get (r1, c2)) -
           get (r1, c0) * (get (r0, c1) * get (r2, c2) - get (r0, c2) * get (r2, c1)) +
           get (r2, c0) * (get (r0, c1) * get (r1, c2) - get (r0, c2) * get (r1, c1));
  }

  void scale (const REAL &factor) {
    for (LENGTH i = 0; i < 16; i++)
      mMatrix[i] = mMatrix[i] * factor;
  }

  Buffer<REAL, ARGC<16>> mMatrix;
};

template <class REAL>
inline Matrix<REAL> Matrix<REAL>::triangular () const {
  Matrix ret = *this;
  for (LENGTH i = 0; i < 4; i++) {
    const LENGTH r1x = ret.pivot_row (i);
    if (r1x != i)
      ret.swap_rows (i, r1x);
    // A pivot within DBL_EPSILON of zero leaves its column as it is.
    const REAL r2x = MathProc::inverse (ret.get (i, i));
    if (r2x == REAL (0))
      continue;
    for (LENGTH r = i + 1; r < 4; r++) {
      const REAL r3x = r2x * ret.get (r, i);
      for (LENGTH c = i + 1; c < 4; c++)
        ret.get (r, c) = ret.get (r, c) - r3x * ret.get (i, c);
      ret.get (r, i) = REAL (0);
    }
  }
  return ret;
}

template <class REAL>
inline Matrix<REAL> Matrix<REAL>::inverse () const {
  const Matrix r2x = triangular ();
  REAL r3x = REAL (1);
  for (LENGTH i = 0; i < 4; i++)
    r3x = r3x * r2x.get (i, i);
  // The reciprocal guard gives 0 for a determinant within DBL_EPSILON of zero,
  // and 1 / det is 0 for an infinite one.
  const REAL r1x = MathProc::inverse (r3x);
  dynamic_assert (r1x != REAL (0));
  // The cofactors come from this matrix, not from its triangular form, and are
  // stored transposed.
  Matrix ret;
  for (LENGTH i = 0; i < 4; i++)
    for (LENGTH j = 0; j < 4; j++) {
      const REAL r4x = minor_determinant (i, j);
      ret.get (j, i) = (i + j) % 2 != 0 ? -r4x : r4x;
    }
  ret.scale (r1x);
  // An affine transform keeps a bottom row of exactly (0, 0, 0, 1).
  if (is_affine () && get (3, 3) == REAL (1) && ret.get (3, 0) == REAL (0) && ret.get (3, 1) == REAL (0) &&
      ret.get (3, 2) == REAL (0)) {
    const REAL r5x = MathProc::inverse (ret.get (3, 3));
    if (r5x != REAL (0)) {
      ret.scale (r5x);
      ret.get (3, 3) = REAL (1);
    }
  }
  return ret;
}

}  // namespace Kovo
