#pragma once
// Objects built in place in blocks of the framework heap: the construction
// guard that undoes a build which a failure interrupts, and the one destroy
// that ends every holder kind.

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/global_heap.h"

namespace Kovo {

// Beside a ScopedPtr that owns a block being built in: the address of the
// scoped pointer's word and the count of objects built in the block. Declared
// after the scoped pointer, it is undone first: while the pointer still holds
// the block, the built objects are destroyed in place, last first, and the
// scoped pointer then frees the block without running any destructor.
// X is what the block holds: a holder, a control block, or the elements of an
// array, these from slot first on when the block keeps something else before them.
template <class X>
class ConstructionGuard {
 public:
  template <class T>
  explicit ConstructionGuard (const ScopedPtr<T, GlobalHeap> &scoped, const LENGTH &first = 0)
      : mAddress (&scoped.to ()), mFirst (first), mCount (0) {
    static_assert (std::is_same_v<std::remove_extent_t<T>, TEMP<X>>, "the guard must watch a block of X");
  }

  ConstructionGuard (const ConstructionGuard &) = delete;
  ConstructionGuard &operator= (const ConstructionGuard &) = delete;

  ~ConstructionGuard () noexcept {
    if (mAddress != nullptr && *mAddress != nullptr) {
      X *const r1x = reinterpret_cast<X *> (*mAddress + mFirst);
      while (mCount > 0) {
        mCount--;
        std::launder (r1x + mCount)->~X ();
      }
    }
    mAddress = nullptr;
  }

  // The first count objects of the block are built.
  void set_built (const LENGTH &count) { mCount = count; }

  // The block has reached its final owner: nothing is undone any more.
  void release () {
    mAddress = nullptr;
    mCount = 0;
  }

 private:
  TEMP<X> *const *mAddress;
  LENGTH mFirst;
  LENGTH mCount;
};

// A holder being built in a fresh zero-filled block of the framework heap.
// While this lives, a failure destroys the built holder in place and frees the
// block; `release` hands the holder to its owner, and nothing is undone after.
template <class HOLDER>
class HolderBuild {
 public:
  template <class... ARGS>
  explicit HolderBuild (ARGS &&...args) : mBlock (GlobalHeap::alloc (TYPE_TAG<TEMP<HOLDER>>)), mGuard (mBlock) {
    std::memset (static_cast<void *> (mBlock.to ()), 0, sizeof (TEMP<HOLDER>));
    mHolder = new (mBlock.to ()) HOLDER (std::forward<ARGS> (args)...);
    mGuard.set_built (1);
  }

  HolderBuild (const HolderBuild &) = delete;
  HolderBuild &operator= (const HolderBuild &) = delete;

  HOLDER *get () const { return mHolder; }
  // The block the holder lives in.
  void *block () const { return static_cast<void *> (mBlock.to ()); }

  HOLDER *release () {
    mGuard.release ();
    mBlock.release ();
    return mHolder;
  }

 private:
  // Declared in this order, the guard is undone before the block is freed.
  ScopedPtr<TEMP<HOLDER>, GlobalHeap> mBlock;
  ConstructionGuard<HOLDER> mGuard;
  HOLDER *mHolder = nullptr;
};

namespace Private {

// The destroy of every holder kind: the holder's own destructor (the held
// value and the holder's other members go, nothing is freed), then its block.
// One body for all: the destructor is reached through the table, the block
// through the most-derived address.
inline void destroy_holder (Interface *that) noexcept {
  void *const r1x = dynamic_cast<void *> (that);
  that->~Interface ();
  GlobalHeap::free (r1x);
}

}  // namespace Private

}  // namespace Kovo
