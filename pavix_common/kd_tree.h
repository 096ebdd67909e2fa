#pragma once
// KD_Tree: exact nearest-neighbour and radius queries over a fixed set of 3-D
// points, built once from a count and a function that yields point i. Below
// the handle, KDTreeFlann owns a copy of the coordinates and FLANN's single
// k-d tree over them.
//
// Every result is ordered by (squared distance, index), and where only the
// best k of the candidates are kept (nearest and hybrid queries) they are the
// best k in that order: points at equal distances never depend on the shape
// of the tree. A radius query finds the points whose squared distance is
// below the squared radius rounded to single precision, the radius FLANN takes.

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

  KDTreeFlann (std::vector<double> &&data, const LENGTH &rows, const LENGTH &cols) : mDimension (0), mSize (0) {
    set_data (std::move (data), rows, cols);
  }

  KDTreeFlann (const KDTreeFlann &) = delete;
  KDTreeFlann &operator= (const KDTreeFlann &) = delete;

  // Members leave in reverse order: the index, then the dataset, then the
  // coordinates they view.
  ~KDTreeFlann () = default;

  // False for an empty matrix. The new coordinates, dataset and index are all
  // built before any is replaced, so a failure leaves the earlier tree whole.
  bool set_data (const MatrixView &data) {
    const std::uint64_t r1x = std::uint64_t (data.mRows);
    const std::uint64_t r2x = std::uint64_t (data.mCols);
    return set_data (std::vector<double> (data.mData, data.mData + r1x * r2x), data.mRows, data.mCols);
  }

  // The same over coordinates handed over whole (rows values per point), so
  // that a large cloud is held once. The index is not reordered: it reads
  // the points where they are, so the coordinates exist once more only in
  // the tree's own index arrays.
  bool set_data (std::vector<double> &&data, const LENGTH &rows, const LENGTH &cols) {
    if (rows == 0 || cols == 0) {
      mDimension = std::uint64_t (rows);
      mSize = std::uint64_t (cols);
      return false;
    }
    const std::uint64_t r1x = std::uint64_t (rows);
    const std::uint64_t r2x = std::uint64_t (cols);
    std::vector<double> r3x = std::move (data);
    auto r4x = std::make_unique<flann::Matrix<double>> (r3x.data (), r2x, r1x, r1x * sizeof (double));
    auto r5x = std::make_unique<INDEX> (*r4x, flann::KDTreeSingleIndexParams (15, false));
    r5x->buildIndex ();
    mIndex.reset ();
    mDataset.reset ();
    mData = std::move (r3x);
    mDataset = std::move (r4x);
    mIndex = std::move (r5x);
    mDimension = r1x;
    mSize = r2x;
    return true;
  }

  // The knn nearest points; the number found, or -1 when there is no tree or
  // knn is negative (outputs untouched).
  LENGTH search_knn (const double (&query)[3], const std::int32_t &knn, std::vector<LENGTH> &indices,
                     std::vector<double> &distance2) const {
    if (!ready () || knn < 0)
      return -1;
    // Never more than the tree holds, so that a large count reserves nothing extra.
    NearestSet r1x (Kovo::_MIN_ (LENGTH (knn), LENGTH (mSize)), std::numeric_limits<double>::max ());
    if (r1x.capacity () > 0)
      mIndex->findNeighbors (r1x, query, search_params (-1));
    return r1x.copy_to (indices, distance2);
  }

  // Every point within radius; the number found, or -1 when there is no tree.
  LENGTH search_radius (const double (&query)[3], const double &radius, std::vector<LENGTH> &indices,
                        std::vector<double> &distance2) const {
    if (!ready ())
      return -1;
    RadiusSet r1x (squared_radius (radius));
    mIndex->findNeighbors (r1x, query, search_params (-1));
    return r1x.copy_to (indices, distance2);
  }

  // The max_nn nearest points within radius; the number found, or -1 when
  // there is no tree or max_nn is negative (outputs untouched).
  LENGTH search_hybrid (const double (&query)[3], const double &radius, const std::int32_t &max_nn,
                        std::vector<LENGTH> &indices, std::vector<double> &distance2) const {
    if (!ready () || max_nn < 0)
      return -1;
    NearestSet r1x (Kovo::_MIN_ (LENGTH (max_nn), LENGTH (mSize)), squared_radius (radius));
    if (r1x.capacity () > 0)
      mIndex->findNeighbors (r1x, query, search_params (max_nn));
    return r1x.copy_to (indices, distance2);
  }

 private:
  using ITEM = flann::DistanceIndex<double>;

  // The capacity best candidates below a limit, in (distance, index) order: a
  // max-heap whose top is the candidate to beat. FLANN offers a point only
  // when its distance is below worstDist and visits a branch only when it may
  // hold one, so a full set answers the next double above its worst distance:
  // a point at that same distance may still win on its index.
  class NearestSet final : public flann::ResultSet<double> {
   public:
    NearestSet (const LENGTH &capacity, const double &limit) : mCapacity (capacity), mLimit (limit) {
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
      const ITEM r1x (dist, index);
      if (!full ()) {
        mItem.push_back (r1x);
        std::push_heap (mItem.begin (), mItem.end ());
        return;
      }
      if (!(r1x < mItem.front ()))
        return;
      std::pop_heap (mItem.begin (), mItem.end ());
      mItem.back () = r1x;
      std::push_heap (mItem.begin (), mItem.end ());
    }

    LENGTH copy_to (std::vector<LENGTH> &indices, std::vector<double> &distance2) {
      std::sort_heap (mItem.begin (), mItem.end ());
      return KDTreeFlann::copy_to (mItem, indices, distance2);
    }

   private:
    LENGTH mCapacity;
    double mLimit;
    std::vector<ITEM> mItem;
  };

  // Every candidate below the squared radius.
  class RadiusSet final : public flann::ResultSet<double> {
   public:
    explicit RadiusSet (const double &limit) : mLimit (limit) {}

    // As FLANN's own radius set answers; the single tree never asks.
    bool full () const override { return true; }
    double worstDist () const override { return mLimit; }

    void addPoint (double dist, size_t index) override {
      if (dist < mLimit)
        mItem.emplace_back (dist, index);
    }

    LENGTH copy_to (std::vector<LENGTH> &indices, std::vector<double> &distance2) {
      std::sort (mItem.begin (), mItem.end ());
      return KDTreeFlann::copy_to (mItem, indices, distance2);
    }

   private:
    double mLimit;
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
  std::unique_ptr<flann::Matrix<double>> mDataset;
  std::unique_ptr<INDEX> mIndex;
  std::uint64_t mDimension;
  std::uint64_t mSize;
};

namespace Pavix {

using Kovo::LENGTH;

class KD_Tree {
 public:
  // A point's index in the construction order and a distance.
  using NEIGHBOR = Kovo::PACK<__int64, double>;
  using POINT_FUNCTION = Kovo::Function<Kovo::Vector<double> (const LENGTH &)>;

  class Abstract : public Kovo::Interface {
   public:
    virtual NEIGHBOR find_nn (const Kovo::Vector<double> &point) const = 0;
    virtual void find_nns (const Kovo::Vector<double> &point, const LENGTH &n,
                           Kovo::Array<NEIGHBOR, Kovo::ARGC<-2>> &result) const = 0;
    virtual Kovo::Array<__int64, Kovo::ARGC<-2>> find_radius (const Kovo::Vector<double> &point,
                                                              const double &radius) const = 0;
    virtual Kovo::Array<__int64, Kovo::ARGC<-2>> find_hybrid (const Kovo::Vector<double> &point, const double &radius,
                                                              const std::int32_t &max_nn) const = 0;
  };

  struct Private {
    class Implement;
  };

  // A tree over no points, for a value that a built tree replaces; it answers no query.
  KD_Tree () = default;

  KD_Tree (const LENGTH &len, const POINT_FUNCTION &point);

  // Copies share the tree, which never changes after construction.
  KD_Tree (const KD_Tree &that) : mThis (that.mThis.share ()) {}
  KD_Tree (KD_Tree &&) noexcept = default;

  KD_Tree &operator= (const KD_Tree &that) {
    mThis = that.mThis.share ();
    return *this;
  }

  KD_Tree &operator= (KD_Tree &&) noexcept = default;

  // The nearest point and its squared distance.
  NEIGHBOR find_nn (const Kovo::Vector<double> &point) const { return mThis.to ().find_nn (point); }

  // The n nearest points with their distances, nearest first, into result.
  void find_nns (const Kovo::Vector<double> &point, const LENGTH &n,
                 Kovo::Array<NEIGHBOR, Kovo::ARGC<-2>> &result) const {
    mThis.to ().find_nns (point, n, result);
  }

  // The points within radius, nearest first.
  Kovo::Array<__int64, Kovo::ARGC<-2>> find_radius (const Kovo::Vector<double> &point, const double &radius) const {
    return mThis.to ().find_radius (point, radius);
  }

  // At most max_nn of the points within radius, nearest first.
  Kovo::Array<__int64, Kovo::ARGC<-2>> find_hybrid (const Kovo::Vector<double> &point, const double &radius,
                                                    const std::int32_t &max_nn) const {
    return mThis.to ().find_hybrid (point, radius, max_nn);
  }

  Kovo::StrongRef<Abstract> mThis;
};

class KD_Tree::Private::Implement final : public KD_Tree::Abstract {
 public:
  // Each point is read once, into the coordinates that the tree then keeps.
  // FLANN's single tree numbers its points with int. A
  // NaN or an infinity would spoil the bounds of the tree's cells, and with
  // them the answers for every other point: such a point is refused.
  Implement (const LENGTH &len, const POINT_FUNCTION &point) {
    dynamic_assert (len > 0);
    dynamic_assert (len <= Kovo::VAR32_MAX);
    std::vector<double> r1x (std::size_t (len * 3));
    for (LENGTH i = 0; i < len; i++) {
      const Kovo::Vector<double> r2x = point.invoke (i);
      dynamic_assert (finite (r2x));
      r1x[std::size_t (3 * i)] = r2x[0];
      r1x[std::size_t (3 * i + 1)] = r2x[1];
      r1x[std::size_t (3 * i + 2)] = r2x[2];
    }
    mTree = Kovo::AutoRef<KDTreeFlann>::make (std::move (r1x), 3, len);
  }

  NEIGHBOR find_nn (const Kovo::Vector<double> &point) const override {
    std::vector<LENGTH> r2x;
    std::vector<double> r3x;
    const LENGTH r1x = mTree.to ().search_knn (query_of (point).mItem, 1, r2x, r3x);
    dynamic_assert (r1x == 1);
    return {r2x[0], r3x[0]};
  }

  // Only the points found are written, each through the result's bounds test.
  void find_nns (const Kovo::Vector<double> &point, const LENGTH &n,
                 Kovo::Array<NEIGHBOR, Kovo::ARGC<-2>> &result) const override {
    dynamic_assert (n >= 0 && n <= Kovo::VAR32_MAX);
    std::vector<LENGTH> r2x;
    std::vector<double> r3x;
    const LENGTH r1x = mTree.to ().search_knn (query_of (point).mItem, std::int32_t (n), r2x, r3x);
    dynamic_assert (r1x == int(n));
    for (LENGTH i = 0; i < r1x; i++)
      result[i] = {r2x[std::size_t (i)], Kovo::MathProc::sqrt (r3x[std::size_t (i)])};
  }

  Kovo::Array<__int64, Kovo::ARGC<-2>> find_radius (const Kovo::Vector<double> &point,
                                                    const double &radius) const override {
    std::vector<LENGTH> r2x;
    std::vector<double> r3x;
    const LENGTH r1x = mTree.to ().search_radius (query_of (point).mItem, radius, r2x, r3x);
    return indices_of (r1x, r2x);
  }

  // A negative count is refused; 0 asks for no point and gives none.
  Kovo::Array<__int64, Kovo::ARGC<-2>> find_hybrid (const Kovo::Vector<double> &point, const double &radius,
                                                    const std::int32_t &max_nn) const override {
    dynamic_assert (max_nn >= 0);
    std::vector<LENGTH> r2x;
    std::vector<double> r3x;
    const LENGTH r1x = mTree.to ().search_hybrid (query_of (point).mItem, radius, max_nn, r2x, r3x);
    return indices_of (r1x, r2x);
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
