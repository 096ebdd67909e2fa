#pragma once
// Deque<T, ARGC<-2>>: a growable ring buffer, used as a queue (add, take at
// the head) and as a stack (add, pop at the tail). Slot indices are physical
// and stay valid while their item is held, except that a growth with mRead
// not 0 moves the part from mRead to the old end up by the growth amount.

#include <cstdint>
#include <utility>

#include "kovo/array/array_iterator.h"
#include "kovo/basic/basic_proc.h"
#include "kovo/basic/buffer.h"
#include "kovo/basic/phan_ref.h"

namespace Kovo {

template <class T, class SIZE = ARGC<-2>>
class Deque {
  static_assert (SIZE::compile () == -2, "a deque keeps growable heap storage");

 public:
  Deque () : mRead (0), mWrite (0) {}

  Deque (const Deque &that)
    requires (Private::is_copyable_v<T>)
      : mDeque (that.mDeque), mRead (that.mRead), mWrite (that.mWrite) {}

  // A moved-from deque has no storage and both positions at 0: empty and usable.
  Deque (Deque &&that) noexcept
      : mDeque (std::move (that.mDeque)), mRead (std::exchange (that.mRead, 0)), mWrite (std::exchange (that.mWrite, 0)) {}

  // The copy is made first, so a failed copy leaves the target as it was.
  Deque &operator= (const Deque &that)
    requires (Private::is_copyable_v<T>)
  {
    if (&that == this)
      return *this;
    Deque tmp (that);
    return *this = std::move (tmp);
  }

  Deque &operator= (Deque &&that) noexcept {
    if (&that == this)
      return *this;
    mDeque = std::move (that.mDeque);
    mRead = std::exchange (that.mRead, 0);
    mWrite = std::exchange (that.mWrite, 0);
    return *this;
  }

  LENGTH size () const { return mDeque.size (); }

  LENGTH length () const {
    if (mWrite >= mRead)
      return mWrite - mRead;
    return mWrite - mRead + size ();
  }

  bool empty () const { return mRead == mWrite; }

  bool ensure_index (const LENGTH &index) const {
    if (mRead <= mWrite)
      return index >= mRead && index < mWrite;
    return (index >= 0 && index < mWrite) || (index >= mRead && index < size ());
  }

  T &get (const LENGTH &index) & {
    dynamic_assert (ensure_index (index));
    return mDeque.get (index);
  }

  const T &get (const LENGTH &index) const & {
    dynamic_assert (ensure_index (index));
    return mDeque.get (index);
  }

  // The slot of the item pos places behind the head.
  LENGTH find_pos (const LENGTH &pos) const {
    dynamic_assert (pos >= 0 && pos < length ());
    return wrap (mRead + pos);
  }

  LENGTH head () const {
    dynamic_assert (!empty ());
    return mRead;
  }

  LENGTH tail () const {
    dynamic_assert (!empty ());
    return before (mWrite);
  }

  void add (const T &item) { write_back (item); }
  void add (T &&item) { write_back (std::move (item)); }

  // A slot at the write end, left as it is; the caller fills it through get.
  LENGTH insert () {
    update_reserve ();
    const LENGTH ix = mWrite;
    mWrite = wrap (mWrite + 1);
    return ix;
  }

  void take () {
    dynamic_assert (!empty ());
    mRead = wrap (mRead + 1);
  }

  void take (T &item) {
    dynamic_assert (!empty ());
    item = std::move (mDeque.get (mRead));
    mRead = wrap (mRead + 1);
  }

  void pop () {
    dynamic_assert (!empty ());
    mWrite = before (mWrite);
  }

  // The storage and the values left in it stay.
  void clear () {
    mRead = 0;
    mWrite = 0;
  }

  // Room for len further items without growth, by exactly the missing slots.
  void reserve (const LENGTH &len) {
    // The ring keeps one slot free, so storage taken from nothing gets one slot
    // more than asked: room is -1 there. Extra slots past the largest length saturate.
    const LENGTH r1x = size () - 1 - length ();
    LENGTH r2x = 0;
    if (len > 0 && __builtin_sub_overflow (len, r1x, &r2x))
      r2x = LENGTH (~std::uint64_t (0) >> 1);
    r2x = _MAX_ (r2x, LENGTH (0));
    if (r2x == 0)
      return;
    // A total that overflows is refused by the storage (a negative length).
    LENGTH r3x = 0;
    if (__builtin_add_overflow (size (), r2x, &r3x))
      r3x = VAR_NONE;
    Buffer<T, ARGC<-2>> tmp (r3x);
    if (mRead <= mWrite) {
      move_slots (tmp, mRead, mDeque, mRead, mWrite - mRead);
    } else {
      move_slots (tmp, 0, mDeque, 0, mWrite);
      move_slots (tmp, mRead + r2x, mDeque, mRead, size () - mRead);
      mRead += r2x;
    }
    mDeque.exchange (tmp);
  }

  // The growth step of add and insert, run before the write: it grows when the
  // next item would fill the ring, so a failed growth leaves everything as it was.
  void update_reserve () {
    if (!full_after_write ())
      return;
    auto tmp = grown ();
    replace_by (tmp);
  }

  // Copies of the other's items, head first; the other is not changed.
  void appand (const Deque &other) {
    reserve (other.length ());
    const PhanRef<const Deque> r1x (other);
    const LENGTH ie = r1x.to ().end ().index ();
    for (LENGTH i = r1x.to ().begin ().index (); i != ie; i = r1x.to ().iterator_next (i))
      add (r1x.to ().get (i));
  }

  ArrayIterator<Deque> begin () { return {*this, size () == 0 ? VAR_NONE : mRead}; }
  ArrayIterator<Deque> end () { return {*this, size () == 0 ? VAR_NONE : mWrite}; }
  ArrayIterator<const Deque> begin () const { return {*this, size () == 0 ? VAR_NONE : mRead}; }
  ArrayIterator<const Deque> end () const { return {*this, size () == 0 ? VAR_NONE : mWrite}; }

  LENGTH iterator_next (const LENGTH &index) const { return wrap (index + 1); }
  T &iterator_get (const LENGTH &index) { return get (index); }
  const T &iterator_get (const LENGTH &index) const { return get (index); }

 private:
  // Positions step around the ring without a division: every position lies
  // below the size, so one step past the end comes back to 0.
  LENGTH wrap (const LENGTH &index) const { return index >= size () ? index - size () : index; }
  LENGTH before (const LENGTH &index) const { return index == 0 ? size () - 1 : index - 1; }

  bool full_after_write () const { return size () == 0 || wrap (mWrite + 1) == mRead; }

  Buffer<T, ARGC<-2>> grown () const { return Buffer<T, ARGC<-2>> (_MAX_ (2 * size (), size () + 256)); }

  // Moves the items into the grown storage so that the free gap lies between
  // mWrite and mRead. The write slot mWrite keeps its index.
  void replace_by (Buffer<T, ARGC<-2>> &tmp) {
    if (mRead <= mWrite) {
      move_slots (tmp, mRead, mDeque, mRead, mWrite - mRead);
    } else {
      const LENGTH r1x = tmp.size () - size ();
      move_slots (tmp, 0, mDeque, 0, mWrite);
      move_slots (tmp, mRead + r1x, mDeque, mRead, size () - mRead);
      mRead += r1x;
    }
    mDeque.exchange (tmp);
  }

  // The item goes into the new storage before the old items move, so an item
  // that refers into this deque is still intact when it is read.
  template <class ARG>
  void write_back (ARG &&item) {
    if (full_after_write ()) {
      auto tmp = grown ();
      tmp.get (mWrite) = std::forward<ARG> (item);
      replace_by (tmp);
    } else {
      mDeque.get (mWrite) = std::forward<ARG> (item);
    }
    mWrite = wrap (mWrite + 1);
  }

  static void move_slots (Buffer<T, ARGC<-2>> &dst, const LENGTH &dst_index, Buffer<T, ARGC<-2>> &src,
                          const LENGTH &src_index, const LENGTH &len) {
    if (len <= 0)
      return;
    BasicProc::mem_move (*reinterpret_cast<T (*)[]> (&dst.get (dst_index)),
                         *reinterpret_cast<T (*)[]> (&src.get (src_index)), len);
  }

  Buffer<T, ARGC<-2>> mDeque;
  LENGTH mRead;
  LENGTH mWrite;
};

}  // namespace Kovo
