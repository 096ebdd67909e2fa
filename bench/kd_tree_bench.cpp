// The point k-d tree against nanoflann on the same cloud: radius queries that
// give the indices nearest first, as the free-space grid asks them, and the
// build. The cloud fills a cube of side 100 evenly, about one point per unit
// of volume at one million points; both trees have leaves of 15 points and
// search with the squared radius in single precision.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <nanoflann.hpp>

#include "pavix_common/kd_tree_flann.h"

namespace {

constexpr int QUERY_COUNT = 10000;

// Plain coordinates, x, y, z of point 0, then of point 1, ...
struct Cloud {
  std::vector<double> mXyz;

  std::size_t size () const { return mXyz.size () / 3; }
  Kovo::Vector<double> point (const std::size_t &i) const {
    return Kovo::Vector<double> (mXyz[3 * i], mXyz[3 * i + 1], mXyz[3 * i + 2], 1.0);
  }

  // nanoflann's view of the cloud.
  std::size_t kdtree_get_point_count () const { return size (); }
  double kdtree_get_pt (const std::size_t &i, const std::size_t &c) const { return mXyz[3 * i + c]; }
  template <class BOX>
  bool kdtree_get_bbox (BOX &) const {
    return false;
  }
};

using Nanoflann = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3, std::size_t>;

// The scale of the cube follows the count, so that the density stays one point per unit of volume.
Cloud make_cloud (const std::int64_t &count, const unsigned &seed) {
  std::mt19937_64 rng (seed);
  const double side = std::cbrt (double (count));
  std::uniform_real_distribution<double> coordinate (0.0, side);
  Cloud ret;
  ret.mXyz.resize (std::size_t (count) * 3);
  for (auto &value : ret.mXyz)
    value = coordinate (rng);
  return ret;
}

// The cloud, both trees and the queries of one size, built once.
struct Scene {
  explicit Scene (const std::int64_t &count)
      : mCloud (make_cloud (count, 42)),
        mTree (Kovo::LENGTH (count), [this] (const Kovo::LENGTH &i) { return mCloud.point (std::size_t (i)); }),
        mQueries (make_cloud (QUERY_COUNT, 7)) {
    const double scale = std::cbrt (double (count)) / std::cbrt (double (QUERY_COUNT));
    for (auto &coordinate : mQueries.mXyz)
      coordinate *= scale;
    for (std::size_t i = 0; i < mQueries.size (); i++)
      mQueryPoints.push_back (mQueries.point (i));
    mNanoflann = std::make_unique<Nanoflann> (3, mCloud, nanoflann::KDTreeSingleIndexAdaptorParams (15));
    mNanoflann->buildIndex ();
  }

  Cloud mCloud;
  Pavix::KD_Tree mTree;
  Cloud mQueries;
  std::vector<Kovo::Vector<double>> mQueryPoints;
  std::unique_ptr<Nanoflann> mNanoflann;
};

Scene &scene (const std::int64_t &count) {
  static std::map<std::int64_t, std::unique_ptr<Scene>> scenes;
  auto &ret = scenes[count];
  if (ret == nullptr)
    ret = std::make_unique<Scene> (count);
  return *ret;
}

// The radius of the query, in tenths: 15 finds about 14 points, 30 about 113.
double radius_of (const benchmark::State &state) { return double (state.range (1)) / 10.0; }

void BM_KovoKdTreeRadius (benchmark::State &state) {
  Scene &s = scene (state.range (0));
  const double radius = radius_of (state);
  std::int64_t found = 0;
  for (auto _ : state) {
    for (const auto &query : s.mQueryPoints) {
      const Kovo::Array<__int64, Kovo::ARGC<-2>> indices = s.mTree.find_radius (query, radius);
      found += indices.length ();
      benchmark::DoNotOptimize (indices.length () > 0 ? indices[0] : 0);
    }
  }
  state.SetItemsProcessed (state.iterations () * QUERY_COUNT);
  state.counters["found"] = double (found) / double (state.iterations () * QUERY_COUNT);
}
BENCHMARK (BM_KovoKdTreeRadius)->Args ({1000000, 15})->Args ({1000000, 30})->Args ({10000000, 15})
    ->Unit (benchmark::kMillisecond);

// The same answer: the indices nearest first, in an array of their own.
void BM_NanoflannRadius (benchmark::State &state) {
  Scene &s = scene (state.range (0));
  const double radius = radius_of (state);
  const double squared_radius = double (float (radius * radius));
  std::int64_t found = 0;
  nanoflann::SearchParams params;
  params.sorted = true;
  for (auto _ : state) {
    for (std::size_t q = 0; q < s.mQueries.size (); q++) {
      const double *const point = &s.mQueries.mXyz[3 * q];
      std::vector<std::pair<std::size_t, double>> matches;
      s.mNanoflann->radiusSearch (point, squared_radius, matches, params);
      std::vector<std::int64_t> indices (matches.size ());
      for (std::size_t i = 0; i < matches.size (); i++)
        indices[i] = std::int64_t (matches[i].first);
      found += std::int64_t (indices.size ());
      benchmark::DoNotOptimize (indices.data ());
    }
  }
  state.SetItemsProcessed (state.iterations () * QUERY_COUNT);
  state.counters["found"] = double (found) / double (state.iterations () * QUERY_COUNT);
}
BENCHMARK (BM_NanoflannRadius)->Args ({1000000, 15})->Args ({1000000, 30})->Args ({10000000, 15})
    ->Unit (benchmark::kMillisecond);

void BM_KovoKdTreeBuild (benchmark::State &state) {
  const Cloud cloud = make_cloud (state.range (0), 42);
  for (auto _ : state) {
    const Pavix::KD_Tree tree (Kovo::LENGTH (cloud.size ()),
                               [&] (const Kovo::LENGTH &i) { return cloud.point (std::size_t (i)); });
    benchmark::DoNotOptimize (&tree);
  }
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_KovoKdTreeBuild)->Arg (1000000)->Arg (10000000)->Unit (benchmark::kMillisecond);

void BM_NanoflannBuild (benchmark::State &state) {
  const Cloud cloud = make_cloud (state.range (0), 42);
  for (auto _ : state) {
    Nanoflann tree (3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams (15));
    tree.buildIndex ();
    benchmark::DoNotOptimize (&tree);
  }
  state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_NanoflannBuild)->Arg (1000000)->Arg (10000000)->Unit (benchmark::kMillisecond);

}  // namespace
