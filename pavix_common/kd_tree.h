#pragma once
// KD_Tree: exact nearest-neighbour and radius queries over a fixed set of 3-D
// points, built once from a count and a function that yields point i. This
// header holds the handle, which is all that a holder or a querier of a tree
// needs; the tree itself, KDTreeFlann over FLANN's single k-d tree, and the
// constructor that builds it are in kd_tree_flann.h, so that only the objects
// that build a tree parse FLANN.
//
// Every result is ordered by (squared distance, index), and where only the
// best k of the candidates are kept (nearest and hybrid queries) they are the
// best k in that order: points at equal distances never depend on the shape
// of the tree. A radius query finds the points whose squared distance is
// below the squared radius rounded to single precision, the radius FLANN takes.

#include <cstdint>

#include "kovo/array/array.h"
#include "kovo/basic/function.h"
#include "kovo/core/tags.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/math/vector.h"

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

  // Defined in kd_tree_flann.h, which every object that builds a tree includes.
  inline KD_Tree (const LENGTH &len, const POINT_FUNCTION &point);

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

}  // namespace Pavix
