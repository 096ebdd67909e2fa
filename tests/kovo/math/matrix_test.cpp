// Vectors and 4x4 matrices: element access and its failures, the products in
// their fixed order of addition, the triangular form and the inverse.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using MATRIX = Kovo::Matrix<double>;
using VECTOR = Kovo::Vector<double>;
using ROWS = double[4][4];

// Expected where squares overflow: 1e200 squared would be 1e400, beyond the range of a double.
constexpr double INFINITE = std::numeric_limits<double>::infinity ();

// Lets a matrix be written in a test the way it looks on paper, row by row. The constructor from
// four vectors takes columns, so the same sixteen numbers given there in this order would come out
// transposed.
MATRIX from_rows (const ROWS &rows) {
  MATRIX ret;
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 4; x++)
      ret.get (y, x) = rows[y][x];
  return ret;
}

// Equal as values: a zero of either sign matches 0.
::testing::AssertionResult equal_rows (const MATRIX &m, const ROWS &rows) {
  // Stops at the first element that differs and names its place and both values. A NaN element
  // equals nothing, so it is reported as well.
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 4; x++)
      if (!(m.get (y, x) == rows[y][x]))
        return ::testing::AssertionFailure () << "element (" << y << ", " << x << ") is " << m.get (y, x) << ", not "
                                              << rows[y][x];
  return ::testing::AssertionSuccess ();
}

::testing::AssertionResult near_identity (const MATRIX &m, const double &tolerance) {
  // The test is written as "not within the tolerance" rather than "beyond the tolerance" on
  // purpose: a NaN compares false either way, and only this form makes it a failure instead of
  // letting it pass.
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 4; x++)
      if (!(std::fabs (m.get (y, x) - (y == x ? 1.0 : 0.0)) <= tolerance))
        return ::testing::AssertionFailure () << "element (" << y << ", " << x << ") is " << m.get (y, x);
  return ::testing::AssertionSuccess ();
}

// The product of the diagonal is the determinant with its sign, with no count of row exchanges,
// only because triangular () negates a row at each exchange. It also needs zeros below the
// diagonal, so it does not suit a matrix with a skipped pivot.
double determinant_of_triangular (const MATRIX &m) {
  const MATRIX triangular = m.triangular ();
  return triangular.get (0, 0) * triangular.get (1, 1) * triangular.get (2, 2) * triangular.get (3, 3);
}

// The constant v is read and the mutable w is written, so that both ways through operator[] meet
// the bounds test.
TEST (VectorTest, ComponentsAndTheirBounds) {
  const VECTOR v (1.0, -2.0, 3.5, 1.0);
  const double EXPECTED[] = {1.0, -2.0, 3.5, 1.0};
  for (LENGTH i = 0; i < 4; i++)
    EXPECT_EQ (v[i], EXPECTED[i]);
  // A vector made without arguments is zero in its fourth component too, so it is a direction and
  // not a point.
  const VECTOR zero;
  for (LENGTH i = 0; i < 4; i++)
    EXPECT_EQ (zero[i], 0.0);
  // -1 and 4 are the nearest indices outside 0 to 3; a test for only one end would let one of them
  // through.
  for (const LENGTH i : {LENGTH (-1), LENGTH (4)})
    EXPECT_FAILS ("index >= 0 && index < size ()", (void) v[i]);
  VECTOR w;
  w[2] = 7.0;
  EXPECT_EQ (w[2], 7.0);
  EXPECT_FAILS ("index >= 0 && index < size ()", w[4] = 1.0);
}

// The length is defined only for a direction, whose fourth component is zero. A negative zero
// passes, as it compares equal to 0. The lengths are whole where the squares are: 1 + 4 + 4 = 9
// gives 3. Components of 1e200 give infinity, so callers cannot count on a rescaling that avoids
// the overflow.
TEST (VectorTest, MagnitudeOfADirection) {
  const struct {
    VECTOR mValue;
    double mMagnitude;
  } CASES[] = {
      {{3.0, 4.0, 0.0, 0.0}, 5.0},
      {{-3.0, 0.0, -4.0, 0.0}, 5.0},
      {{1.0, 2.0, 2.0, 0.0}, 3.0},
      {{0.0, 0.0, 0.0, 0.0}, 0.0},
      {{0.0, 0.0, 2.0, -0.0}, 2.0},
      {{1e200, 1e200, 0.0, 0.0}, INFINITE},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (c.mValue.magnitude (), c.mMagnitude);
  // The fourth component is compared exactly: 1e-300 is refused just as 1 is, with no tolerance
  // around zero.
  EXPECT_FAILS ("mVector[3] == REAL (0)", VECTOR (3.0, 4.0, 0.0, 1.0).magnitude ());
  EXPECT_FAILS ("mVector[3] == REAL (0)", VECTOR (3.0, 4.0, 0.0, 1e-300).magnitude ());
}

// The fourth component is added like the others and not normalized: a point plus a direction stays
// a point (1 + 0 = 1), two directions give a direction, but two points give a 2, which is neither.
TEST (VectorTest, SumsAddEveryComponent) {
  const VECTOR point (1.0, 2.0, 3.0, 1.0);
  const VECTOR direction (0.5, -2.0, 4.0, 0.0);
  const VECTOR sum = point + direction;
  const double EXPECTED[] = {1.5, 0.0, 7.0, 1.0};
  for (LENGTH i = 0; i < 4; i++)
    EXPECT_EQ (sum[i], EXPECTED[i]);
  EXPECT_EQ ((point + point)[3], 2.0);
  EXPECT_EQ ((direction + direction)[3], 0.0);
}

TEST (VectorTest, AxesAreMadeOnce) {
  // The addresses are kept, not copies of the vectors, so that the calls at the end can show that
  // the same object comes back.
  const VECTOR *const AXES[] = {&VECTOR::axis_x (), &VECTOR::axis_y (), &VECTOR::axis_z (), &VECTOR::axis_w ()};
  for (LENGTH a = 0; a < 4; a++)
    for (LENGTH i = 0; i < 4; i++)
      EXPECT_EQ ((*AXES[a])[i], a == i ? 1.0 : 0.0);
  EXPECT_EQ (&VECTOR::axis_x (), AXES[0]);
  EXPECT_EQ (&VECTOR::axis_w (), AXES[3]);
}

// With both indices out of range, as in (4, -1) and (-9, 9), the condition on x is the one that
// fails. The cases with a single bad index show that each test also works alone.
TEST (MatrixTest, ElementAccessTestsTheColumnFirst) {
  const struct {
    LENGTH mY, mX;
    const char *mCondition;
  } CASES[] = {
      {4, 0, "y >= 0 && y < 4"},  {-1, 3, "y >= 0 && y < 4"}, {0, -1, "x >= 0 && x < 4"},
      {0, 4, "x >= 0 && x < 4"},  {4, -1, "x >= 0 && x < 4"}, {-9, 9, "x >= 0 && x < 4"},
  };
  // One matrix seen through a mutable and a constant reference, so that both forms of get () are
  // tested and a value written through one can be read through the other.
  MATRIX m;
  const MATRIX &read_only = m;
  for (const auto &c : CASES) {
    EXPECT_FAILS (c.mCondition, m.get (c.mY, c.mX) = 1.0);
    EXPECT_FAILS (c.mCondition, (void) read_only.get (c.mY, c.mX));
  }
  // Only (3, 0) is set. That (0, 3) still reads 0 shows that row and column are not swapped on the
  // way in or out.
  m.get (3, 0) = 5.0;
  EXPECT_EQ (read_only.get (3, 0), 5.0);
  EXPECT_EQ (read_only.get (0, 3), 0.0);
}

// The first vector (1, 2, 3, 4) becomes column 0, so row 0 reads 1, 5, 9, 13: the first component
// of each vector.
TEST (MatrixTest, VectorsAreColumns) {
  const MATRIX m (VECTOR (1, 2, 3, 4), VECTOR (5, 6, 7, 8), VECTOR (9, 10, 11, 12), VECTOR (13, 14, 15, 16));
  const ROWS GIVEN_ROWS = {{1, 5, 9, 13}, {2, 6, 10, 14}, {3, 7, 11, 15}, {4, 8, 12, 16}};
  EXPECT_TRUE (equal_rows (m, GIVEN_ROWS));

  const ROWS DIAGONAL = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}};
  EXPECT_TRUE (equal_rows (MATRIX::make_diag (2, 3, 4, 5), DIAGONAL));
  // The offsets stand in column 3, where a product multiplies them by the fourth component of the
  // vector: 1 for a point, 0 for a direction.
  const ROWS TRANSLATION = {{1, 0, 0, 1.5}, {0, 1, 0, -2}, {0, 0, 1, 3}, {0, 0, 0, 1}};
  EXPECT_TRUE (equal_rows (MATRIX::make_translation (1.5, -2, 3), TRANSLATION));
}

// Both orders are tested because the product does not commute. Element (0, 0) of a * b is 1*2 +
// 2*0 + 3*1 + 4*0 = 5, that of b * a is 2*1 + 0*5 + 1*9 + 0*13 = 11. All the numbers are exact in
// a double, so no tolerance is needed.
TEST (MatrixTest, ProductsByHand) {
  const MATRIX a = from_rows ({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  const MATRIX b = from_rows ({{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 0, 1}, {0, 2, 1, 0}});
  const ROWS A_TIMES_B = {{5, 10, 5, 9}, {17, 22, 13, 25}, {29, 34, 21, 41}, {41, 46, 29, 57}};
  const ROWS B_TIMES_A = {{11, 14, 17, 20}, {44, 48, 52, 56}, {14, 16, 18, 20}, {19, 22, 25, 28}};
  EXPECT_TRUE (equal_rows (a * b, A_TIMES_B));
  EXPECT_TRUE (equal_rows (b * a, B_TIMES_A));

  // Row 0 gives 1 - 2 + 6 + 2 = 7, row 1 gives 5 - 6 + 14 + 4 = 17.
  const VECTOR product = a * VECTOR (1, -1, 2, 0.5);
  const double A_TIMES_V[] = {7, 17, 27, 37};
  for (LENGTH i = 0; i < 4; i++)
    EXPECT_EQ (product[i], A_TIMES_V[i]);

  // A point moved by a translation; a direction is not.
  const MATRIX translation = MATRIX::make_translation (1, 2, 3);
  // The point (1, 1, 1) moves to (2, 3, 4), which the loop writes as 2 + i.
  const VECTOR moved_point = translation * VECTOR (1, 1, 1, 1);
  const VECTOR moved_direction = translation * VECTOR (1, 1, 1, 0);
  for (LENGTH i = 0; i < 3; i++) {
    EXPECT_EQ (moved_point[i], 2.0 + double (i));
    EXPECT_EQ (moved_direction[i], 1.0);
  }
}

// Four products summed from the first: ((1e16 + 1) - 1e16) + 1 is 1; any other
// order gives 0 or 2.
TEST (MatrixTest, ProductsAddInTheirFixedOrder) {
  // Doubles near 1e16 lie 2 apart, so 1e16 + 1 rounds back to 1e16. Row 0 runs 1e16, 1e16, 0, 1
  // and keeps its last 1. Row 1 runs 1, 1e16, 1e16, 0 and loses both of its ones. A sum in pairs
  // or from the end changes these results.
  const MATRIX a = from_rows ({{1e16, 1, -1e16, 1}, {1, 1e16, 1, -1e16}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  const MATRIX ones = from_rows ({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
  const MATRIX product = a * ones;
  EXPECT_EQ (product.get (0, 0), 1.0);
  EXPECT_EQ (product.get (1, 3), 0.0);
  // The product with a vector has to add in the same order as the one with a matrix, or the two
  // would differ in their last bits for the same column.
  const VECTOR vector_product = a * VECTOR (1, 1, 1, 1);
  EXPECT_EQ (vector_product[0], 1.0);
  EXPECT_EQ (vector_product[1], 0.0);
}

// The first three elements of the bottom row must be exactly zero: even 1e-300 there is refused.
// The last one need not be 1, as -4 is accepted, but 1e-17 is taken for zero and refused.
TEST (MatrixTest, AffineBottomRow) {
  const struct {
    ROWS mRows;
    bool mAffine;
  } CASES[] = {
      {{{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}, true},
      {{{2, 3, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, -4}}, true},
      {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1e-17}}, false},
      {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1e-300, 0, 0, 1}}, false},
      {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -0.5, 1}}, false},
  };
  for (const auto &c : CASES)
    EXPECT_EQ (from_rows (c.mRows).is_affine (), c.mAffine);
}

// Column 0 holds 2 in rows 1 and 3: the first of the equal magnitudes is the pivot.
TEST (MatrixTest, TriangularPicksTheFirstLargestPivot) {
  // Row 1 moves to the top and row 0 goes down negated. Eliminating with the 2 turns row 0 into
  // (0, -1.5, -3, -3.5) and row 2 into (0, 2.75, 1, 1.75), so the next pivot is the 2.75. Had row
  // 3 been picked first, the top row would be (2, 0, 1, 1).
  const ROWS GIVEN_ROWS = {{1, 2, 3, 4}, {2, 1, 0, 1}, {0.5, 3, 1, 2}, {2, 0, 1, 1}};
  const MATRIX m = from_rows (GIVEN_ROWS);
  const MATRIX triangular = m.triangular ();
  for (LENGTH x = 0; x < 4; x++)
    EXPECT_EQ (triangular.get (0, x), GIVEN_ROWS[1][x]);
  // The bits are compared because elements below the diagonal must be positive zeros, not the
  // small remainders or negative zeros that a subtraction can leave.
  for (LENGTH y = 1; y < 4; y++)
    for (LENGTH x = 0; x < y; x++)
      EXPECT_TRUE (std::bit_cast<std::uint64_t> (triangular.get (y, x)) == 0u) << y << ", " << x;
  EXPECT_NEAR (determinant_of_triangular (m), -10.5, 1e-12);
  // The operand is left as it was.
  EXPECT_TRUE (equal_rows (m, GIVEN_ROWS));
}

// A row exchange negates the row moved down, so the determinant keeps its sign.
TEST (MatrixTest, TriangularKeepsTheDeterminant) {
  // Row 0 goes down as (0, -1, 0, 0), so the diagonal multiplies to -1, the determinant of a
  // single exchange.
  const MATRIX triangular = from_rows ({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}).triangular ();
  EXPECT_TRUE (equal_rows (triangular, {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));

  // The second matrix is the identity after two exchanges, so its determinant is 1; the third is a
  // cycle of four rows, three exchanges, and gives -1.
  const struct {
    ROWS mRows;
    double mDeterminant;
  } CASES[] = {
      {{{4, 7, 2, 3}, {0, 5, 1, -2}, {3, -1, 6, 1}, {2, 2, -3, 8}}, 401},
      {{{0, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}, 1},
      {{{0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, -1},
      {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}, 120},
  };
  // The tolerance grows with the determinant: about 4e-10 for 401.
  for (const auto &c : CASES)
    EXPECT_NEAR (determinant_of_triangular (from_rows (c.mRows)), c.mDeterminant, 1e-12 * std::fabs (c.mDeterminant));
}

// A pivot within DBL_EPSILON of zero leaves its column as it is, the rows below included.
TEST (MatrixTest, TriangularSkipsATinyPivot) {
  // The largest element of column 0 is 1e-17, below the DBL_EPSILON of about 2.2e-16, so nothing
  // is eliminated there and 5e-18 stays below the diagonal.
  const ROWS GIVEN_ROWS = {{1e-17, 1, 2, 3}, {5e-18, 4, 5, 6}, {0, 7, 8, 10}, {0, 1, 1, 1}};
  const MATRIX triangular = from_rows (GIVEN_ROWS).triangular ();
  EXPECT_EQ (triangular.get (0, 0), 1e-17);
  // Column 1 later exchanges rows 1 and 2, yet this element is still 5e-18 and not the 0 of row 2:
  // an exchange leaves the columns before the pivot alone.
  EXPECT_EQ (triangular.get (1, 0), 5e-18);
  // Column 1 is eliminated as usual, pivoting on the 7 of row 2.
  for (LENGTH x = 1; x < 4; x++)
    EXPECT_EQ (triangular.get (1, x), GIVEN_ROWS[2][x]);
  EXPECT_EQ (triangular.get (2, 1), 0.0);
  EXPECT_EQ (triangular.get (3, 1), 0.0);
}

TEST (MatrixTest, InverseOfATranslation) {
  const MATRIX inverse = MATRIX::make_translation (1, 2, 3).inverse ();
  EXPECT_TRUE (equal_rows (inverse, {{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, {0, 0, 0, 1}}));
  // Zeros that come from a negated cofactor are negative zeros.
  for (LENGTH y = 0; y < 4; y++)
    for (LENGTH x = 0; x < 3; x++)
      if (y != x) {
        // equal_rows takes both zeros as equal, so the signs are tested here: (0, 1) has an odd
        // sum of indices and is a negative zero, (0, 2) an even one and is positive.
        EXPECT_EQ (std::signbit (inverse.get (y, x)), (y + x) % 2 != 0) << y << ", " << x;
      }
  EXPECT_EQ (std::bit_cast<std::uint64_t> (inverse.get (3, 3)), std::bit_cast<std::uint64_t> (1.0));
}

// Powers of two have exact reciprocals, so the elements can be compared without a tolerance.
TEST (MatrixTest, InverseOfDiagonals) {
  EXPECT_TRUE (equal_rows (MATRIX::make_diag (2, 4, 8, 1).inverse (),
                           {{0.5, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 0.125, 0}, {0, 0, 0, 1}}));
  // Affine, but with M(3, 3) = 2 the inverse is not rescaled.
  EXPECT_TRUE (equal_rows (MATRIX::make_diag (2, 2, 2, 2).inverse (),
                           {{0.5, 0, 0, 0}, {0, 0.5, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 0.5}}));
}

// The cube-face matrices have determinant 8 or -8 and exact inverses.
TEST (MatrixTest, InverseOfTheFaceMatrices) {
  // Each linear part has a single 2 or -2 in every row and column. The first face takes the point
  // (0.5, 0.5, 0) to (0, 0, 1), and its inverse takes it back: -0.5 * 0 + 0.5, 0.5 * 0 + 0.5, 0.5
  // * 1 - 0.5.
  const struct {
    ROWS mFace, mInverse;
  } FACES[] = {
      {{{0, 2, 0, -1}, {-2, 0, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, 1}},
       {{0, -0.5, 0, 0.5}, {0.5, 0, 0, 0.5}, {0, 0, 0.5, -0.5}, {0, 0, 0, 1}}},
      {{{0, 0, 2, 1}, {-2, 0, 0, 1}, {0, -2, 0, 1}, {0, 0, 0, 1}},
       {{0, -0.5, 0, 0.5}, {0, 0, -0.5, 0.5}, {0.5, 0, 0, -0.5}, {0, 0, 0, 1}}},
      {{{-2, 0, 0, 1}, {0, 0, -2, -1}, {0, -2, 0, 1}, {0, 0, 0, 1}},
       {{-0.5, 0, 0, 0.5}, {0, 0, -0.5, 0.5}, {0, -0.5, 0, -0.5}, {0, 0, 0, 1}}},
      {{{0, 0, -2, -1}, {2, 0, 0, -1}, {0, -2, 0, 1}, {0, 0, 0, 1}},
       {{0, 0.5, 0, 0.5}, {0, 0, -0.5, 0.5}, {-0.5, 0, 0, -0.5}, {0, 0, 0, 1}}},
      {{{2, 0, 0, -1}, {0, 0, 2, 1}, {0, -2, 0, 1}, {0, 0, 0, 1}},
       {{0.5, 0, 0, 0.5}, {0, 0, -0.5, 0.5}, {0, 0.5, 0, -0.5}, {0, 0, 0, 1}}},
      {{{0, -2, 0, 1}, {-2, 0, 0, 1}, {0, 0, -2, -1}, {0, 0, 0, 1}},
       {{0, -0.5, 0, 0.5}, {-0.5, 0, 0, 0.5}, {0, 0, -0.5, -0.5}, {0, 0, 0, 1}}},
  };
  for (const auto &f : FACES)
    EXPECT_TRUE (equal_rows (from_rows (f.mFace).inverse (), f.mInverse));
}

TEST (MatrixTest, InverseTimesMatrixIsIdentity) {
  // No bottom row here is affine, so these inverses come without the rescale. The second matrix
  // mixes magnitudes from 1e-3 to 1e3; the third has a zero diagonal.
  const ROWS GENERAL[] = {
      {{4, 7, 2, 3}, {0, 5, 1, -2}, {3, -1, 6, 1}, {2, 2, -3, 8}},
      {{0.1, -3.2, 7.5, 1e3}, {2.5, 0.0, -1.25, 4}, {1e-3, 6, 0.5, -2}, {3, 2, 1, 0.25}},
      {{0, 0, 0, 2}, {0, 0, 3, 0}, {0, 4, 0, 0}, {5, 0, 0, 0}},
  };
  for (const auto &rows : GENERAL) {
    const MATRIX m = from_rows (rows);
    const MATRIX inverse = m.inverse ();
    EXPECT_TRUE (near_identity (m * inverse, 1e-12));
    EXPECT_TRUE (near_identity (inverse * m, 1e-12));
  }
}

// Rounding leaves this inverse's R(3, 3) at 0.9999999999999976 before the
// rescale; afterwards the bottom row is exactly (0, 0, 0, 1).
TEST (MatrixTest, InverseOfAnAffineKeepsItsBottomRow) {
  const MATRIX translation = MATRIX::make_translation (5, -2, 1.5);
  const double c = std::cos (0.3), s = std::sin (0.3);
  // A turn about the z axis, given by its columns. In translation * rotation below, the turn acts
  // first and the offset is added after it.
  const MATRIX rotation (VECTOR (c, s, 0, 0), VECTOR (-s, c, 0, 0), VECTOR::axis_z (), VECTOR::axis_w ());
  const MATRIX AFFINE[] = {
      from_rows ({{-2, 9, 8, -5}, {2, 6, 9, -7}, {-9, 6, -1, 8}, {0, 0, 0, 1}}),
      translation * rotation,
      from_rows ({{2, 1, 0, 3}, {0.5, 3, 1, -1}, {1, -2, 4, 0.25}, {0, 0, 0, 1}}),
  };
  for (const MATRIX &m : AFFINE) {
    const MATRIX inverse = m.inverse ();
    // A zero of either sign will do in the first three places, but the last must be 1 to the bit.
    for (LENGTH x = 0; x < 3; x++)
      EXPECT_EQ (inverse.get (3, x), 0.0);
    EXPECT_EQ (std::bit_cast<std::uint64_t> (inverse.get (3, 3)), std::bit_cast<std::uint64_t> (1.0));
    EXPECT_TRUE (near_identity (m * inverse, 1e-12));
    EXPECT_TRUE (near_identity (inverse * m, 1e-12));
  }
}

// The determinant test is absolute: a regular matrix of small elements fails as
// well, and so does one whose determinant overflows.
TEST (MatrixTest, SingularInverseFails) {
  // In order: all zeros, two equal rows, a zero column, a determinant of 1e-18 that lies below
  // DBL_EPSILON, and one of 1e600 that overflows to infinity. The last two matrices are regular;
  // they fail because r1x comes out as zero for them too.
  const ROWS SINGULAR[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 0, 0, 1}},
      {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 10}, {0, 1, 1, 1}},
      {{1e-6, 0, 0, 0}, {0, 1e-6, 0, 0}, {0, 0, 1e-6, 0}, {0, 0, 0, 1}},
      {{1e200, 0, 0, 0}, {0, 1e200, 0, 0}, {0, 0, 1e200, 0}, {0, 0, 0, 1}},
  };
  for (const auto &rows : SINGULAR)
    EXPECT_FAILS ("r1x != REAL (0)", from_rows (rows).inverse ());
  // Three times 1e-5 gives a determinant of 1e-15, above DBL_EPSILON.
  const MATRIX tiny_diagonal = MATRIX::make_diag (1e-5, 1e-5, 1e-5, 1);
  // Guards the other side of the threshold: a small determinant is still accepted, and the inverse
  // with elements of 1e5 is accurate.
  EXPECT_TRUE (near_identity (tiny_diagonal.inverse () * tiny_diagonal, 1e-12));
}

}  // namespace
