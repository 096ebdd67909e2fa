// 4x4 matrices: products, matrix times vector and the inverse of Kovo::Matrix
// with every element access bounds-tested, against the same arithmetic written
// as plain hand loops over double[4][4].

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "kovo/math/matrix.h"
#include "kovo/math/vector.h"

namespace {

using MATRIX = Kovo::Matrix<double>;
using VECTOR = Kovo::Vector<double>;
using Kovo::LENGTH;

constexpr std::size_t MATRIX_COUNT = 1024;
// This is 2 to the power -52, the gap between 1.0 and the next double. plain_reciprocal compares
// magnitudes with it as an absolute bound, not relative to the size of the matrix elements.
constexpr double EPSILON = 2.220446049250313e-16;

struct Plain {
  double m[4][4];
};

struct PlainVector {
  double v[4];
};

// The same well-conditioned matrices for both sides, every run: a strong
// diagonal over small pseudo-random elements.
const std::vector<Plain> &plain_inputs () {
  // Built on the first call and kept for the rest of the run, so callers may hold the reference.
  // The benchmarks fetch it before their timed loop, which keeps the generation out of the
  // measurement.
  static const std::vector<Plain> ret = [] () {
    std::vector<Plain> generated (MATRIX_COUNT);
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (auto &matrix : generated)
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
          // A linear congruential step. The unsigned arithmetic wraps modulo 2^64, which is well
          // defined, and the fixed start value makes the sequence repeat exactly.
          state = state * 6364136223846793005u + 1442695040888963407u;
          // The shift keeps the upper 53 bits, as many as a double holds exactly, so the quotient
          // lies in [0, 1) and the noise in [-0.5, 0.5).
          const double noise = double (state >> 11) / double (std::uint64_t (1) << 53) - 0.5;
          // Diagonal elements lie in [3.5, 4.5), while the other three of a row or column add up
          // to at most 1.5 in magnitude. Each matrix is therefore strictly diagonally dominant and
          // has an inverse.
          matrix.m[y][x] = y == x ? 4.0 + noise : noise;
        }
    return generated;
  }();
  return ret;
}

const std::vector<MATRIX> &kovo_inputs () {
  static const std::vector<MATRIX> ret = [] () {
    std::vector<MATRIX> converted (MATRIX_COUNT);
    // Elements are copied one by one from plain_inputs, row index first, so item i holds the same
    // numbers on both sides.
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      for (LENGTH y = 0; y < 4; y++)
        for (LENGTH x = 0; x < 4; x++)
          converted[i].get (y, x) = plain_inputs ()[i].m[y][x];
    return converted;
  }();
  return ret;
}

Plain plain_product (const Plain &a, const Plain &b) {
  Plain ret;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      ret.m[y][x] = a.m[y][0] * b.m[0][x] + a.m[y][1] * b.m[1][x] + a.m[y][2] * b.m[2][x] + a.m[y][3] * b.m[3][x];
  return ret;
}

PlainVector plain_product (const Plain &a, const PlainVector &b) {
  PlainVector ret;
  for (int y = 0; y < 4; y++)
    ret.v[y] = a.m[y][0] * b.v[0] + a.m[y][1] * b.v[1] + a.m[y][2] * b.v[2] + a.m[y][3] * b.v[3];
  return ret;
}

// Zero stands for "no usable reciprocal": magnitudes below EPSILON return it instead of a huge or
// infinite quotient, and plain_inverse tests for it. A NaN fails the comparison and passes through
// as NaN.
double plain_reciprocal (const double &x) { return std::fabs (x) < EPSILON ? 0.0 : 1.0 / x; }

// The same steps as the framework's inverse: the determinant from the
// triangular form with the largest pivots, then the adjugate.
Plain plain_inverse (const Plain &a) {
  // Elimination overwrites its matrix, and the minors further down still need the original
  // elements of a, so it works on a copy.
  Plain upper = a;
  for (int i = 0; i < 4; i++) {
    int pivot = i;
    // The strict comparison keeps the upper row on a tie, so equal magnitudes cause no swap.
    for (int r = i + 1; r < 4; r++)
      if (std::fabs (upper.m[r][i]) > std::fabs (upper.m[pivot][i]))
        pivot = r;
    if (pivot != i)
      for (int c = i; c < 4; c++) {
        // Swapping two rows flips the sign of the determinant, and negating one of them flips it
        // back. Rows (0, 1) and (1, 0) become (1, 0) and (0, -1), whose diagonal product -1 is the
        // determinant of the original. Columns left of i are not read again, so the swap starts at
        // i.
        const double negated = -upper.m[i][c];
        upper.m[i][c] = upper.m[pivot][c];
        upper.m[pivot][c] = negated;
      }
    const double pivot_reciprocal = plain_reciprocal (upper.m[i][i]);
    // The pivot is the largest candidate, so the whole column from the diagonal down is below
    // EPSILON and there is nothing to divide by. The column stays as it is.
    if (pivot_reciprocal == 0.0)
      continue;
    for (int r = i + 1; r < 4; r++) {
      const double factor = pivot_reciprocal * upper.m[r][i];
      for (int c = i + 1; c < 4; c++)
        upper.m[r][c] = upper.m[r][c] - factor * upper.m[i][c];
      upper.m[r][i] = 0.0;
    }
  }
  // The diagonal product of the triangular form is the determinant. If its magnitude is below
  // EPSILON the reciprocal is 0.0, and finite minors then give a matrix of zeros instead of a
  // failure.
  const double determinant_reciprocal =
      plain_reciprocal (upper.m[0][0] * upper.m[1][1] * upper.m[2][2] * upper.m[3][3]);
  Plain ret;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      // These pick the three rows other than i, and the next line the three columns other than j,
      // in ascending order: i = 1 gives 0, 2, 3 and i = 3 gives 0, 1, 2.
      const int r0 = i == 0 ? 1 : 0, r1 = i <= 1 ? 2 : 1, r2 = i <= 2 ? 3 : 2;
      const int c0 = j == 0 ? 1 : 0, c1 = j <= 1 ? 2 : 1, c2 = j <= 2 ? 3 : 2;
      const auto &m = a.m;
      // The 3x3 determinant of the remaining rows and columns, expanded along its first column c0.
      const double minor = m[r0][c0] * (m[r1][c1] * m[r2][c2] - m[r2][c1] * m[r1][c2]) -
                           m[r1][c0] * (m[r0][c1] * m[r2][c2] - m[r0][c2] * m[r2][c1]) +
                           m[r2][c0] * (m[r0][c1] * m[r1][c2] - m[r0][c2] * m[r1][c1]);
      // The indices are swapped on purpose, since the adjugate is the transpose of the cofactors.
      // For i = 0 and j = 1 the sum is odd, so the negated minor lands in row 1, column 0.
      ret.m[j][i] = ((i + j) % 2 != 0 ? -minor : minor) * determinant_reciprocal;
    }
  return ret;
}

void BM_KovoMatrixProduct (benchmark::State &state) {
  const auto &items = kovo_inputs ();
  std::vector<MATRIX> out (MATRIX_COUNT);
  for (auto _ : state) {
    // Each matrix is multiplied by its successor, and the modulo pairs the last one, 1023, with
    // item 0.
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      out[i] = items[i] * items[(i + 1) % MATRIX_COUNT];
    // Exposing the pointer and then clobbering memory obliges the compiler to perform the stores
    // into out, which nothing else reads.
    benchmark::DoNotOptimize (out.data ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (MATRIX_COUNT));
}

void BM_PlainMatrixProduct (benchmark::State &state) {
  const auto &items = plain_inputs ();
  std::vector<Plain> out (MATRIX_COUNT);
  for (auto _ : state) {
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      out[i] = plain_product (items[i], items[(i + 1) % MATRIX_COUNT]);
    benchmark::DoNotOptimize (out.data ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (MATRIX_COUNT));
}

void BM_KovoMatrixVector (benchmark::State &state) {
  const auto &items = kovo_inputs ();
  std::vector<VECTOR> out (MATRIX_COUNT);
  for (auto _ : state) {
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      out[i] = items[i] * VECTOR (double (i), 1.0, -2.0, 1.0);
    benchmark::DoNotOptimize (out.data ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (MATRIX_COUNT));
}

void BM_PlainMatrixVector (benchmark::State &state) {
  const auto &items = plain_inputs ();
  std::vector<PlainVector> out (MATRIX_COUNT);
  for (auto _ : state) {
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      out[i] = plain_product (items[i], PlainVector {{double (i), 1.0, -2.0, 1.0}});
    benchmark::DoNotOptimize (out.data ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (MATRIX_COUNT));
}

void BM_KovoMatrixInverse (benchmark::State &state) {
  const auto &items = kovo_inputs ();
  std::vector<MATRIX> out (MATRIX_COUNT);
  for (auto _ : state) {
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      out[i] = items[i].inverse ();
    benchmark::DoNotOptimize (out.data ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (MATRIX_COUNT));
}

void BM_PlainMatrixInverse (benchmark::State &state) {
  const auto &items = plain_inputs ();
  std::vector<Plain> out (MATRIX_COUNT);
  for (auto _ : state) {
    // In these inputs the diagonal also dominates each column, and elimination preserves that, so
    // the row swap and the zero-pivot branch of plain_inverse are not exercised here.
    for (std::size_t i = 0; i < MATRIX_COUNT; i++)
      out[i] = plain_inverse (items[i]);
    benchmark::DoNotOptimize (out.data ());
    benchmark::ClobberMemory ();
  }
  state.SetItemsProcessed (std::int64_t (state.iterations ()) * std::int64_t (MATRIX_COUNT));
}

BENCHMARK (BM_KovoMatrixProduct);
BENCHMARK (BM_PlainMatrixProduct);
BENCHMARK (BM_KovoMatrixVector);
BENCHMARK (BM_PlainMatrixVector);
BENCHMARK (BM_KovoMatrixInverse);
BENCHMARK (BM_PlainMatrixInverse);

}  // namespace
