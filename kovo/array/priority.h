#pragma once
// Priority<T, ARGC<-2>>: an array-based min-heap of entries {item, map}. The
// item orders the heap under its strict less-than only, so equal items are
// never exchanged; the map value is the caller's and travels with its item.

#include <utility>

#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"

namespace Kovo {

template <class T, class SIZE = ARGC<-2>>
class Priority {
  static_assert (SIZE::compile () == -2, "a priority queue keeps growable heap storage");

 public:
  struct NODE_PACK {
    T mItem;
    LENGTH mMap;
  };

  Priority () : mWrite (0), mTop (VAR_NONE) {}

  // One entry more than asked, so that capacity adds never grow the storage.
  explicit Priority (const LENGTH &capacity) : mPriority (storage_for (capacity)), mWrite (0), mTop (VAR_NONE) {}

  Priority (const Priority &) = default;

  // A moved-from heap has no storage and no entries, and is usable again.
  Priority (Priority &&that) noexcept
      : mPriority (std::move (that.mPriority)),
        mWrite (std::exchange (that.mWrite, 0)),
        mTop (std::exchange (that.mTop, VAR_NONE)) {}

  Priority &operator= (const Priority &that) {
    if (&that == this)
      return *this;
    Priority tmp (that);
    return *this = std::move (tmp);
  }

  Priority &operator= (Priority &&that) noexcept {
    if (&that == this)
      return *this;
    mPriority = std::move (that.mPriority);
    mWrite = std::exchange (that.mWrite, 0);
    mTop = std::exchange (that.mTop, VAR_NONE);
    return *this;
  }

  // Capacity in entries, number of entries, and where the last placed entry settled.
  LENGTH size () const { return mPriority.size (); }
  LENGTH length () const { return mWrite; }
  LENGTH top () const { return mTop; }

  bool empty () const { return mWrite == 0; }

  LENGTH head () const {
    dynamic_assert (!empty ());
    return 0;
  }

  // The entry at a heap position, through the storage.
  const NODE_PACK &get (const LENGTH &index) const & { return mPriority.get (index); }

  LENGTH map_at (const LENGTH &index) const {
    if (index == VAR_NONE)
      return VAR_NONE;
    return mPriority.get (index).mMap;
  }

  // The storage grows before the entry is written, so a failed growth leaves
  // the heap as it was. The entry goes into the new storage before the old
  // entries move, so an item that refers into this heap is read intact.
  void add (const T &item, const LENGTH &map) {
    if (full_after_write ()) {
      auto tmp = grown ();
      write_entry (tmp.get (mWrite), item, map);
      replace_by (tmp);
    } else {
      write_entry (mPriority.get (mWrite), item, map);
    }
    mWrite++;
    update_insert (mWrite - 1);
  }

  void take () {
    dynamic_assert (!empty ());
    mPriority.get (0) = mPriority.get (mWrite - 1);
    mWrite--;
    update_insert (0);
  }

  // Sift up, then down. Only strict less-than decides: among equal children the
  // left is taken, and a child equal to the moving item stays where it is.
  void update_insert (const LENGTH &index) {
    NODE_PACK r1x = mPriority.get (index);
    LENGTH cur = index;
    while (cur > 0) {
      const LENGTH parent = (cur - 1) / 2;
      const auto &r2x = mPriority.get (parent);
      if (!(r1x.mItem < r2x.mItem))
        break;
      mPriority.get (cur) = r2x;
      cur = parent;
    }
    while (true) {
      const LENGTH left = 2 * cur + 1;
      if (left >= mWrite)
        break;
      LENGTH ix = cur;
      const T *r3x = &r1x.mItem;
      if (mPriority.get (left).mItem < *r3x) {
        ix = left;
        r3x = &mPriority.get (left).mItem;
      }
      const LENGTH right = left + 1;
      if (right < mWrite && mPriority.get (right).mItem < *r3x)
        ix = right;
      if (ix == cur)
        break;
      mPriority.get (cur) = mPriority.get (ix);
      cur = ix;
    }
    mPriority.get (cur) = std::move (r1x);
    mTop = cur;
  }

  // The growth step of add, run before the write: it grows when the next entry
  // would fill the storage, which keeps mWrite below the size between operations.
  void update_reserve () {
    if (!full_after_write ())
      return;
    auto tmp = grown ();
    replace_by (tmp);
  }

 private:
  static LENGTH storage_for (const LENGTH &capacity) {
    LENGTH ret = capacity;
    // A count that cannot take one more is left to the storage to refuse.
    if (capacity > 0 && !__builtin_add_overflow (capacity, LENGTH (1), &ret))
      return ret;
    return capacity;
  }

  static void write_entry (NODE_PACK &entry, const T &item, const LENGTH &map) {
    entry.mItem = item;
    entry.mMap = map;
  }

  bool full_after_write () const { return mWrite + 1 >= size (); }

  Buffer<NODE_PACK, ARGC<-2>> grown () const {
    return Buffer<NODE_PACK, ARGC<-2>> (_MAX_ (2 * size (), size () + 256));
  }

  void replace_by (Buffer<NODE_PACK, ARGC<-2>> &tmp) {
    if (mWrite > 0)
      BasicProc::mem_move (tmp.self (), mPriority.self (), mWrite);
    mPriority.exchange (tmp);
  }

  Buffer<NODE_PACK, ARGC<-2>> mPriority;
  LENGTH mWrite;
  LENGTH mTop;
};

}  // namespace Kovo
