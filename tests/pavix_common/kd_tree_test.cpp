// KdTree: nearest and radius queries, refused inputs, ties, and the coordinates it keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pavix_common/kd_tree_flann.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Pavix::KD_Tree;
using Point = Kovo::Vector<double>;
using Neighbors = Kovo::Array<KD_Tree::NEIGHBOR, Kovo::ARGC<-2>>;
using Indices = Kovo::Array<__int64, Kovo::ARGC<-2>>;

// Hands the tree the point count and a callback that looks points up by index, so each index the
// tests get back is a position in cloud. The callback holds cloud by reference and is itself a
// temporary of this statement.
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
  // Later tests compare with EXPECT_EQ, so the order of the additions matters: floating-point sums
  // can round differently when regrouped. The fourth component is left out, as the tree ignores it
  // too.
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// One expected answer. Breaking equal distances by index leaves just one valid order for a cloud,
// so std::sort, which is not stable, still gives a repeatable ranking.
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

// Expected result of a radius or hybrid query. The ranking must already be sorted, because the
// limit keeps the first matches met, which are then the nearest. Passing the cloud size as limit
// means no cut at all.
std::vector<__int64> within (const std::vector<Candidate> &ranking, const double &radius, const std::size_t &limit) {
  // Squared in double, rounded to float, then widened again, to match the threshold the tree
  // searches with. The strict comparison below makes radius 0 match nothing, not even a point
  // lying on the query.
  const double squared = double (float (radius * radius));
  std::vector<__int64> ret;
  for (const auto &i : ranking)
    if (i.mDistance2 < squared && ret.size () < limit)
      ret.push_back (i.mIndex);
  return ret;
}

// Seen from the origin, the points at indices 0 to 3 lie at distances 0, 1, 2 and 3, which makes
// the expected answers easy to check by hand.
const std::vector<Point> &four_points () {
  static const std::vector<Point> ret {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 3, 1}};
  return ret;
}

TEST (KdTree, AnswersTheFourPointExample) {
  const KD_Tree tree = tree_of (four_points ());
  const KD_Tree::NEIGHBOR nearest = tree.find_nn (Point (0.9, 0, 0, 1));
  EXPECT_EQ (nearest.m1st, 1);
  // The gap is 1 - 0.9, so the squared distance is about 0.01. 0.9 has no exact binary form, hence
  // a tolerance here.
  EXPECT_NEAR (nearest.m2nd, 0.01, 1e-12);

  Neighbors neighbors (2);
  tree.find_nns (Point (0, 0, 0, 1), 2, neighbors);
  EXPECT_EQ (neighbors[0].m1st, 0);
  EXPECT_EQ (neighbors[0].m2nd, 0.0);
  EXPECT_EQ (neighbors[1].m1st, 1);
  EXPECT_EQ (neighbors[1].m2nd, 1.0);

  // 1.5 squared is 2.25 and the squared distances are 0, 1, 4 and 9, so two points qualify.
  EXPECT_EQ (list_of (tree.find_radius (Point (0, 0, 0, 1), 1.5)), (std::vector<__int64> {0, 1}));
  // Radius 10 admits all four points. The limit of 3 then drops the farthest, index 3.
  EXPECT_EQ (list_of (tree.find_hybrid (Point (0, 0, 0, 1), 10, 3)), (std::vector<__int64> {0, 1, 2}));
}

TEST (KdTree, NearestGivesSquaredDistanceAndNnsGivesDistance) {
  const KD_Tree tree = tree_of (four_points ());
  // The nearest point is (0, 0, 3), two units away: find_nn reports 4, while find_nns below
  // reports 2 for the same query.
  EXPECT_EQ (tree.find_nn (Point (0, 0, 5, 1)).m2nd, 4.0);
  Neighbors neighbors (1);
  tree.find_nns (Point (0, 0, 5, 1), 1, neighbors);
  EXPECT_EQ (neighbors[0].m1st, 3);
  EXPECT_EQ (neighbors[0].m2nd, 2.0);
}

TEST (KdTree, RefusesBadCountsAndLengths) {
  const KD_Tree tree = tree_of (four_points ());
  // Room for five results, so the first refusal comes from the tree holding only four points and
  // not from the array.
  Neighbors five (5);
  EXPECT_FAILS ("r1x == int(n)", tree.find_nns (Point (0, 0, 0, 1), 5, five));
  EXPECT_FAILS ("n >= 0 && n <= Kovo::VAR32_MAX", tree.find_nns (Point (0, 0, 0, 1), -1, five));
  // Cut down to 32 bits, 2^32 would become 0 and pass for a request for nothing, so the range has
  // to be checked on the full value.
  EXPECT_FAILS ("n >= 0 && n <= Kovo::VAR32_MAX", tree.find_nns (Point (0, 0, 0, 1), LENGTH (1) << 32, five));
  EXPECT_FAILS ("max_nn >= 0", tree.find_hybrid (Point (0, 0, 0, 1), 10, -1));
  // A result shorter than n is written through its bounds test, never past it.
  Neighbors one (1);
  EXPECT_FAILS ("index >= 0 && index < size ()", tree.find_nns (Point (0, 0, 0, 1), 2, one));

  // Valid for every index, so the refusals below can only come from the count.
  const auto origin = [] (const LENGTH &) { return Point (0, 0, 0, 1); };
  EXPECT_FAILS ("len > 0", KD_Tree (0, origin));
  EXPECT_FAILS ("len > 0", KD_Tree (-3, origin));
  // FLANN's single tree numbers points with int; a larger cloud is refused before anything is read.
  EXPECT_FAILS ("len <= Kovo::VAR32_MAX", KD_Tree (LENGTH (1) << 31, origin));
}

// One NaN would spoil the cells' bounds and so the answers for all the other points.
TEST (KdTree, RefusesPointsThatAreNotFinite) {
  kovo_test::HeapBalance balance;
  const double values[] = {std::nan (""), HUGE_VAL, -HUGE_VAL};
  for (const double bad : values)
    for (LENGTH axis = 0; axis < 3; axis++)
      EXPECT_FAILS ("finite (r2x)", KD_Tree (1000, [&] (const LENGTH &i) {
                      Point ret (double (i), 0, 0, 1);
                      // The bad value sits in the middle of the cloud, with good points on both
                      // sides, so checking only the first or last point would miss it.
                      if (i == 500)
                        ret[axis] = bad;
                      return ret;
                    }));
  // w is not read, so it may be anything.
  const KD_Tree tree (2, [] (const LENGTH &i) { return Point (double (i), 0, 0, std::nan ("")); });
  EXPECT_EQ (tree.find_nn (Point (0.9, 0, 0, 1)).m1st, 1);
}

TEST (KdTree, EmptyAnswersAreEmpty) {
  const KD_Tree tree = tree_of (four_points ());
  EXPECT_EQ (tree.find_radius (Point (50, 50, 50, 1), 1).length (), 0);
  // A limit of 0 is a valid request with an empty answer, unlike the limit of -1, which is
  // refused.
  EXPECT_EQ (tree.find_hybrid (Point (0, 0, 0, 1), 10, 0).length (), 0);
  Neighbors neighbors;
  tree.find_nns (Point (0, 0, 0, 1), 0, neighbors);
  EXPECT_EQ (neighbors.length (), 0);
}

TEST (KdTree, IgnoresTheFourthComponent) {
  const KD_Tree tree = tree_of ({{0, 0, 0, 1}, {1, 0, 0, 7}, {2, 0, 0, -3}});
  // The square of 1e300 overflows to infinity, so a w that leaked into the distance would upset
  // both queries.
  for (const double w : {1.0, 0.0, 1e300, -5.0}) {
    EXPECT_EQ (tree.find_nn (Point (1.2, 0, 0, w)).m1st, 1);
    EXPECT_EQ (list_of (tree.find_radius (Point (0, 0, 0, w), 1.5)), (std::vector<__int64> {0, 1}));
  }
}

// 0.1 squared is 0.01, searched as the float nearest to it (just below 0.01).
TEST (KdTree, SquaredRadiusIsRoundedToSinglePrecision) {
  // The float lies near 0.00999999978. The square of inside, about 0.00999998, is below it; the
  // square of between, about 0.0099999998, is above it yet still under 0.1 * 0.1. The assertions
  // confirm this order before the tree is asked.
  const double squared = double (float (0.1 * 0.1));
  ASSERT_LT (squared, 0.1 * 0.1);
  const double inside = 0.0999999;
  const double between = 0.099999999;
  ASSERT_LT (inside * inside, squared);
  ASSERT_GT (between * between, squared);
  ASSERT_LT (between * between, 0.1 * 0.1);
  const KD_Tree tree = tree_of ({{between, 0, 0, 1}, {0, inside, 0, 1}});
  EXPECT_EQ (list_of (tree.find_radius (Point (0, 0, 0, 1), 0.1)), (std::vector<__int64> {1}));
  // A point exactly at the radius is outside: the search keeps distances below it.
  const KD_Tree edge_tree = tree_of ({{0.5, 0, 0, 1}});
  // 0.25 is exact in both float and double, so only the strict comparison decides here, not
  // rounding.
  EXPECT_EQ (edge_tree.find_radius (Point (0, 0, 0, 1), 0.5).length (), 0);
}

// Equal distances come in index order, and where only some of them fit, the
// lowest indices win, whichever the tree meets first.
TEST (KdTree, TiesGoToTheLowerIndex) {
  std::vector<Point> cloud;
  for (int i = 0; i < 40; i++)
    cloud.push_back (i % 2 == 0 ? Point (1, 0, 0, 1) : Point (-1, 0, 0, 1));
  // After the reversal the even indices hold x = -1 and the odd ones x = 1. From the origin all 40
  // tie at distance 1; from x = 0.5 only the odd ones tie, so index 1 wins.
  std::reverse (cloud.begin (), cloud.end ());
  const KD_Tree tree = tree_of (cloud);
  EXPECT_EQ (tree.find_nn (Point (0, 0, 0, 1)).m1st, 0);
  EXPECT_EQ (tree.find_nn (Point (0.5, 0, 0, 1)).m1st, 1);
  Neighbors neighbors (3);
  tree.find_nns (Point (0, 0, 0, 1), 3, neighbors);
  EXPECT_EQ (neighbors[0].m1st, 0);
  EXPECT_EQ (neighbors[1].m1st, 1);
  EXPECT_EQ (neighbors[2].m1st, 2);
  EXPECT_EQ (list_of (tree.find_hybrid (Point (0, 0, 0, 1), 2, 4)), (std::vector<__int64> {0, 1, 2, 3}));
  std::vector<__int64> all (40);
  for (int i = 0; i < 40; i++)
    all[std::size_t (i)] = i;
  EXPECT_EQ (list_of (tree.find_radius (Point (0, 0, 0, 1), 2)), all);
}

// One generated cloud. The seed is part of the case, so a failing case can be run again with the
// same points.
struct CloudCase {
  unsigned mSeed;
  int mPoints;
  // Coordinates on a coarse grid make many equal distances.
  bool mGrid;
  // All points on the plane z = 0, a box of no height.
  bool mFlat = false;
};

class KdTreeAgainstBruteForce : public ::testing::TestWithParam<CloudCase> {};

// Compares each query kind with the brute-force ranking of the same cloud. The order in which the
// coordinate calls inside one Point are evaluated is unspecified, but this cannot affect the
// verdict, since tree and ranking see the same finished points.
TEST_P (KdTreeAgainstBruteForce, EveryQueryKindMatches) {
  const CloudCase cloud_case = GetParam ();
  std::mt19937_64 generator (cloud_case.mSeed);
  std::uniform_real_distribution<double> real (-10.0, 10.0);
  std::uniform_int_distribution<int> grid (-4, 4);
  const auto coordinate = [&] () { return cloud_case.mGrid ? double (grid (generator)) : real (generator); };
  std::vector<Point> cloud;
  for (int i = 0; i < cloud_case.mPoints; i++)
    cloud.push_back (Point (coordinate (), coordinate (), cloud_case.mFlat ? 0.0 : coordinate (), 1));
  const KD_Tree tree = tree_of (cloud);

  for (int q = 0; q < 60; q++) {
    // The factor 1.1 lets x and y reach beyond the cloud's range and fall between grid values. z
    // is not scaled, so on a grid the points one step above and below the query still tie.
    const Point query (coordinate () * 1.1, coordinate () * 1.1, coordinate (), 1);
    const std::vector<Candidate> ranking = ranked (cloud, query);
    const KD_Tree::NEIGHBOR nearest = tree.find_nn (query);
    EXPECT_EQ (nearest.m1st, ranking[0].mIndex);
    EXPECT_EQ (nearest.m2nd, ranking[0].mDistance2);

    // Runs through 1 to 9, capped at the cloud size because asking for more neighbours than there
    // are points is refused.
    const LENGTH k = Kovo::_MIN_ (LENGTH (1 + q % 9), LENGTH (cloud.size ()));
    Neighbors neighbors (k);
    tree.find_nns (query, k, neighbors);
    for (LENGTH i = 0; i < k; i++) {
      EXPECT_EQ (neighbors[i].m1st, ranking[std::size_t (i)].mIndex);
      EXPECT_EQ (neighbors[i].m2nd, std::sqrt (ranking[std::size_t (i)].mDistance2));
    }

    // Grid radii are 0 to 4, the others 0.5 to 6.5. Their squares are all exact in float, and grid
    // points can fall exactly on the boundary.
    const double radius = cloud_case.mGrid ? double (q % 5) : 0.5 + q % 7;
    EXPECT_EQ (list_of (tree.find_radius (query, radius)), within (ranking, radius, cloud.size ()));
    const std::int32_t max_nn = 1 + q % 6;
    EXPECT_EQ (list_of (tree.find_hybrid (query, radius, max_nn)), within (ranking, radius, std::size_t (max_nn)));
  }
}

// Sizes run from a single point to 20000. The grid has 9 * 9 * 9 = 729 places, or 81 when flat, so
// the clouds of 5000 and 4000 grid points must contain duplicates.
INSTANTIATE_TEST_SUITE_P (Clouds, KdTreeAgainstBruteForce,
                          ::testing::Values (CloudCase {1, 1, false}, CloudCase {2, 2, false},
                                             CloudCase {3, 17, false}, CloudCase {4, 1000, false},
                                             CloudCase {5, 20000, false}, CloudCase {6, 300, true},
                                             CloudCase {7, 5000, true}, CloudCase {8, 4000, true, true},
                                             CloudCase {9, 4000, false, true}));

TEST (KdTree, ReadsEachPointOnceInOrder) {
  std::vector<LENGTH> read;
  const KD_Tree tree (5, [&] (const LENGTH &i) {
    read.push_back (i);
    return Point (double (i), 0, 0, 1);
  });
  EXPECT_EQ (read, (std::vector<LENGTH> {0, 1, 2, 3, 4}));
  EXPECT_EQ (tree.find_nn (Point (3.2, 0, 0, 1)).m1st, 3);
}

// The tree keeps its own copy: the caller's points may go right away.
TEST (KdTree, KeepsItsOwnCoordinates) {
  std::vector<Point> cloud {{0, 0, 0, 1}, {5, 5, 5, 1}};
  const KD_Tree tree = tree_of (cloud);
  // Overwrites both points with the same far one. A tree still reading cloud would then see a tie
  // and answer 0 instead of 1.
  cloud.assign (2, Point (100, 100, 100, 1));
  cloud.shrink_to_fit ();
  EXPECT_EQ (tree.find_nn (Point (4, 4, 4, 1)).m1st, 1);
}

TEST (KdTree, CopiesShareTheTree) {
  KD_Tree tree = tree_of (four_points ());
  const KD_Tree copy (tree);
  // Starts with a one-point tree, where index 0 is the only possible answer; the final query's 2
  // therefore has to come from the shared tree.
  KD_Tree assigned = tree_of ({{9, 9, 9, 1}});
  assigned = copy;
  EXPECT_EQ (&copy.mThis.to (), &tree.mThis.to ());
  EXPECT_EQ (&assigned.mThis.to (), &tree.mThis.to ());
  {
    // The moved-to handle is destroyed at the end of this block, while copy and assigned must keep
    // the shared tree usable.
    KD_Tree moved (std::move (tree));
  }
  EXPECT_EQ (assigned.find_nn (Point (0, 1.9, 0, 1)).m1st, 2);
}

TEST (KdTree, FailuresWhileBuildingLeaveNothingBehind) {
  kovo_test::HeapBalance balance;
  EXPECT_THROW (KD_Tree (4,
                         [] (const LENGTH &i) {
                           if (i == 2)
                             throw std::runtime_error ("no such point");
                           return Point (0, 0, 0, 1);
                         }),
                std::runtime_error);
  // Each framework allocation of the build fails once in turn, until none is left to fail.
  for (LENGTH n = 1;; n++) {
    bool built = false;
    try {
      // Declared before the tree, so it is in place for the whole build. The flag below is set
      // only when the constructor returns.
      kovo_test::HeapFault fault (n);
      const KD_Tree tree = tree_of (four_points ());
      built = true;
    } catch (const Kovo::Exception &) {
    }
    if (built) {
      // Success at n = 1 would mean that no allocation had failed and the loop had tested nothing.
      EXPECT_GT (n, 1);
      break;
    }
    // Ends the loop should the build never succeed.
    ASSERT_LT (n, 50);
  }
}

// Queries read the tree only: several threads may ask one tree at once.
TEST (KdTree, AnswersQueriesFromManyThreads) {
  std::mt19937_64 generator (11);
  std::uniform_real_distribution<double> real (-1.0, 1.0);
  std::vector<Point> cloud;
  for (int i = 0; i < 2000; i++)
    cloud.push_back (Point (real (generator), real (generator), real (generator), 1));
  const KD_Tree tree = tree_of (cloud);
  std::vector<Point> queries;
  std::vector<std::vector<__int64>> answers;
  for (int q = 0; q < 50; q++) {
    queries.push_back (Point (real (generator), real (generator), real (generator), 1));
    // The reference answers are computed on this thread before any other starts.
    answers.push_back (list_of (tree.find_radius (queries.back (), 0.3)));
  }
  std::vector<int> mismatches (4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size (); t++)
    threads.emplace_back ([&, t] () {
      // Each thread queries through its own copy, which shares the one tree. It writes only its
      // own element of mismatches, so no lock is needed, and the joins come before the counts are
      // read.
      const KD_Tree copy (tree);
      for (int round = 0; round < 5; round++)
        for (std::size_t q = 0; q < queries.size (); q++)
          if (list_of (copy.find_radius (queries[q], 0.3)) != answers[q])
            mismatches[t]++;
    });
  for (auto &i : threads)
    i.join ();
  EXPECT_EQ (mismatches, (std::vector<int> (4, 0)));
}

TEST (KdTreeFlann, EmptyMatrixGivesNoTree) {
  const double point[3] = {0, 0, 0};
  KDTreeFlann flann (KDTreeFlann::MatrixView {point, 3, 0});
  // The 7 is a marker: finding it still there after a call that returned -1 shows the outputs were
  // not written.
  std::vector<LENGTH> indices {7};
  std::vector<double> distances {7};
  EXPECT_EQ (flann.search_knn (point, 1, indices, distances), -1);
  EXPECT_EQ (flann.search_radius (point, 1, indices, distances), -1);
  EXPECT_EQ (flann.search_hybrid (point, 1, 1, indices, distances), -1);
  EXPECT_EQ (indices, std::vector<LENGTH> {7});
  EXPECT_EQ (distances, std::vector<double> {7});

  // Building later works; a negative count is refused with the outputs untouched.
  EXPECT_TRUE (flann.set_data (KDTreeFlann::MatrixView {point, 3, 1}));
  EXPECT_EQ (flann.search_knn (point, -1, indices, distances), -1);
  EXPECT_EQ (flann.search_hybrid (point, 1, -1, indices, distances), -1);
  EXPECT_EQ (indices, std::vector<LENGTH> {7});
  // A successful search returns the number found and replaces the marker with index 0.
  EXPECT_EQ (flann.search_knn (point, 1, indices, distances), 1);
  EXPECT_EQ (indices, std::vector<LENGTH> {0});
  EXPECT_FALSE (flann.set_data (KDTreeFlann::MatrixView {point, 0, 1}));
}

}  // namespace
