#pragma once
// RayintBvhtree: a triangle mesh in a bounding-volume hierarchy, asked where a
// ray first meets the mesh and which triangles a box touches. The hierarchy
// works in single precision: the mesh, the ray and the box are rounded to
// float, and the answers are those of the rounded mesh.

#include <cstdint>
#include <vector>

#include "kovo/array/array.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/tags.h"
#include "kovo/math/vector.h"
#include "kovo/runtime/runtime_handle.h"
#include "kovo/runtime/runtime_proc.h"
#include "platform/bvh/bvh_tree.h"

namespace Pavix {

class RayintBvhtree {
 public:
  using LENGTH = Kovo::LENGTH;
  using VERTEX = Kovo::Array<Kovo::Vector<double>, Kovo::ARGC<-2>>;
  using FACE = Kovo::Array<Kovo::Array<LENGTH, Kovo::ARGC<3>>, Kovo::ARGC<-2>>;
  using INDEX = Kovo::Array<LENGTH, Kovo::ARGC<-2>>;

  // The segment from mTMin to mTMax along the ray; w components are not read.
  struct RAY {
    Kovo::Vector<double> mOrigin;
    Kovo::Vector<double> mDirection;
    double mTMin;
    double mTMax;
  };

  // The first hit: its ray parameter, the face's index in construction order
  // and the weights of the face's three vertices at the hit point.
  struct HIT {
    double mT;
    LENGTH mTriangle;
    Kovo::Array<double, Kovo::ARGC<3>> mBarycentric;
  };

  // A ray in single precision: what a RAY is rounded to before the walk
  // (each of x, y and z, tmin and tmax to the nearest float).
  using FLOAT_RAY = acc::BVHTree::Ray;

  class Abstract : public Kovo::Interface {
   public:
    virtual bool intersect (const RAY &ray, HIT &hit) const = 0;
    virtual bool occluded (const RAY &ray) const = 0;
    virtual INDEX intersect (const Kovo::Vector<double> &lower, const Kovo::Vector<double> &upper) const = 0;
    // The hierarchy that answers the queries; it lives as long as this object.
    virtual const acc::BVHTree &hierarchy () const = 0;
  };

  struct Private {
    class Implement;
  };

  // Every face index must lie in [0, vertex count) and below 2^32.
  RayintBvhtree (const VERTEX &vertex, const FACE &face);

  // True when a face is hit with tmin <= t <= tmax, t as computed in single
  // precision; then hit holds the first hit, otherwise it is left as it was.
  bool intersect (const RAY &ray, HIT &hit) const { return mThis.to ().intersect (ray, hit); }

  // What intersect answers, without finding the first hit: cheaper where
  // only whether the segment is blocked matters.
  bool occluded (const RAY &ray) const { return mThis.to ().occluded (ray); }

  // occluded for a ray already rounded to float, asked of the hierarchy
  // straight: the answer occluded gives for any RAY that rounds to it,
  // without the call through the interface, for callers that cast many rays.
  bool occluded (const FLOAT_RAY &ray) const { return mHierarchy->occluded (ray); }

  // The faces whose bounding boxes touch the closed box, in ascending index order.
  INDEX intersect (const Kovo::Vector<double> &lower, const Kovo::Vector<double> &upper) const {
    return mThis.to ().intersect (lower, upper);
  }

  Kovo::StrongRef<Abstract> mThis;
  // The hierarchy inside mThis, which keeps it alive.
  const acc::BVHTree *mHierarchy;
};

class RayintBvhtree::Private::Implement final : public RayintBvhtree::Abstract {
 public:
  // The parameter names are those of the mesh-fix stage that hands the mesh
  // over; the failure texts quote them.
  Implement (const VERTEX &mMeshfixVertex, const FACE &mMeshfixFace) {
    dynamic_assert (mMeshfixFace.length() > 0);
    constexpr LENGTH INDEX_LIMIT = LENGTH (1) << 32;
    std::vector<std::uint32_t> indices (std::size_t (mMeshfixFace.length () * 3));
    for (LENGTH i = 0; i < mMeshfixFace.length (); i++) {
      for (LENGTH k = 0; k < 3; k++) {
        const LENGTH ix = mMeshfixFace[i][k];
        dynamic_assert (ix >= 0 && ix < INDEX_LIMIT);
        dynamic_assert (ix < mMeshfixVertex.length ());
        indices[std::size_t (i * 3 + k)] = std::uint32_t (ix);
      }
    }
    std::vector<acc::Vec3f> vertices (std::size_t (mMeshfixVertex.length ()));
    for (LENGTH i = 0; i < mMeshfixVertex.length (); i++)
      vertices[std::size_t (i)] = to_float (mMeshfixVertex[i]);
    mTree = Kovo::AutoRef<acc::BVHTree>::make (indices, vertices, Kovo::RuntimeProc::thread_concurrency ());
  }

  bool intersect (const RAY &ray, HIT &hit) const override {
    const acc::BVHTree::Ray query = to_float (ray);
    acc::BVHTree::Hit first_hit;
    if (!mTree->intersect (query, &first_hit))
      return false;
    hit.mT = double (first_hit.mT);
    hit.mTriangle = LENGTH (first_hit.mIndex);
    for (LENGTH i = 0; i < 3; i++)
      hit.mBarycentric[i] = double (first_hit.mBarycentric[std::size_t (i)]);
    return true;
  }

  bool occluded (const RAY &ray) const override { return mTree->occluded (to_float (ray)); }

  INDEX intersect (const Kovo::Vector<double> &lower, const Kovo::Vector<double> &upper) const override {
    const std::vector<std::uint32_t> faces = mTree->intersect (acc::BVHTree::Box {to_float (lower), to_float (upper)});
    INDEX ret (LENGTH (faces.size ()));
    for (LENGTH i = 0; i < ret.length (); i++)
      ret[i] = LENGTH (faces[std::size_t (i)]);
    return ret;
  }

  const acc::BVHTree &hierarchy () const override { return mTree.to (); }

 private:
  // x, y and z, each rounded to the nearest float.
  static acc::Vec3f to_float (const Kovo::Vector<double> &that) {
    return {float (that[0]), float (that[1]), float (that[2])};
  }

  static acc::BVHTree::Ray to_float (const RAY &ray) {
    return {to_float (ray.mOrigin), to_float (ray.mDirection), float (ray.mTMin), float (ray.mTMax)};
  }

  Kovo::AutoRef<acc::BVHTree> mTree;
};

inline RayintBvhtree::RayintBvhtree (const VERTEX &vertex, const FACE &face)
    : mThis (Kovo::runtime_make<Private::Implement, Abstract> (vertex, face)), mHierarchy (&mThis.to ().hierarchy ()) {}

}  // namespace Pavix
