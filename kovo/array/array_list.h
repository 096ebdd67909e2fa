#pragma once
// ArrayList<T>: a growable list whose items keep two numbers. The slot, where
// the allocator stores the item, never changes while the item is listed; the
// position, the caller's index, is an entry of the position table. Removing
// leaves a hole; adding takes the first hole of a rotating search that starts
// where the last one ended; remap closes the holes, keeping the order.

#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/array_iterator.h"
#include "kovo/basic/allocator.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"

namespace Kovo {

template <class T, class SIZE = ARGC<-2>>
class ArrayList {
  static_assert (SIZE::compile () == -2, "the array list is growable heap storage only");

 public:
  struct NODE_PACK {
    NODE_PACK () : mItem (), mIndex (VAR_NONE) {}
    explicit NODE_PACK (const T &item) : mItem (item), mIndex (VAR_NONE) {}

    T mItem;
    LENGTH mIndex;
  };

  ArrayList () : ArrayList (0) {}

  // len free slots and a table of len holes.
  explicit ArrayList (const LENGTH &len) : mList (len), mRange (len), mTop (0) {
    BasicProc::mem_fill (mRange.self (), mRange.size (), VAR_NONE);
  }

  ArrayList (const ArrayList &) = default;
  ArrayList (ArrayList &&) noexcept = default;

  ArrayList &operator= (ArrayList &&that) noexcept {
    if (&that == this)
      return *this;
    mList = std::move (that.mList);
    mRange = std::move (that.mRange);
    mTop = that.mTop;
    return *this;
  }

  LENGTH length () const { return mList.length (); }
  // The table length, holes included.
  LENGTH size () const { return mRange.size (); }

  // The table entry, then the slot's place in the pool (a hole fails here),
  // then the slot's use are checked in this order.
  T &get (const LENGTH &index) & { return mList.get (mRange.get (index)).mItem; }
  const T &get (const LENGTH &index) const & { return mList.get (mRange.get (index)).mItem; }

  // Adds a value-initialised item and gives its position.
  LENGTH add () { return insert (); }

  void add (const T &item) { insert (item); }

  // Leaves a hole at index; no other position moves.
  void remove (const LENGTH &index) {
    auto &r1x = mRange.get (index);
    // The pool's free ends the process on a bad slot, so a hole is refused
    // here first, with the same check as get.
    static_cast<void> (mList.get (r1x));
    mList.free (r1x);
    r1x = VAR_NONE;
  }

  // Slot count and table length stay; the next adds take 0, 1, 2, ... again.
  void clear () {
    mList.clear ();
    BasicProc::mem_fill (mRange.self (), mRange.size (), VAR_NONE);
    mTop = 0;
  }

  // The occupied positions in ascending order.
  Array<LENGTH, SIZE> range () const {
    Array<LENGTH, SIZE> ret (length ());
    LENGTH iw = 0;
    for (LENGTH i = iterator_next (VAR_NONE); i != VAR_NONE; i = iterator_next (i))
      ret[iw++] = i;
    dynamic_assert (iw == ret.length ());
    return ret;
  }

  // Renumbers the occupied positions 0 to length () - 1 in their old order and
  // shortens the table to length ().
  void remap () {
    const LENGTH r1x = length ();
    if (mRange.size () == r1x)
      return;
    auto rax = mRange.expand (r1x);
    LENGTH iw = 0;
    for (LENGTH i = 0; i < mRange.size (); i++) {
      const LENGTH r2x = mRange.get (i);
      if (r2x != VAR_NONE)
        rax.get (iw++) = r2x;
    }
    dynamic_assert (iw == rax.size ());
    // The items learn their new positions only once the new table is complete.
    for (LENGTH i = 0; i < rax.size (); i++)
      mList.get (rax.get (i)).mIndex = i;
    mRange.exchange (rax);
  }

  ArrayIterator<ArrayList> begin () { return {*this, iterator_next (VAR_NONE)}; }
  ArrayIterator<ArrayList> end () { return {*this, VAR_NONE}; }
  ArrayIterator<const ArrayList> begin () const { return {*this, iterator_next (VAR_NONE)}; }
  ArrayIterator<const ArrayList> end () const { return {*this, VAR_NONE}; }

  // The lowest occupied position above index, or VAR_NONE.
  LENGTH iterator_next (const LENGTH &index) const {
    for (LENGTH i = index + 1; i < mRange.size (); i++)
      if (mRange.get (i) != VAR_NONE)
        return i;
    return VAR_NONE;
  }

  T &iterator_get (const LENGTH &index) { return get (index); }
  const T &iterator_get (const LENGTH &index) const { return get (index); }

  // Read access for callers that inspect the layout.
  LENGTH top () const { return mTop; }
  const Allocator<NODE_PACK, SIZE> &pool () const { return mList; }
  const Buffer<LENGTH, SIZE> &table () const { return mRange; }

 private:
  template <class... ARGS>
  LENGTH insert (ARGS &&...args) {
    const LENGTH r1x = mList.alloc (std::forward<ARGS> (args)...);
    // A table rebuild that fails for want of memory gives the slot back, so
    // the list is left as it was.
    try {
      update_reserve (r1x);
    } catch (...) {
      mList.free (r1x);
      throw;
    }
    const LENGTH r2x = next_free_one ();
    auto &r3x = mList.get (r1x);
    r3x.mIndex = r2x;
    mRange.get (r2x) = r1x;
    return r3x.mIndex;
  }

  // The first hole at or after mTop, wrapping once to position 0; VAR_NONE
  // when there is none, mTop then back at its start.
  LENGTH next_free_one () {
    dynamic_assert (mRange.size () > 0);
    mTop = mTop % mRange.size ();
    const LENGTH r1x = mTop;
    for (; mTop < mRange.size (); mTop++)
      if (mRange.get (mTop) == VAR_NONE)
        return mTop;
    for (mTop = 0; mTop < r1x; mTop++)
      if (mRange.get (mTop) == VAR_NONE)
        return mTop;
    return VAR_NONE;
  }

  // Gives the table one entry per slot, every listed item keeping its position;
  // skip is the slot just taken, which has no position yet.
  void update_reserve (const LENGTH &skip) {
    if (mRange.size () == mList.size ())
      return;
    auto tmp = mRange.expand (mList.size ());
    BasicProc::mem_fill (tmp.self (), tmp.size (), VAR_NONE);
    for (LENGTH i = 0; i < mList.size (); i++)
      if (i != skip && mList.used (i))
        tmp.get (mList.get (i).mIndex) = i;
    mRange.exchange (tmp);
  }

  Allocator<NODE_PACK, SIZE> mList;
  Buffer<LENGTH, SIZE> mRange;
  LENGTH mTop;
};

}  // namespace Kovo
