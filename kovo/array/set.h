#pragma once
// Set<T, ARGC<n>>: unique items in a red-black tree whose nodes live in a slot
// allocator and link to each other by slot number. Each item carries one 64-bit
// map value. The tree order serves the search only: iteration and range visit
// the used slots in ascending slot order.

#include <concepts>
#include <type_traits>
#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/array_iterator.h"
#include "kovo/array/item_order.h"
#include "kovo/basic/allocator.h"

namespace Kovo {


template <class T, class SIZE = ARGC<-2>>
class Set {
 public:
  struct NODE_PACK {
    T mItem;
    LENGTH mMap;
    bool mRed;
    LENGTH mUp;
    LENGTH mLeft;
    LENGTH mRight;

    explicit NODE_PACK (const T &item)
        : mItem (item), mMap (VAR_NONE), mRed (false), mUp (VAR_NONE), mLeft (VAR_NONE), mRight (VAR_NONE) {}
  };

  Set () : mNodes () { clear (); }

  // count slots, free and handed out in ascending order.
  explicit Set (const LENGTH &count) : mNodes (count) { clear (); }

  Set (const Set &) = default;
  Set (Set &&) noexcept = default;
  Set &operator= (Set &&) noexcept = default;
  Set &operator= (const Set &) = delete;
  ~Set () noexcept = default;

  LENGTH length () const { return mNodes.length (); }
  LENGTH size () const { return mNodes.size (); }

  // The slot of the item, or VAR_NONE.
  LENGTH find (const T &item) const {
    LENGTH curr = mRoot;
    while (curr != VAR_NONE) {
      const auto &r1x = node (curr);
      const LENGTH r2x = Private::item_order (item, r1x.mItem);
      if (r2x == 0)
        return curr;
      curr = r2x < 0 ? r1x.mLeft : r1x.mRight;
    }
    return VAR_NONE;
  }

  LENGTH map (const T &item) const {
    const LENGTH ix = find (item);
    if (ix == VAR_NONE)
      return VAR_NONE;
    return node (ix).mMap;
  }

  LENGTH map_at (const LENGTH &index) const {
    if (index == VAR_NONE)
      return VAR_NONE;
    return node (index).mMap;
  }

  // Inserts an absent item with map; a present item keeps its map and slot.
  // Either way mTop is left at the item's slot.
  void add (const T &item, const LENGTH &map = VAR_NONE) {
    LENGTH ix = find (item);
    if (ix != VAR_NONE) {
      mTop = ix;
      return;
    }
    ix = mNodes.alloc (item);
    auto &r1x = pack (ix);
    r1x.mMap = map;
    r1x.mRed = true;
    update_insert (mRoot, ix);
    mRoot = mTop;
    LENGTH curr = ix;
    while (true) {
      const LENGTH up = pack (curr).mUp;
      if (up == VAR_NONE || !pack (up).mRed)
        break;
      const LENGTH upup = pack (up).mUp;
      if (pack (upup).mLeft == up)
        update_insert_left (curr);
      else
        update_insert_right (curr);
      curr = mTop;
    }
    pack (mRoot).mRed = false;
    mTop = ix;
  }

  // Removes the node of a used slot. Items stay in their slots: a node with two
  // children trades tree positions with its successor before it is unlinked.
  void erase (const LENGTH &index) {
    // The first read of the node validates the slot, before anything changes.
    const auto &r0x = pack (index);
    if (r0x.mLeft != VAR_NONE && r0x.mRight != VAR_NONE) {
      LENGTH y = r0x.mRight;
      while (pack (y).mLeft != VAR_NONE)
        y = pack (y).mLeft;
      exchange_position (index, y);
    }
    auto &r1x = pack (index);
    const LENGTH child = r1x.mLeft != VAR_NONE ? r1x.mLeft : r1x.mRight;
    parent_slot (index) = child;
    if (child != VAR_NONE)
      pack (child).mUp = r1x.mUp;
    if (!r1x.mRed)
      update_remove (child, r1x.mUp);
    mNodes.free (index);
  }

  void clear () {
    mNodes.clear ();
    mRoot = VAR_NONE;
    mTop = VAR_NONE;
  }

  ArrayIterator<const Set> begin () const { return {*this, iterator_next (VAR_NONE)}; }
  ArrayIterator<const Set> end () const { return {*this, VAR_NONE}; }

  // The lowest used slot above index, or VAR_NONE.
  LENGTH iterator_next (const LENGTH &index) const {
    const LENGTH r1x = index + 1;
    const LENGTH r2x = _MAX_ (r1x, size ());
    for (LENGTH i = r1x; i != r2x; i++)
      if (mNodes.used (i))
        return i;
    return VAR_NONE;
  }

  const T &iterator_get (const LENGTH &index) const { return node (index).mItem; }

  // Every used slot in ascending order.
  Array<__int64, ARGC<-2>> range () const {
    Array<__int64, ARGC<-2>> ret (length ());
    LENGTH iw = 0;
    for (LENGTH i = 0; i < size (); i++)
      if (mNodes.used (i))
        ret[iw++] = i;
    dynamic_assert (iw == ret.length ());
    return ret;
  }

  // Read access to the tree, for walks that need its shape.
  const LENGTH &root () const { return mRoot; }
  const NODE_PACK &node (const LENGTH &index) const { return mNodes.get (index); }

 private:
  NODE_PACK &pack (const LENGTH &index) { return mNodes.get (index); }

  // Places ix below curr; hands the new occupant of curr's cell back through mTop.
  void update_insert (const LENGTH &curr, const LENGTH &ix) {
    if (curr == VAR_NONE) {
      mTop = ix;
      return;
    }
    const LENGTH r1x = curr;
    auto &r2x = pack (r1x);
    pack (ix).mUp = r1x;
    auto &r3x = Private::item_less (pack (ix).mItem, r2x.mItem) ? r2x.mLeft : r2x.mRight;
    update_insert (r3x, ix);
    r3x = mTop;
    mTop = r1x;
  }

  // One child link of a node: R false names the left, R true the right.
  template <bool R, class NODE>
  static auto &side (NODE &node) {
    if constexpr (R)
      return node.mRight;
    else
      return node.mLeft;
  }

  // Insertion repair where the red parent is the left child of the grandparent;
  // update_insert_right is its mirror image.
  void update_insert_left (const LENGTH &curr) { update_insert_side<false> (curr); }
  void update_insert_right (const LENGTH &curr) { update_insert_side<true> (curr); }

  // R tells on which side of the grandparent the red parent hangs.
  template <bool R>
  void update_insert_side (const LENGTH &curr) {
    const LENGTH r1x = curr;
    const LENGTH up = pack (r1x).mUp;
    const LENGTH upup = pack (up).mUp;
    const LENGTH uncle = side<!R> (pack (upup));
    if (uncle != VAR_NONE && pack (uncle).mRed) {
      pack (uncle).mRed = false;
      pack (up).mRed = false;
      pack (upup).mRed = true;
      mTop = upup;
      return;
    }
    if (r1x == side<!R> (pack (up))) {
      auto &r2x = side<R> (pack (upup));
      rotate<!R> (r2x);
      r2x = mTop;
      pack (r1x).mRed = false;
      pack (upup).mRed = true;
      auto &r3x = parent_slot (upup);
      rotate<R> (r3x);
      r3x = mTop;
      mTop = up;
      return;
    }
    pack (up).mRed = false;
    pack (upup).mRed = true;
    auto &r4x = parent_slot (upup);
    rotate<R> (r4x);
    r4x = mTop;
    mTop = r1x;
  }

  // Restores the black heights after a black node left the tree above curr.
  void update_remove (const LENGTH &curr_, const LENGTH &up_) {
    LENGTH curr = curr_;
    LENGTH up = up_;
    while (up != VAR_NONE) {
      if (curr != VAR_NONE && pack (curr).mRed)
        break;
      if (curr == pack (up).mLeft)
        update_remove_left (up);
      else
        update_remove_right (up);
      curr = mTop;
      up = pack (curr).mUp;
    }
    if (curr != VAR_NONE)
      pack (curr).mRed = false;
  }

  // Deletion repair where the left side of up lacks one black node;
  // update_remove_right is its mirror image.
  void update_remove_left (const LENGTH &up) { update_remove_side<false> (up); }
  void update_remove_right (const LENGTH &up) { update_remove_side<true> (up); }

  // R tells which side of up lacks the black node; w is the sibling.
  template <bool R>
  void update_remove_side (const LENGTH &up_) {
    const LENGTH up = up_;
    LENGTH w = side<!R> (pack (up));
    if (pack (w).mRed) {
      pack (w).mRed = false;
      pack (up).mRed = true;
      auto &r1x = parent_slot (up);
      rotate<!R> (r1x);
      r1x = mTop;
      w = side<!R> (pack (up));
    }
    if (!is_red (side<!R> (pack (w)))) {
      if (!is_red (side<R> (pack (w)))) {
        pack (w).mRed = true;
        mTop = up;
        return;
      }
      pack (side<R> (pack (w))).mRed = false;
      pack (w).mRed = true;
      auto &r2x = side<!R> (pack (up));
      rotate<R> (r2x);
      r2x = mTop;
      w = side<!R> (pack (up));
    }
    pack (w).mRed = pack (up).mRed;
    pack (up).mRed = false;
    pack (side<!R> (pack (w))).mRed = false;
    auto &r3x = parent_slot (up);
    rotate<!R> (r3x);
    r3x = mTop;
    mTop = mRoot;
  }

  // The cell holds x; x's child on side R takes its place (R true is the
  // left rotation). The caller stores the node handed back through mTop into the cell.
  template <bool R>
  void rotate (const LENGTH &cell) {
    const LENGTH x = cell;
    auto &r1x = pack (x);
    const LENGTH y = side<R> (r1x);
    auto &r2x = pack (y);
    side<R> (r1x) = side<!R> (r2x);
    if (side<!R> (r2x) != VAR_NONE)
      pack (side<!R> (r2x)).mUp = x;
    side<!R> (r2x) = x;
    r2x.mUp = r1x.mUp;
    r1x.mUp = y;
    mTop = y;
  }

  // The index cell that holds x: mRoot, or a child link of x's parent.
  LENGTH &parent_slot (const LENGTH &x) {
    const LENGTH p = pack (x).mUp;
    if (p == VAR_NONE)
      return mRoot;
    auto &r1x = pack (p);
    if (r1x.mLeft == x)
      return r1x.mLeft;
    return r1x.mRight;
  }

  // Trades the tree positions (links and colours) of index and y; items and maps
  // stay in their slots. Every cell is captured before any is written, which
  // keeps the links right when y is index's own right child.
  void exchange_position (const LENGTH &index, const LENGTH &y) {
    LENGTH r1x = VAR_NONE;
    LENGTH &c1 = parent_slot (y);
    LENGTH &c2 = child_up (pack (y).mLeft, r1x);
    LENGTH &c3 = child_up (pack (y).mRight, r1x);
    LENGTH &c4 = parent_slot (index);
    LENGTH &c5 = child_up (pack (index).mLeft, r1x);
    LENGTH &c6 = child_up (pack (index).mRight, r1x);
    c1 = index;
    c2 = index;
    c3 = index;
    c4 = y;
    c5 = y;
    c6 = y;
    auto &r2x = pack (index);
    auto &r3x = pack (y);
    std::swap (r2x.mRed, r3x.mRed);
    std::swap (r2x.mUp, r3x.mUp);
    std::swap (r2x.mLeft, r3x.mLeft);
    std::swap (r2x.mRight, r3x.mRight);
  }

  // The mUp cell of a child, or the scratch cell for a missing one.
  LENGTH &child_up (const LENGTH &child, LENGTH &scratch) {
    if (child == VAR_NONE)
      return scratch;
    return pack (child).mUp;
  }

  bool is_red (const LENGTH &index) { return index != VAR_NONE && pack (index).mRed; }

  Allocator<NODE_PACK, SIZE> mNodes;
  LENGTH mRoot;
  LENGTH mTop;
};

}  // namespace Kovo
