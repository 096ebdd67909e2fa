#pragma once
// SoftSet: a size-balanced search tree of distinct keys, each with one map
// value. A family of sets draws all its nodes from one shared pool, so that many
// small indexes grow one contiguous store; iteration follows insertion order.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/array_iterator.h"
#include "kovo/array/item_order.h"
#include "kovo/basic/allocator.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/shared_ref.h"

namespace Kovo {

namespace Private {
// Inspection hook for tests: a friend of every SoftSet, defined only where used.
struct SoftSetProbe;
}  // namespace Private

template <class T, class SIZE = ARGC<-2>>
class SoftSet;

template <class T>
class SoftSet<T, ARGC<-2>> {
 public:
  struct NODE_PACK {
    T mItem;
    LENGTH mMap;
    LENGTH mWeight;
    LENGTH mLeft;
    LENGTH mRight;
    LENGTH mNext;

    explicit NODE_PACK (const T &item)
        : mItem (item), mMap (VAR_NONE), mWeight (0), mLeft (VAR_NONE), mRight (VAR_NONE), mNext (VAR_NONE) {}
    explicit NODE_PACK (T &&item)
        : mItem (std::move (item)), mMap (VAR_NONE), mWeight (0), mLeft (VAR_NONE), mRight (VAR_NONE),
          mNext (VAR_NONE) {}
  };

  // The pool's allocator lives in its own holder, so its address stays put
  // however often its slot storage is replaced.
  struct HEAP_PACK {
    AutoRef<Allocator<NODE_PACK, ARGC<-2>>> mNodes;
  };

  SoftSet () = default;

  // A first set with a fresh pool of len free slots.
  explicit SoftSet (const LENGTH &len) {
    mHeap = SharedRef<HEAP_PACK>::make ();
    auto &r1x = mHeap.to ();
    r1x.mNodes = AutoRef<Allocator<NODE_PACK, ARGC<-2>>>::make (len);
    mNodes = PhanRef<Allocator<NODE_PACK, ARGC<-2>>> (r1x.mNodes.to ());
  }

  SoftSet (SoftSet &&that) noexcept
      : mHeap (std::move (that.mHeap)), mNodes (std::exchange (that.mNodes, {})), mLength (that.mLength),
        mFirst (that.mFirst), mLast (that.mLast), mRoot (that.mRoot), mTop (that.mTop) {}

  SoftSet (const SoftSet &) = delete;
  SoftSet &operator= (const SoftSet &) = delete;

  // The source keeps its index words, which a set without pool never reads.
  SoftSet &operator= (SoftSet &&that) noexcept {
    if (&that == this)
      return *this;
    mNodes = {};
    mHeap = std::move (that.mHeap);
    mNodes = std::exchange (that.mNodes, {});
    mLength = that.mLength;
    mFirst = that.mFirst;
    mLast = that.mLast;
    mRoot = that.mRoot;
    mTop = that.mTop;
    return *this;
  }

  // The pool goes with the last set that holds it.
  ~SoftSet () noexcept { mNodes = {}; }

  // A new empty set on the same pool.
  // Gives back the free slots of the family's pool once the family is filled;
  // no set of the family changes. Without pool there is nothing to trim.
  void clean () {
    if (mHeap.exist ())
      mNodes.to ().clean ();
  }

  SoftSet share () const {
    SoftSet ret;
    ret.mHeap = mHeap;
    ret.mNodes = PhanRef<Allocator<NODE_PACK, ARGC<-2>>> (ret.mHeap.to ().mNodes.to ());
    return ret;
  }

  LENGTH length () const { return mHeap.exist () ? mLength : 0; }

  // Keys this set can take before the pool grows.
  LENGTH size () const {
    if (!mHeap.exist ())
      return 0;
    const auto &r1x = mNodes.to ();
    return mLength + (r1x.size () - r1x.length ());
  }

  LENGTH find (const T &item) const {
    if (!mHeap.exist ())
      return VAR_NONE;
    POOL &pool = mNodes.to ();
    LENGTH ix = mRoot;
    while (ix != VAR_NONE) {
      const auto &r1x = node (pool, ix);
      const LENGTH r2x = Private::item_order (item, r1x.mItem);
      if (r2x == 0)
        return ix;
      ix = r2x > 0 ? r1x.mRight : r1x.mLeft;
    }
    return VAR_NONE;
  }

  LENGTH map (const T &item) const {
    const LENGTH ix = find (item);
    if (ix == VAR_NONE)
      return VAR_NONE;
    return node (ix).mMap;
  }

  // A present key keeps its map value; either way mTop ends on the key's slot.
  void add (const T &item, const LENGTH &map_) {
    dynamic_assert (mHeap.exist ());
    const LENGTH ix = find (item);
    if (ix != VAR_NONE) {
      mTop = ix;
      return;
    }
    update_append (mNodes.to ().alloc (item), map_);
  }

  // Moves the key into the new node; a present key is left untouched.
  void add (T &&item, const LENGTH &map_)
    requires (!std::is_scalar_v<T>)
  {
    dynamic_assert (mHeap.exist ());
    const LENGTH ix = find (item);
    if (ix != VAR_NONE) {
      mTop = ix;
      return;
    }
    update_append (mNodes.to ().alloc (std::move (item)), map_);
  }

  // Every key of that set with its map value, in that set's insertion order.
  // No room is reserved ahead: reserved slots are handed out before the older
  // free ones, and when some keys turn out present the used slots would have
  // holes that the pool's clean refuses. Growing on the way is safe although
  // the keys may lie in this very pool: the allocator builds the new node from
  // the key before it moves the old ones, and the loop reads each key afresh.
  template <class SET>
  void appand (const SET &that) {
    dynamic_assert (mHeap.exist ());
    for (const auto &i : that) {
      const LENGTH r1x = that.at (i);
      const LENGTH r2x = r1x == VAR_NONE ? VAR_NONE : that.node (r1x).mMap;
      add (i, r2x);
    }
  }

  // This set's slots, oldest first.
  Array<__int64, ARGC<-2>> range () const {
    Array<__int64, ARGC<-2>> ret (length ());
    LENGTH iw = 0;
    for (LENGTH i = mHeap.exist () ? mFirst : VAR_NONE; i != VAR_NONE; i = node (i).mNext)
      ret[iw++] = i;
    dynamic_assert (iw == ret.length ());
    return ret;
  }

  // The slot of a key stored in the pool, from its address; -1 for a free slot.
  LENGTH at (const T &item) const {
    using SLOT = typename Allocator<NODE_PACK, ARGC<-2>>::NODE_PACK;
    auto &r1x = mNodes.to ();
    // The allocator shows its storage only through its values; no node is ever
    // freed, so slot 0 is used whenever any slot is.
    const LENGTH r2x =
        r1x.length () > 0 ? LENGTH (reinterpret_cast<std::intptr_t> (&r1x.get (0))) : LENGTH (0);
    LENGTH r3x = LENGTH (reinterpret_cast<std::intptr_t> (&item));
    if (r3x % LENGTH (alignof (SLOT)) != 0)
      r3x = 0;
    const LENGTH ix = (r3x - r2x) / LENGTH (sizeof (SLOT));
    return r1x.used (ix) ? ix : VAR_NONE;
  }

  ArrayIterator<const SoftSet> begin () const { return {*this, mHeap.exist () ? mFirst : VAR_NONE}; }
  ArrayIterator<const SoftSet> end () const { return {*this, VAR_NONE}; }

  LENGTH iterator_next (const LENGTH &index) const { return node (index).mNext; }
  const T &iterator_get (const LENGTH &index) const { return node (index).mItem; }

 private:
  template <class, class>
  friend class SoftSet;
  friend struct Private::SoftSetProbe;

  using POOL = Allocator<NODE_PACK, ARGC<-2>>;

  NODE_PACK &node (const LENGTH &index) const { return mNodes.to ().get (index); }
  static NODE_PACK &node (POOL &pool, const LENGTH &index) { return pool.get (index); }

  static LENGTH weight (POOL &pool, const LENGTH &index) {
    return index == VAR_NONE ? 0 : node (pool, index).mWeight;
  }

  // The pool has handed out the node: only now does the set change.
  void update_append (const LENGTH &ix, const LENGTH &map_) {
    // The checked reference to the pool is fetched once for the whole insert.
    POOL &pool = mNodes.to ();
    auto &r1x = node (pool, ix);
    r1x.mMap = map_;
    r1x.mWeight = 1;
    if (mLast != VAR_NONE)
      node (pool, mLast).mNext = ix;
    else
      mFirst = ix;
    mLength++;
    mLast = ix;
    update_insert (pool, mRoot, ix);
    mRoot = mTop;
    mTop = ix;
  }

  // The steps take slots by value: they rewrite the very links their callers pass.
  // Each leaves the root of the subtree it produced in mTop. No slot storage
  // moves while they run, so a node reference fetched once stays good.
  void update_insert (POOL &pool, const LENGTH curr, const LENGTH slot) {
    if (curr == VAR_NONE) {
      mTop = slot;
      return;
    }
    auto &r1x = node (pool, curr);
    r1x.mWeight++;
    if (Private::item_order (node (pool, slot).mItem, r1x.mItem) >= 0) {
      update_insert (pool, r1x.mRight, slot);
      r1x.mRight = mTop;
      update_maintain_right (pool, curr);
    } else {
      update_insert (pool, r1x.mLeft, slot);
      r1x.mLeft = mTop;
      update_maintain_left (pool, curr);
    }
  }

  // One child link of a node: R false names the left, R true the right.
  template <bool R, class NODE>
  static auto &side (NODE &node) {
    if constexpr (R)
      return node.mRight;
    else
      return node.mLeft;
  }

  // Run after the left subtree of t grew; update_maintain_right is the mirror image.
  void update_maintain_left (POOL &pool, const LENGTH t) { update_maintain<false> (pool, t); }
  void update_maintain_right (POOL &pool, const LENGTH t) { update_maintain<true> (pool, t); }

  // R tells which subtree of t grew.
  template <bool R>
  void update_maintain (POOL &pool, LENGTH t) {
    mTop = t;
    if (t == VAR_NONE || side<R> (node (pool, t)) == VAR_NONE)
      return;
    {
      auto &r1x = node (pool, t);
      const auto &r2x = node (pool, side<R> (r1x));
      const LENGTH r3x = weight (pool, side<!R> (r1x));
      // The grandchildren weigh at most the grown child's weight less one together.
      if (r3x >= r2x.mWeight - 1)
        return;
      const LENGTH r4x = weight (pool, side<R> (r2x));
      const LENGTH r5x = weight (pool, side<!R> (r2x));
      if (r3x >= _MAX_ (r4x, r5x))
        return;
      if (r4x > r3x) {
        update_rotate<R> (pool, t);
        t = mTop;
      } else {
        update_rotate<!R> (pool, side<R> (r1x));
        side<R> (node (pool, t)) = mTop;
        update_rotate<R> (pool, t);
        t = mTop;
      }
    }
    // The four repairs that follow a rotation, in this order.
    auto &r6x = node (pool, t);
    update_maintain_left (pool, r6x.mLeft);
    r6x.mLeft = mTop;
    update_maintain_right (pool, r6x.mRight);
    r6x.mRight = mTop;
    update_maintain_left (pool, t);
    t = mTop;
    update_maintain_right (pool, t);
  }

  // Rotates the subtree at t: R true is the left rotation (the right child
  // rises), R false the right one. The new subtree root is left in mTop.
  template <bool R>
  void update_rotate (POOL &pool, const LENGTH t) {
    auto &r1x = node (pool, t);
    const LENGTH r = side<R> (r1x);
    auto &r2x = node (pool, r);
    side<R> (r1x) = side<!R> (r2x);
    side<!R> (r2x) = t;
    r2x.mWeight = r1x.mWeight;
    r1x.mWeight = weight (pool, r1x.mLeft) + weight (pool, r1x.mRight) + 1;
    mTop = r;
  }

  SharedRef<HEAP_PACK> mHeap;
  PhanRef<Allocator<NODE_PACK, ARGC<-2>>> mNodes;
  LENGTH mLength = 0;
  LENGTH mFirst = VAR_NONE;
  LENGTH mLast = VAR_NONE;
  LENGTH mRoot = VAR_NONE;
  LENGTH mTop = VAR_NONE;
};

}  // namespace Kovo
