#pragma once
// Allocator: values in numbered slots of one buffer; free slots form a list
// threaded through the slots. A slot number stays with its value until freed.

#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/buffer.h"

namespace Kovo {

template <class T, class SIZE>
class Allocator;

// Declares the slot record; C and M tell whether the allocator copies and moves.
template <class T, LENGTH C, LENGTH M, class SIZE>
class Allocator<SPECIALIZATION<T, ARGC<C>, ARGC<M>>, SIZE> {
 public:
  // No constructor or destructor: a fresh pack is zero bytes, the value lives in mValue.
  struct NODE_PACK {
    TEMP<T> mValue;
    LENGTH mNext;
  };

  static constexpr bool COPYABLE = C == 1;
  static constexpr bool MOVABLE = M == 1;
};

namespace Private {
template <class T, class SIZE>
using AllocatorBase =
    Allocator<SPECIALIZATION<T, ARGC<(SIZE::compile () != -1 && is_copyable_v<T>) ? 1 : 0>,
                             ARGC<(SIZE::compile () != -1 && std::is_move_constructible_v<T>) ? 1 : 0>>,
              SIZE>;
}  // namespace Private

template <class T, class SIZE>
class Allocator : public Private::AllocatorBase<T, SIZE> {
  using BASE = Private::AllocatorBase<T, SIZE>;

 public:
  using NODE_PACK = typename BASE::NODE_PACK;

  Allocator () : Allocator (0) {}

  explicit Allocator (const LENGTH &len) : mAllocator (len) {
    mSize = 0;
    mLength = 0;
    mFree = VAR_NONE;
    update_reserve (mSize, mFree);
  }

  Allocator (const Allocator &that)
    requires (BASE::COPYABLE)
      : mAllocator (that.mAllocator) {
    mSize = 0;
    mLength = 0;
    mFree = VAR_NONE;
    try {
      for (; mSize < that.mSize; mSize++)
        if (that.used (mSize))
          new (&mAllocator.get (mSize).mValue) T (that.get (mSize));
    } catch (...) {
      destroy_below (mSize);
      throw;
    }
    mLength = that.mLength;
    mFree = that.mFree;
  }

  Allocator (Allocator &&that) noexcept
    requires (BASE::MOVABLE)
      : mAllocator (std::move (that.mAllocator)) {
    mSize = 0;
    mLength = 0;
    mFree = VAR_NONE;
    if (mAllocator.size () != that.mAllocator.size ()) {
      mSize = that.mSize;
      that.mSize = 0;
    }
    // Only the inline kind still has values to carry over.
    for (; mSize < that.mSize; mSize++)
      if (that.used (mSize))
        new (&mAllocator.get (mSize).mValue) T (std::move (that.value (mSize)));
    std::swap (mLength, that.mLength);
    std::swap (mFree, that.mFree);
  }

  Allocator &operator= (Allocator &&that) noexcept
    requires (BASE::MOVABLE)
  {
    if (&that == this)
      return *this;
    this->~Allocator ();
    new (this) Allocator (std::move (that));
    return *this;
  }

  Allocator &operator= (const Allocator &) = delete;

  ~Allocator () noexcept {
    destroy_below (mSize);
    mSize = 0;
    mLength = 0;
    mFree = VAR_NONE;
  }

  LENGTH size () const { return mAllocator.size (); }
  LENGTH length () const { return mSize == 0 ? 0 : mLength; }

  bool used (const LENGTH &index) const { return mAllocator.get (index).mNext == VAR_USED; }

  // used () has checked the index against the slot count: the slot is read without a second check.
  T &get (const LENGTH &index) & {
    dynamic_assert (used (index));
    return *std::launder (reinterpret_cast<T *> (&mAllocator.self ()[index].mValue));
  }

  const T &get (const LENGTH &index) const & {
    dynamic_assert (used (index));
    return *std::launder (reinterpret_cast<const T *> (&mAllocator.self ()[index].mValue));
  }

  // Takes the head of the free list, growing first when none is free; the
  // value is built before anything changes, so a throwing constructor leaves all as it was.
  template <class... ARGS>
  LENGTH alloc (ARGS &&...args) {
    if (mFree == VAR_NONE) {
      grow_for (std::forward<ARGS> (args)...);
    } else {
      new (&mAllocator.get (mFree).mValue) T (std::forward<ARGS> (args)...);
    }
    const LENGTH ix = mFree;
    auto &r1x = mAllocator.get (ix);
    mFree = r1x.mNext;
    r1x.mNext = VAR_USED;
    mLength++;
    return ix;
  }

  void free (const LENGTH &index) noexcept {
    dynamic_assert (used (index));
    value (index).~T ();
    mAllocator.get (index).mNext = mFree;
    mFree = index;
    mLength--;
  }

  void clear () {
    LENGTH head = VAR_NONE;
    for (LENGTH i = mSize - 1; i >= 0; i--) {
      auto &r1x = mAllocator.get (i);
      if (r1x.mNext == VAR_USED)
        value (i).~T ();
      r1x.mNext = head;
      head = i;
    }
    mLength = 0;
    mFree = head;
  }

  // Grows by exactly the missing count so that len slots are free.
  void reserve (const LENGTH &len)
    requires (SIZE::compile () == -2)
  {
    dynamic_assert (len >= 0);
    const LENGTH r1x = _MAX_ (mLength - mSize + len, LENGTH (0));
    if (r1x == 0)
      return;
    LENGTH r2x = 0;
    const LENGTH r3x = __builtin_add_overflow (mSize, r1x, &r2x) ? 0 : r1x;
    dynamic_assert (mSize + r3x > mSize);
    auto tmp = mAllocator.expand (mSize + r3x);
    for (LENGTH i = 0; i < mSize; i++) {
      auto &r4x = mAllocator.get (i);
      if (r4x.mNext == VAR_USED)
        new (&tmp.get (i).mValue) T (std::move (value (i)));
      tmp.get (i).mNext = r4x.mNext;
    }
    mAllocator.exchange (tmp);
    update_reserve (mSize, mFree);
  }

  // Drops the free slots above the highest used one; never renumbers.
  void clean ()
    requires (SIZE::compile () == -2)
  {
    LENGTH top = mSize;
    while (top >= 1 && mAllocator.get (top - 1).mNext != VAR_USED)
      top--;
    if (top == mSize)
      return;
    const LENGTH r1x = top;
    dynamic_assert (r1x == mLength);
    auto tmp = mAllocator.expand (top);
    for (LENGTH i = 0; i < top; i++) {
      dynamic_assert (mAllocator[i].mNext == VAR_USED);
      new (&tmp.get (i).mValue) T (std::move (value (i)));
      tmp.get (i).mNext = VAR_USED;
    }
    mAllocator.exchange (tmp);
    mSize = top;
    mFree = VAR_NONE;
  }

  // Slots size_ up to the slot count join the free list ahead of free_, lowest first.
  void update_reserve (const LENGTH &size_, const LENGTH &free_) noexcept {
    const LENGTH count = mAllocator.size ();
    LENGTH head = free_;
    for (LENGTH i = size_; i < _MAX_ (size_, count); i++) {
      const LENGTH j = count - 1 - (i - size_);
      mAllocator.get (j).mNext = head;
      head = j;
    }
    mSize = count;
    mFree = head;
  }

 private:
  template <class... ARGS>
  void grow_for (ARGS &&...args) {
    if constexpr (SIZE::compile () != -2) {
      // Fixed slot counts refuse to grow ("false").
      mAllocator.expand (mSize);
    } else {
      const LENGTH n = _MAX_ (2 * mSize, mSize + 256);
      auto tmp = mAllocator.expand (n);
      new (&tmp.get (mSize).mValue) T (std::forward<ARGS> (args)...);
      for (LENGTH i = 0; i < mSize; i++) {
        new (&tmp.get (i).mValue) T (std::move (value (i)));
        tmp.get (i).mNext = VAR_USED;
      }
      // The moved-from sources go with the old storage without their destructors.
      mAllocator.exchange (tmp);
      const LENGTH old = mSize;
      update_reserve (old, VAR_NONE);
    }
  }

  void destroy_below (const LENGTH &count) noexcept {
    for (LENGTH i = count - 1; i >= 0; i--)
      if (mAllocator.get (i).mNext == VAR_USED)
        value (i).~T ();
  }

  T &value (const LENGTH &index) { return *std::launder (reinterpret_cast<T *> (&mAllocator.get (index).mValue)); }
  const T &value (const LENGTH &index) const {
    return *std::launder (reinterpret_cast<const T *> (&mAllocator.get (index).mValue));
  }

  Buffer<NODE_PACK, SIZE> mAllocator;
  LENGTH mSize;
  LENGTH mLength;
  LENGTH mFree;
};

}  // namespace Kovo
