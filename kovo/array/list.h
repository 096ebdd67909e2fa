#pragma once
// List<T, ARGC<k>>: a doubly linked list whose nodes live in a slot allocator
// and link to each other by slot number. k = -2 grows, k = -1 keeps the
// capacity given at construction. New items go to the back; the slot numbers
// handed out are the handles to the items.

#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/array_iterator.h"
#include "kovo/basic/allocator.h"

namespace Kovo {

template <class T, class SIZE = ARGC<-2>>
class List {
 public:
  struct NODE_PACK {
    T mItem;
    LENGTH mLeft;
    LENGTH mRight;

    NODE_PACK () : mItem (), mLeft (VAR_NONE), mRight (VAR_NONE) {}
    explicit NODE_PACK (const T &item) : mItem (item), mLeft (VAR_NONE), mRight (VAR_NONE) {}
  };

 private:
  using POOL = Allocator<NODE_PACK, SIZE>;

 public:
  List () : List (0) {}

  explicit List (const LENGTH &len) : mList (len) { clear (); }

  List (const List &that)
    requires (POOL::COPYABLE)
      : mList (that.mList), mFirst (that.mFirst), mLast (that.mLast) {}

  // The source is left an empty list, usable again.
  List (List &&that) noexcept
    requires (POOL::MOVABLE)
      : mList (std::move (that.mList)),
        mFirst (std::exchange (that.mFirst, VAR_NONE)),
        mLast (std::exchange (that.mLast, VAR_NONE)) {}

  List &operator= (List &&that) noexcept
    requires (POOL::MOVABLE)
  {
    if (&that == this)
      return *this;
    mList = std::move (that.mList);
    mFirst = std::exchange (that.mFirst, VAR_NONE);
    mLast = std::exchange (that.mLast, VAR_NONE);
    return *this;
  }

  LENGTH length () const { return mList.length (); }
  LENGTH size () const { return mList.size (); }
  bool empty () const { return length () == 0; }

  T &operator[] (const LENGTH &index) & { return mList.get (index).mItem; }
  const T &operator[] (const LENGTH &index) const & { return mList.get (index).mItem; }

  void add (const T &item) { link_back (mList.alloc (item)); }

  // A value-initialised item at the back; the caller fills it in place.
  LENGTH add () {
    const LENGTH ix = mList.alloc ();
    link_back (ix);
    return ix;
  }

  void remove (const LENGTH &index) {
    auto &r1x = mList.get (index);
    // Both neighbouring cells are reached before either is written.
    LENGTH &r2x = r1x.mLeft == VAR_NONE ? mFirst : mList.get (r1x.mLeft).mRight;
    LENGTH &r3x = r1x.mRight == VAR_NONE ? mLast : mList.get (r1x.mRight).mLeft;
    r2x = r1x.mRight;
    r3x = r1x.mLeft;
    mList.free (index);
  }

  void take () {
    dynamic_assert (!empty ());
    const LENGTH ix = mFirst;
    const LENGTH r1x = mList.get (ix).mRight;
    if (r1x == VAR_NONE) {
      mLast = VAR_NONE;
    } else {
      mList.get (r1x).mLeft = VAR_NONE;
    }
    mFirst = r1x;
    mList.free (ix);
  }

  LENGTH head () const {
    dynamic_assert (!empty ());
    return mFirst;
  }

  LENGTH tail () const {
    dynamic_assert (!empty ());
    return mLast;
  }

  // The two nodes change places in the chain. All four link cells are located
  // first, so neighbours in either order and a node with itself come out right.
  void exchange (const LENGTH &index1, const LENGTH &index2) {
    auto &r1x = mList.get (index1);
    auto &r2x = mList.get (index2);
    LENGTH &c1 = r1x.mLeft == VAR_NONE ? mFirst : mList.get (r1x.mLeft).mRight;
    LENGTH &c2 = r2x.mLeft == VAR_NONE ? mFirst : mList.get (r2x.mLeft).mRight;
    LENGTH &c3 = r1x.mRight == VAR_NONE ? mLast : mList.get (r1x.mRight).mLeft;
    LENGTH &c4 = r2x.mRight == VAR_NONE ? mLast : mList.get (r2x.mRight).mLeft;
    c1 = index2;
    c2 = index1;
    c3 = index2;
    c4 = index1;
    std::swap (r1x.mLeft, r2x.mLeft);
    std::swap (r1x.mRight, r2x.mRight);
  }

  // The slots in chain order.
  Array<LENGTH, ARGC<-2>> range () const {
    Array<LENGTH, ARGC<-2>> ret (length ());
    LENGTH iw = 0;
    for (LENGTH i = mFirst; i != VAR_NONE; i = mList.get (i).mRight)
      ret[iw++] = i;
    dynamic_assert (iw == ret.length ());
    return ret;
  }

  void clear () {
    mList.clear ();
    mFirst = VAR_NONE;
    mLast = VAR_NONE;
  }

  ArrayIterator<List> begin () { return {*this, mFirst}; }
  ArrayIterator<List> end () { return {*this, VAR_NONE}; }
  ArrayIterator<const List> begin () const { return {*this, mFirst}; }
  ArrayIterator<const List> end () const { return {*this, VAR_NONE}; }

  LENGTH iterator_next (const LENGTH &index) const { return mList.get (index).mRight; }
  T &iterator_get (const LENGTH &index) { return mList.get (index).mItem; }
  const T &iterator_get (const LENGTH &index) const { return mList.get (index).mItem; }

 private:
  void link_back (const LENGTH &ix) {
    auto &r1x = mList.get (ix);
    r1x.mLeft = mLast;
    if (mLast == VAR_NONE) {
      mFirst = ix;
    } else {
      mList.get (mLast).mRight = ix;
    }
    mLast = ix;
  }

  POOL mList;
  LENGTH mFirst;
  LENGTH mLast;
};

}  // namespace Kovo
