// KdTree: nearest and radius queries, refused inputs, ties, and the coordinates it keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pavix_common/kd_tree.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Pavix::KD_Tree;
using Point = Kovo::Vector<double>;
using Neighbors = Kovo::Array<KD_Tree::NEIGHBOR, Kovo::ARGC<-2>>;
using Indices = Kovo::Array<__int64, Kovo::ARGC<-2>>;

KD_Tree tree_of (const std::vector<Point> &cloud) {
  return KD_Tree (LENGTH (cloud.size ()), [&] (const LENGTH &i) { return cloud[std::size_t (i)]; });
}

std::vector<__int64> list_of (const Indices &indices) {
  std::vector<__int64> ret;
  for (const auto &i : indices)
    ret.push_back (i);
  return ret;
}

// The squared distance summed as FLANN sums it: x, then y, then z.
double distance2 (const Point &a, const Point &b) {
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

struct Candidate {
  double mDistance2;
  __int64 mIndex;
  bool operator< (const Candidate &that) const {
    return mDistance2 < that.mDistance2 || (mDistance2 == that.mDistance2 && mIndex < that.mIndex);
  }
};

// Every point in (distance, index) order, the answer a brute-force scan gives.
std::vector<Candidate> ranked (const std::vector<Point> &cloud, const Point &query) {
  std::vector<Candidate> ret;
  for (std::size_t i = 0; i < cloud.size (); i++)
    ret.push_back ({distance2 (query, cloud[i]), __int64 (i)});
  std::sort (ret.begin (), ret.end ());
  return ret;
}

std::vector<__int64> within (const std::vector<Candidate> &ranking, const double &radius, const std::size_t &limit) {
  const double r1x = double (float (radius * radius));
  std::vector<__int64> ret;
  for (const auto &i : ranking)
    if (i.mDistance2 < r1x && ret.size () < limit)
      ret.push_back (i.mIndex);
  return ret;
}

const std::vector<Point> &four_points () {
  static const std::vector<Point> ret {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 3, 1}};
  return ret;
}

TEST (KdTree, AnswersTheFourPointExample) {
  const KD_Tree r1x = tree_of (four_points ());
  const KD_Tree::NEIGHBOR r2x = r1x.find_nn (Point (0.9, 0, 0, 1));
  EXPECT_EQ (r2x.m1st, 1);
  EXPECT_NEAR (r2x.m2nd, 0.01, 1e-12);

  Neighbors r3x (2);
  r1x.find_nns (Point (0, 0, 0, 1), 2, r3x);
  EXPECT_EQ (r3x[0].m1st, 0);
  EXPECT_EQ (r3x[0].m2nd, 0.0);
  EXPECT_EQ (r3x[1].m1st, 1);
  EXPECT_EQ (r3x[1].m2nd, 1.0);

  EXPECT_EQ (list_of (r1x.find_radius (Point (0, 0, 0, 1), 1.5)), (std::vector<__int64> {0, 1}));
  EXPECT_EQ (list_of (r1x.find_hybrid (Point (0, 0, 0, 1), 10, 3)), (std::vector<__int64> {0, 1, 2}));
}

TEST (KdTree, NearestGivesSquaredDistanceAndNnsGivesDistance) {
  const KD_Tree r1x = tree_of (four_points ());
  EXPECT_EQ (r1x.find_nn (Point (0, 0, 5, 1)).m2nd, 4.0);
  Neighbors r2x (1);
  r1x.find_nns (Point (0, 0, 5, 1), 1, r2x);
  EXPECT_EQ (r2x[0].m1st, 3);
  EXPECT_EQ (r2x[0].m2nd, 2.0);
}

TEST (KdTree, RefusesBadCountsAndLengths) {
  const KD_Tree r1x = tree_of (four_points ());
  Neighbors r2x (5);
  EXPECT_FAILS ("r1x == int(n)", r1x.find_nns (Point (0, 0, 0, 1), 5, r2x));
  EXPECT_FAILS ("n >= 0 && n <= Kovo::VAR32_MAX", r1x.find_nns (Point (0, 0, 0, 1), -1, r2x));
  EXPECT_FAILS ("n >= 0 && n <= Kovo::VAR32_MAX", r1x.find_nns (Point (0, 0, 0, 1), LENGTH (1) << 32, r2x));
  EXPECT_FAILS ("max_nn >= 0", r1x.find_hybrid (Point (0, 0, 0, 1), 10, -1));
  // A result shorter than n is written through its bounds test, never past it.
  Neighbors r3x (1);
  EXPECT_FAILS ("index >= 0 && index < size ()", r1x.find_nns (Point (0, 0, 0, 1), 2, r3x));

  const auto r4x = [] (const LENGTH &) { return Point (0, 0, 0, 1); };
  EXPECT_FAILS ("len > 0", KD_Tree (0, r4x));
  EXPECT_FAILS ("len > 0", KD_Tree (-3, r4x));
  // FLANN's single tree numbers points with int; a larger cloud is refused before anything is read.
  EXPECT_FAILS ("len <= Kovo::VAR32_MAX", KD_Tree (LENGTH (1) << 31, r4x));
}

// One NaN would spoil the cells' bounds and so the answers for all the other points.
TEST (KdTree, RefusesPointsThatAreNotFinite) {
  kovo_test::HeapBalance r1x;
  const double r2x[] = {std::nan (""), HUGE_VAL, -HUGE_VAL};
  for (const double bad : r2x)
    for (LENGTH c = 0; c < 3; c++)
      EXPECT_FAILS ("finite (r2x)", KD_Tree (1000, [&] (const LENGTH &i) {
                      Point ret (double (i), 0, 0, 1);
                      if (i == 500)
                        ret[c] = bad;
                      return ret;
                    }));
  // w is not read, so it may be anything.
  const KD_Tree r3x (2, [] (const LENGTH &i) { return Point (double (i), 0, 0, std::nan ("")); });
  EXPECT_EQ (r3x.find_nn (Point (0.9, 0, 0, 1)).m1st, 1);
}

TEST (KdTree, EmptyAnswersAreEmpty) {
  const KD_Tree r1x = tree_of (four_points ());
  EXPECT_EQ (r1x.find_radius (Point (50, 50, 50, 1), 1).length (), 0);
  EXPECT_EQ (r1x.find_hybrid (Point (0, 0, 0, 1), 10, 0).length (), 0);
  Neighbors r2x;
  r1x.find_nns (Point (0, 0, 0, 1), 0, r2x);
  EXPECT_EQ (r2x.length (), 0);
}

TEST (KdTree, IgnoresTheFourthComponent) {
  const KD_Tree r1x = tree_of ({{0, 0, 0, 1}, {1, 0, 0, 7}, {2, 0, 0, -3}});
  for (const double w : {1.0, 0.0, 1e300, -5.0}) {
    EXPECT_EQ (r1x.find_nn (Point (1.2, 0, 0, w)).m1st, 1);
    EXPECT_EQ (list_of (r1x.find_radius (Point (0, 0, 0, w), 1.5)), (std::vector<__int64> {0, 1}));
  }
}

// 0.1 squared is 0.01, searched as the float nearest to it (just below 0.01).
TEST (KdTree, SquaredRadiusIsRoundedToSinglePrecision) {
  const double r1x = double (float (0.1 * 0.1));
  ASSERT_LT (r1x, 0.1 * 0.1);
  const double inside = 0.0999999;
  const double between = 0.099999999;
  ASSERT_LT (inside * inside, r1x);
  ASSERT_GT (between * between, r1x);
  ASSERT_LT (between * between, 0.1 * 0.1);
  const KD_Tree r2x = tree_of ({{between, 0, 0, 1}, {0, inside, 0, 1}});
  EXPECT_EQ (list_of (r2x.find_radius (Point (0, 0, 0, 1), 0.1)), (std::vector<__int64> {1}));
  // A point exactly at the radius is outside: the search keeps distances below it.
  const KD_Tree r3x = tree_of ({{0.5, 0, 0, 1}});
  EXPECT_EQ (r3x.find_radius (Point (0, 0, 0, 1), 0.5).length (), 0);
}

// Equal distances come in index order, and where only some of them fit, the
// lowest indices win, whichever the tree meets first.
TEST (KdTree, TiesGoToTheLowerIndex) {
  std::vector<Point> r1x;
  for (int i = 0; i < 40; i++)
    r1x.push_back (i % 2 == 0 ? Point (1, 0, 0, 1) : Point (-1, 0, 0, 1));
  std::reverse (r1x.begin (), r1x.end ());
  const KD_Tree r2x = tree_of (r1x);
  EXPECT_EQ (r2x.find_nn (Point (0, 0, 0, 1)).m1st, 0);
  EXPECT_EQ (r2x.find_nn (Point (0.5, 0, 0, 1)).m1st, 1);
  Neighbors r3x (3);
  r2x.find_nns (Point (0, 0, 0, 1), 3, r3x);
  EXPECT_EQ (r3x[0].m1st, 0);
  EXPECT_EQ (r3x[1].m1st, 1);
  EXPECT_EQ (r3x[2].m1st, 2);
  EXPECT_EQ (list_of (r2x.find_hybrid (Point (0, 0, 0, 1), 2, 4)), (std::vector<__int64> {0, 1, 2, 3}));
  std::vector<__int64> r4x (40);
  for (int i = 0; i < 40; i++)
    r4x[std::size_t (i)] = i;
  EXPECT_EQ (list_of (r2x.find_radius (Point (0, 0, 0, 1), 2)), r4x);
}

struct CloudCase {
  unsigned mSeed;
  int mPoints;
  // Coordinates on a coarse grid make many equal distances.
  bool mGrid;
  // All points on the plane z = 0, a box of no height.
  bool mFlat = false;
};

class KdTreeAgainstBruteForce : public ::testing::TestWithParam<CloudCase> {};

TEST_P (KdTreeAgainstBruteForce, EveryQueryKindMatches) {
  const CloudCase r1x = GetParam ();
  std::mt19937_64 r2x (r1x.mSeed);
  std::uniform_real_distribution<double> r3x (-10.0, 10.0);
  std::uniform_int_distribution<int> r4x (-4, 4);
  const auto coordinate = [&] () { return r1x.mGrid ? double (r4x (r2x)) : r3x (r2x); };
  std::vector<Point> r5x;
  for (int i = 0; i < r1x.mPoints; i++)
    r5x.push_back (Point (coordinate (), coordinate (), r1x.mFlat ? 0.0 : coordinate (), 1));
  const KD_Tree r6x = tree_of (r5x);

  for (int q = 0; q < 60; q++) {
    const Point r7x (coordinate () * 1.1, coordinate () * 1.1, coordinate (), 1);
    const std::vector<Candidate> r8x = ranked (r5x, r7x);
    const KD_Tree::NEIGHBOR r9x = r6x.find_nn (r7x);
    EXPECT_EQ (r9x.m1st, r8x[0].mIndex);
    EXPECT_EQ (r9x.m2nd, r8x[0].mDistance2);

    const LENGTH k = Kovo::_MIN_ (LENGTH (1 + q % 9), LENGTH (r5x.size ()));
    Neighbors r10x (k);
    r6x.find_nns (r7x, k, r10x);
    for (LENGTH i = 0; i < k; i++) {
      EXPECT_EQ (r10x[i].m1st, r8x[std::size_t (i)].mIndex);
      EXPECT_EQ (r10x[i].m2nd, std::sqrt (r8x[std::size_t (i)].mDistance2));
    }

    const double radius = r1x.mGrid ? double (q % 5) : 0.5 + q % 7;
    EXPECT_EQ (list_of (r6x.find_radius (r7x, radius)), within (r8x, radius, r5x.size ()));
    const std::int32_t max_nn = 1 + q % 6;
    EXPECT_EQ (list_of (r6x.find_hybrid (r7x, radius, max_nn)), within (r8x, radius, std::size_t (max_nn)));
  }
}

INSTANTIATE_TEST_SUITE_P (Clouds, KdTreeAgainstBruteForce,
                          ::testing::Values (CloudCase {1, 1, false}, CloudCase {2, 2, false},
                                             CloudCase {3, 17, false}, CloudCase {4, 1000, false},
                                             CloudCase {5, 20000, false}, CloudCase {6, 300, true},
                                             CloudCase {7, 5000, true}, CloudCase {8, 4000, true, true},
                                             CloudCase {9, 4000, false, true}));

TEST (KdTree, ReadsEachPointOnceInOrder) {
  std::vector<LENGTH> r1x;
  const KD_Tree r2x (5, [&] (const LENGTH &i) {
    r1x.push_back (i);
    return Point (double (i), 0, 0, 1);
  });
  EXPECT_EQ (r1x, (std::vector<LENGTH> {0, 1, 2, 3, 4}));
  EXPECT_EQ (r2x.find_nn (Point (3.2, 0, 0, 1)).m1st, 3);
}

// The tree keeps its own copy: the caller's points may go right away.
TEST (KdTree, KeepsItsOwnCoordinates) {
  std::vector<Point> r1x {{0, 0, 0, 1}, {5, 5, 5, 1}};
  const KD_Tree r2x = tree_of (r1x);
  r1x.assign (2, Point (100, 100, 100, 1));
  r1x.shrink_to_fit ();
  EXPECT_EQ (r2x.find_nn (Point (4, 4, 4, 1)).m1st, 1);
}

TEST (KdTree, CopiesShareTheTree) {
  KD_Tree r1x = tree_of (four_points ());
  const KD_Tree r2x (r1x);
  KD_Tree r3x = tree_of ({{9, 9, 9, 1}});
  r3x = r2x;
  EXPECT_EQ (&r2x.mThis.to (), &r1x.mThis.to ());
  EXPECT_EQ (&r3x.mThis.to (), &r1x.mThis.to ());
  {
    KD_Tree r4x (std::move (r1x));
  }
  EXPECT_EQ (r3x.find_nn (Point (0, 1.9, 0, 1)).m1st, 2);
}

TEST (KdTree, FailuresWhileBuildingLeaveNothingBehind) {
  kovo_test::HeapBalance r1x;
  EXPECT_THROW (KD_Tree (4,
                         [] (const LENGTH &i) {
                           if (i == 2)
                             throw std::runtime_error ("no such point");
                           return Point (0, 0, 0, 1);
                         }),
                std::runtime_error);
  // Each framework allocation of the build fails once in turn, until none is left to fail.
  for (LENGTH n = 1;; n++) {
    bool r2x = false;
    try {
      kovo_test::HeapFault r3x (n);
      const KD_Tree r4x = tree_of (four_points ());
      r2x = true;
    } catch (const Kovo::Exception &) {
    }
    if (r2x) {
      EXPECT_GT (n, 1);
      break;
    }
    ASSERT_LT (n, 50);
  }
}

// Queries read the tree only: several threads may ask one tree at once.
TEST (KdTree, AnswersQueriesFromManyThreads) {
  std::mt19937_64 r1x (11);
  std::uniform_real_distribution<double> r2x (-1.0, 1.0);
  std::vector<Point> r3x;
  for (int i = 0; i < 2000; i++)
    r3x.push_back (Point (r2x (r1x), r2x (r1x), r2x (r1x), 1));
  const KD_Tree r4x = tree_of (r3x);
  std::vector<Point> r5x;
  std::vector<std::vector<__int64>> r6x;
  for (int q = 0; q < 50; q++) {
    r5x.push_back (Point (r2x (r1x), r2x (r1x), r2x (r1x), 1));
    r6x.push_back (list_of (r4x.find_radius (r5x.back (), 0.3)));
  }
  std::vector<int> r7x (4, 0);
  std::vector<std::thread> r8x;
  for (std::size_t t = 0; t < r7x.size (); t++)
    r8x.emplace_back ([&, t] () {
      const KD_Tree r9x (r4x);
      for (int round = 0; round < 5; round++)
        for (std::size_t q = 0; q < r5x.size (); q++)
          if (list_of (r9x.find_radius (r5x[q], 0.3)) != r6x[q])
            r7x[t]++;
    });
  for (auto &i : r8x)
    i.join ();
  EXPECT_EQ (r7x, (std::vector<int> (4, 0)));
}

TEST (KdTreeFlann, EmptyMatrixGivesNoTree) {
  const double r1x[3] = {0, 0, 0};
  KDTreeFlann r2x (KDTreeFlann::MatrixView {r1x, 3, 0});
  std::vector<LENGTH> r3x {7};
  std::vector<double> r4x {7};
  EXPECT_EQ (r2x.search_knn (r1x, 1, r3x, r4x), -1);
  EXPECT_EQ (r2x.search_radius (r1x, 1, r3x, r4x), -1);
  EXPECT_EQ (r2x.search_hybrid (r1x, 1, 1, r3x, r4x), -1);
  EXPECT_EQ (r3x, std::vector<LENGTH> {7});
  EXPECT_EQ (r4x, std::vector<double> {7});

  // Building later works; a negative count is refused with the outputs untouched.
  EXPECT_TRUE (r2x.set_data (KDTreeFlann::MatrixView {r1x, 3, 1}));
  EXPECT_EQ (r2x.search_knn (r1x, -1, r3x, r4x), -1);
  EXPECT_EQ (r2x.search_hybrid (r1x, 1, -1, r3x, r4x), -1);
  EXPECT_EQ (r3x, std::vector<LENGTH> {7});
  EXPECT_EQ (r2x.search_knn (r1x, 1, r3x, r4x), 1);
  EXPECT_EQ (r3x, std::vector<LENGTH> {0});
  EXPECT_FALSE (r2x.set_data (KDTreeFlann::MatrixView {r1x, 0, 1}));
}

}  // namespace
