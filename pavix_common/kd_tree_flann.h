#pragma once
// The tree below KD_Tree's handle (kd_tree.h): KDTreeFlann owns a copy of the
// coordinates and FLANN's single k-d tree over them, and KD_Tree's
// constructor builds one. Only the objects that build a tree include this.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <flann/flann.hpp>

#include "kovo/array/array.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/function.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/math/math_proc.h"
#include "kovo/math/vector.h"
#include "kovo/runtime/runtime_handle.h"
#include "pavix_common/kd_tree.h"

// The coordinates and the FLANN index over them; indices are 64-bit.
class KDTreeFlann {
 public:
  using LENGTH = Kovo::LENGTH;
  using INDEX = flann::KDTreeSingleIndex<flann::L2<double>>;

  // A column-major view of doubles: column i holds point i.
  struct MatrixView {
    const double *mData;
    LENGTH mRows;
    LENGTH mCols;
  };

  explicit KDTreeFlann (const MatrixView &data) : mDimension (0), mSize (0) { set_data (data); }

  // original[k] is the caller's number of the point in column k; empty when
  // the columns are in the caller's order.
  KDTreeFlann (std::vector<double> &&data, const LENGTH &rows, const LENGTH &cols,
               std::vector<std::uint32_t> &&original = {})
      : mDimension (0), mSize (0) {
    set_data (std::move (data), rows, cols, std::move (original));
  }

  KDTreeFlann (const KDTreeFlann &) = delete;
  KDTreeFlann &operator= (const KDTreeFlann &) = delete;

  // Members leave in reverse order: the index, then the dataset, then the
  // coordinates they view.
  ~KDTreeFlann () = default;

  // False for an empty matrix. The new coordinates, dataset and index are all
  // built before any is replaced, so a failure leaves the earlier tree whole.
  bool set_data (const MatrixView &data) {
    const std::uint64_t rows = std::uint64_t (data.mRows);
    const std::uint64_t cols = std::uint64_t (data.mCols);
    return set_data (std::vector<double> (data.mData, data.mData + rows * cols), data.mRows, data.mCols);
  }

  // The same over coordinates handed over whole (rows values per point), so
  // that a large cloud is held once. The index is not reordered: it reads
  // the points where they are, so the coordinates exist once more only in
  // the tree's own index arrays.
  bool set_data (std::vector<double> &&data, const LENGTH &rows, const LENGTH &cols,
                 std::vector<std::uint32_t> &&original = {}) {
    if (rows == 0 || cols == 0) {
      mDimension = std::uint64_t (rows);
      mSize = std::uint64_t (cols);
      return false;
    }
    const std::uint64_t dimension = std::uint64_t (rows);
    const std::uint64_t size = std::uint64_t (cols);
    std::vector<double> coordinates = std::move (data);
    auto dataset =
        std::make_unique<flann::Matrix<double>> (coordinates.data (), size, dimension, dimension * sizeof (double));
    auto index = std::make_unique<INDEX> (*dataset, flann::KDTreeSingleIndexParams (15, false));
    index->buildIndex ();
    mIndex.reset ();
    mDataset.reset ();
    mData = std::move (coordinates);
    mDataset = std::move (dataset);
    mIndex = std::move (index);
    mOriginal = std::move (original);
    mDimension = dimension;
    mSize = size;
    return true;
  }

  // The knn nearest points; the number found, or -1 when there is no tree or
  // knn is negative (outputs untouched).
  LENGTH search_knn (const double (&query)[3], const std::int32_t &knn, std::vector<LENGTH> &indices,
                     std::vector<double> &distance2) const {
    if (!ready () || knn < 0)
      return -1;
    // Never more than the tree holds, so that a large count reserves nothing extra.
    NearestSet nearest (Kovo::_MIN_ (LENGTH (knn), LENGTH (mSize)), std::numeric_limits<double>::max (), original ());
    if (nearest.capacity () > 0)
      mIndex->findNeighbors (nearest, query, search_params (-1));
    return nearest.copy_to (indices, distance2);
  }

  // Every point within radius; the number found, or -1 when there is no tree.
  LENGTH search_radius (const double (&query)[3], const double &radius, std::vector<LENGTH> &indices,
                        std::vector<double> &distance2) const {
    if (!ready ())
      return -1;
    RadiusSet within (squared_radius (radius), original ());
    mIndex->findNeighbors (within, query, search_params (-1));
    return within.copy_to (indices, distance2);
  }

  // The max_nn nearest points within radius; the number found, or -1 when
  // there is no tree or max_nn is negative (outputs untouched).
  LENGTH search_hybrid (const double (&query)[3], const double &radius, const std::int32_t &max_nn,
                        std::vector<LENGTH> &indices, std::vector<double> &distance2) const {
    if (!ready () || max_nn < 0)
      return -1;
    NearestSet nearest (Kovo::_MIN_ (LENGTH (max_nn), LENGTH (mSize)), squared_radius (radius), original ());
    if (nearest.capacity () > 0)
      mIndex->findNeighbors (nearest, query, search_params (max_nn));
    return nearest.copy_to (indices, distance2);
  }

 private:
  using ITEM = flann::DistanceIndex<double>;

  // The caller's number of the point in column index.
  static std::size_t original_of (const std::uint32_t *original, const std::size_t &index) {
    return original == nullptr ? index : std::size_t (original[index]);
  }

  const std::uint32_t *original () const { return mOriginal.empty () ? nullptr : mOriginal.data (); }

  // The capacity best candidates below a limit, in (distance, index) order: a
  // max-heap whose top is the candidate to beat. FLANN offers a point only
  // when its distance is below worstDist and visits a branch only when it may
  // hold one, so a full set answers the next double above its worst distance:
  // a point at that same distance may still win on its index.
  class NearestSet final : public flann::ResultSet<double> {
   public:
    NearestSet (const LENGTH &capacity, const double &limit, const std::uint32_t *original)
        : mCapacity (capacity), mLimit (limit), mOriginal (original) {
      mItem.reserve (std::size_t (capacity));
    }

    LENGTH capacity () const { return mCapacity; }

    bool full () const override { return LENGTH (mItem.size ()) >= mCapacity; }

    double worstDist () const override {
      if (!full ())
        return mLimit;
      return Kovo::_MIN_ (mLimit, std::nextafter (mItem.front ().dist_, std::numeric_limits<double>::infinity ()));
    }

    void addPoint (double dist, size_t index) override {
      if (!(dist < mLimit))
        return;
      const ITEM candidate (dist, original_of (mOriginal, index));
      if (!full ()) {
        mItem.push_back (candidate);
        std::push_heap (mItem.begin (), mItem.end ());
        return;
      }
      if (!(candidate < mItem.front ()))
        return;
      std::pop_heap (mItem.begin (), mItem.end ());
      mItem.back () = candidate;
      std::push_heap (mItem.begin (), mItem.end ());
    }

    LENGTH copy_to (std::vector<LENGTH> &indices, std::vector<double> &distance2) {
      std::sort_heap (mItem.begin (), mItem.end ());
      return KDTreeFlann::copy_to (mItem, indices, distance2);
    }

   private:
    LENGTH mCapacity;
    double mLimit;
    const std::uint32_t *mOriginal;
    std::vector<ITEM> mItem;
  };

  // Every candidate below the squared radius.
  class RadiusSet final : public flann::ResultSet<double> {
   public:
    RadiusSet (const double &limit, const std::uint32_t *original) : mLimit (limit), mOriginal (original) {}

    // As FLANN's own radius set answers; the single tree never asks.
    bool full () const override { return true; }
    double worstDist () const override { return mLimit; }

    void addPoint (double dist, size_t index) override {
      if (dist < mLimit)
        mItem.emplace_back (dist, original_of (mOriginal, index));
    }

    LENGTH copy_to (std::vector<LENGTH> &indices, std::vector<double> &distance2) {
      std::sort (mItem.begin (), mItem.end ());
      return KDTreeFlann::copy_to (mItem, indices, distance2);
    }

   private:
    double mLimit;
    const std::uint32_t *mOriginal;
    std::vector<ITEM> mItem;
  };

  bool ready () const { return !mData.empty () && mSize != 0 && mDimension == 3 && mIndex != nullptr; }

  // Exact search: every leaf that may hold a result is visited, on this thread.
  static flann::SearchParams search_params (const std::int32_t &max_neighbors) {
    flann::SearchParams ret (flann::FLANN_CHECKS_UNLIMITED, 0.0f, true);
    ret.max_neighbors = max_neighbors;
    ret.cores = 1;
    return ret;
  }

  // FLANN takes the squared radius in single precision.
  static double squared_radius (const double &radius) { return double (float (radius * radius)); }

  static LENGTH copy_to (const std::vector<ITEM> &item, std::vector<LENGTH> &indices, std::vector<double> &distance2) {
    indices.resize (item.size ());
    distance2.resize (item.size ());
    for (std::size_t i = 0; i < item.size (); i++) {
      indices[i] = LENGTH (item[i].index_);
      distance2[i] = item[i].dist_;
    }
    return LENGTH (item.size ());
  }

  std::vector<double> mData;
  std::vector<std::uint32_t> mOriginal;
  std::unique_ptr<flann::Matrix<double>> mDataset;
  std::unique_ptr<INDEX> mIndex;
  std::uint64_t mDimension;
  std::uint64_t mSize;
};

namespace Pavix {

class KD_Tree::Private::Implement final : public KD_Tree::Abstract {
 public:
  // Each point is read once, into the coordinates that the tree then keeps.
  // FLANN's single tree numbers its points with int. A
  // NaN or an infinity would spoil the bounds of the tree's cells, and with
  // them the answers for every other point: such a point is refused.
  Implement (const LENGTH &len, const POINT_FUNCTION &point) {
    dynamic_assert (len > 0);
    dynamic_assert (len <= Kovo::VAR32_MAX);
    std::vector<double> coordinates (std::size_t (len * 3));
    for (LENGTH i = 0; i < len; i++) {
      // named for the failure text
      const Kovo::Vector<double> r2x = point.invoke (i);
      dynamic_assert (finite (r2x));
      coordinates[std::size_t (3 * i)] = r2x[0];
      coordinates[std::size_t (3 * i + 1)] = r2x[1];
      coordinates[std::size_t (3 * i + 2)] = r2x[2];
    }
    std::vector<std::uint32_t> order = spatial_order (coordinates, len);
    std::vector<double> permuted = permute_points (coordinates, order);
    coordinates = std::vector<double> ();
    mTree = Kovo::AutoRef<KDTreeFlann>::make (std::move (permuted), 3, len, std::move (order));
  }

  NEIGHBOR find_nn (const Kovo::Vector<double> &point) const override {
    std::vector<LENGTH> indices;
    std::vector<double> distance2;
    // named for the failure text
    const LENGTH r1x = mTree.to ().search_knn (query_of (point).mItem, 1, indices, distance2);
    dynamic_assert (r1x == 1);
    return {indices[0], distance2[0]};
  }

  // Only the points found are written, each through the result's bounds test.
  void find_nns (const Kovo::Vector<double> &point, const LENGTH &n,
                 Kovo::Array<NEIGHBOR, Kovo::ARGC<-2>> &result) const override {
    dynamic_assert (n >= 0 && n <= Kovo::VAR32_MAX);
    std::vector<LENGTH> indices;
    std::vector<double> distance2;
    // named for the failure text
    const LENGTH r1x = mTree.to ().search_knn (query_of (point).mItem, std::int32_t (n), indices, distance2);
    dynamic_assert (r1x == int(n));
    for (LENGTH i = 0; i < r1x; i++)
      result[i] = {indices[std::size_t (i)], Kovo::MathProc::sqrt (distance2[std::size_t (i)])};
  }

  Kovo::Array<__int64, Kovo::ARGC<-2>> find_radius (const Kovo::Vector<double> &point,
                                                    const double &radius) const override {
    std::vector<LENGTH> indices;
    std::vector<double> distance2;
    const LENGTH count = mTree.to ().search_radius (query_of (point).mItem, radius, indices, distance2);
    return indices_of (count, indices);
  }

  // A negative count is refused; 0 asks for no point and gives none.
  Kovo::Array<__int64, Kovo::ARGC<-2>> find_hybrid (const Kovo::Vector<double> &point, const double &radius,
                                                    const std::int32_t &max_nn) const override {
    dynamic_assert (max_nn >= 0);
    std::vector<LENGTH> indices;
    std::vector<double> distance2;
    const LENGTH count = mTree.to ().search_hybrid (query_of (point).mItem, radius, max_nn, indices, distance2);
    return indices_of (count, indices);
  }

 private:
  // x, y and z; w is not read.
  struct QUERY {
    double mItem[3];
  };

  static bool finite (const Kovo::Vector<double> &point) {
    return !Kovo::MathProc::is_infinity (point[0]) && !Kovo::MathProc::is_infinity (point[1]) &&
           !Kovo::MathProc::is_infinity (point[2]);
  }

  static QUERY query_of (const Kovo::Vector<double> &point) { return {{point[0], point[1], point[2]}}; }

  // The points' numbers along a Morton curve over 1024 cells a side of their
  // bounding box, equal cells in number order. A tree built over points in
  // this order reads its coordinates nearly in sequence, which makes large
  // builds several times faster; the answers still name the points by their
  // own numbers and come in (distance, number) order, so nothing else changes.
  static std::vector<std::uint32_t> spatial_order (const std::vector<double> &xyz, const LENGTH &len) {
    const std::size_t n = std::size_t (len);
    double bounds[3][2] = {{xyz[0], xyz[0]}, {xyz[1], xyz[1]}, {xyz[2], xyz[2]}};
    for (std::size_t k = 0; k < n; k++)
      for (std::size_t j = 0; j < 3; j++) {
        bounds[j][0] = std::min (bounds[j][0], xyz[3 * k + j]);
        bounds[j][1] = std::max (bounds[j][1], xyz[3 * k + j]);
      }
    double scale[3];
    for (std::size_t j = 0; j < 3; j++) {
      const double extent = bounds[j][1] - bounds[j][0];
      scale[j] = extent > 0 && std::isfinite (extent) ? 1023.0 / extent : 0.0;
    }
    // The cell's curve position above the point's number: one word to sort.
    std::vector<std::uint64_t> keys (n);
    for (std::size_t k = 0; k < n; k++) {
      std::uint64_t code = 0;
      for (std::size_t j = 0; j < 3; j++) {
        const double cell = std::min (1023.0, std::max (0.0, (xyz[3 * k + j] - bounds[j][0]) * scale[j]));
        code |= spread_bits (std::uint64_t (cell)) << j;
      }
      keys[k] = code << 32 | std::uint64_t (k);
    }
    radix_sort_high (keys);
    std::vector<std::uint32_t> ret (n);
    for (std::size_t k = 0; k < ret.size (); k++)
      ret[k] = std::uint32_t (keys[k]);
    return ret;
  }

  // The points in the given order: point k := the point order[k] was. The
  // reads are scattered, so each is asked for well ahead of its use.
  static std::vector<double> permute_points (const std::vector<double> &xyz, const std::vector<std::uint32_t> &order) {
    static constexpr std::size_t M_AHEAD = 16;
    std::vector<double> ret (xyz.size ());
    for (std::size_t k = 0; k < order.size (); k++) {
      if (k + M_AHEAD < order.size ())
        __builtin_prefetch (&xyz[3 * std::size_t (order[k + M_AHEAD])]);
      const double *const point = &xyz[3 * std::size_t (order[k])];
      ret[3 * k] = point[0];
      ret[3 * k + 1] = point[1];
      ret[3 * k + 2] = point[2];
    }
    return ret;
  }

  // The ten low bits of x, two zero bits after each.
  static std::uint64_t spread_bits (std::uint64_t x) {
    x &= 0x3FF;
    x = (x | x << 16) & 0x030000FF;
    x = (x | x << 8) & 0x0300F00F;
    x = (x | x << 4) & 0x030C30C3;
    x = (x | x << 2) & 0x09249249;
    return x;
  }

  // Stable sort by bits 32 to 61, ten at a time from the lowest.
  static void radix_sort_high (std::vector<std::uint64_t> &item) {
    std::vector<std::uint64_t> sorted (item.size ());
    for (unsigned shift = 32; shift < 62; shift += 10) {
      std::size_t offset[1025] = {};
      for (const std::uint64_t &i : item)
        offset[((i >> shift) & 0x3FF) + 1]++;
      for (std::size_t b = 0; b < 1024; b++)
        offset[b + 1] += offset[b];
      for (const std::uint64_t &i : item)
        sorted[offset[(i >> shift) & 0x3FF]++] = i;
      item.swap (sorted);
    }
  }

  static Kovo::Array<__int64, Kovo::ARGC<-2>> indices_of (const LENGTH &count, const std::vector<LENGTH> &indices) {
    Kovo::Array<__int64, Kovo::ARGC<-2>> ret (count);
    for (LENGTH i = 0; i < count; i++)
      ret[i] = indices[std::size_t (i)];
    return ret;
  }

  Kovo::AutoRef<KDTreeFlann> mTree;
};

inline KD_Tree::KD_Tree (const LENGTH &len, const POINT_FUNCTION &point)
    : mThis (Kovo::runtime_make<Private::Implement, Abstract> (len, point)) {}

}  // namespace Pavix
