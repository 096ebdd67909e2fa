#pragma once
// StrongRef: the handle that keeps a shared object alive and gives access to it
// as its view type T. Several threads may copy one handle (share, upcast, weak
// handles) while one other thread destroys or moves from it: readers announce
// themselves in the handle's reader counter before they read its holder, and
// writers swap the holder out first, then wait for the readers to finish before
// they give the old counts up. No mutex is taken anywhere on this road.

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/any_ref.h"
#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/core/type_record.h"
#include "kovo/extend/atomic.h"
#include "kovo/extend/weak_ref.h"

namespace Kovo {

template <class T>
class StrongRef {
  using MutexCounter = WeakRef::Private::MutexCounter;
  using ViewHolder = WeakRef::Private::ViewHolder;

 public:
  using Holder = WeakRef::Holder;

  StrongRef () noexcept = default;

  // Takes a weak and then a strong count of its own on pointer. When the
  // object's end has begun the strong count is not taken: the handle then holds
  // the view holder only, `exist` is false and `to` fails. The word is set once
  // both counts are held; the new handle is nobody else's yet.
  explicit StrongRef (Holder *const &pointer) : mPointer (aquire (pointer)) {}

  StrongRef (StrongRef &&that) noexcept {
    Holder *const r1x = WeakRef::Private::exchange_out (that.mCounter, that.mPointer, nullptr);
    WeakRef::Private::exchange_out (mCounter, mPointer, r1x);
  }

  StrongRef (const StrongRef &) = delete;
  StrongRef &operator= (const StrongRef &) = delete;

  ~StrongRef () noexcept {
    Holder *const r1x = WeakRef::Private::exchange_out (mCounter, mPointer, nullptr);
    if (r1x != nullptr)
      release (r1x);
  }

  // The source's holder is taken out first, so that destroying the old object
  // cannot reach a source that lived inside it; then the old holder goes. The
  // reader counter is kept: it is not part of the handle's value.
  StrongRef &operator= (StrongRef &&that) noexcept {
    if (&that == this)
      return *this;
    Holder *const r1x = WeakRef::Private::exchange_out (that.mCounter, that.mPointer, nullptr);
    Holder *const r2x = WeakRef::Private::exchange_out (mCounter, mPointer, nullptr);
    if (r2x != nullptr)
      release (r2x);
    WeakRef::Private::exchange_out (mCounter, mPointer, r1x);
    return *this;
  }

  // A new object of T, built from args, in a control block of its own; the
  // result is its only handle. A failure at any step undoes what was built, in
  // reverse order, before it leaves.
  template <class... ARGS>
  static StrongRef make (ARGS &&...args) {
    using THIS_PACK = WeakRef::THIS_PACK;
    using ImplHolder = WeakRef::Private::ImplHolder<T>;
    HolderBuild<THIS_PACK> r1x;
    THIS_PACK *const r3x = r1x.get ();
    r3x->mStorage = r1x.block ();
    // T is built here, in the holder that the pack owns from now on.
    AnyRef<T> r4x = AnyRef<T>::make (std::forward<ARGS> (args)...);
    T &r5x = r4x.to ();
    r3x->mHolder = std::move (r4x);
    HolderBuild<ImplHolder> r6x (r3x, std::addressof (r5x));
    StrongRef ret = adopt (r6x.get (), true);
    // The counts own both blocks from here on.
    r6x.release ();
    r1x.release ();
    return ret;
  }

  // A copy: one more weak and strong count on this handle's view holder.
  StrongRef share () const {
    ScopedGuard<const MutexCounter> r1x (mCounter);
    return StrongRef (COPY_TAG {}, holder ());
  }

  // A weak handle on this handle's view holder.
  WeakRef weak_aquire () const {
    ScopedGuard<const MutexCounter> r1x (mCounter);
    return WeakRef (holder ());
  }

  // The same object seen as its base class B, through a view holder of its own
  // on the same control block. Empty when this handle is; fails "r1x" when the
  // object is gone.
  template <class B>
  StrongRef<B> upcast (void (&)(const ARGV<B> &)) const {
    static_assert (std::is_base_of_v<B, T>, "a view is of a base class of the object");
    using ImplHolder = WeakRef::Private::ImplHolder<B>;
    // Held until the new view has its counts: a writer of this handle waits
    // that long before it gives up the counts that keep the object.
    ScopedGuard<const MutexCounter> r1x (mCounter);
    Holder *const r2x = holder ();
    if (r2x == nullptr)
      return StrongRef<B> ();
    T &r3x = SafeReference<T> (r2x->reference ()).to ();
    WeakRef::THIS_PACK *const r4x = r2x->pack ();
    HolderBuild<ImplHolder> r5x (r4x, static_cast<B *> (std::addressof (r3x)));
    StrongRef<B> r6x = adopt (r5x.get (), false);
    r5x.release ();
    return StrongRef<B> (std::move (r6x));
  }

  // True when the handle holds a view whose object lives.
  bool exist () const {
    Holder *const r1x = holder ();
    return r1x != nullptr && view_of (r1x).mPointer != nullptr;
  }

  // No reader lock and no count: a handle that another thread may destroy or
  // move from is first copied with `share`.
  T &to () & {
    Holder *const r1x = holder ();
    dynamic_assert (r1x != nullptr);
    return checked (r1x);
  }

  // Checked as T too: a view holder never hands out a read-only object.
  const T &to () const & {
    Holder *const r1x = holder ();
    dynamic_assert (r1x != nullptr);
    return checked (r1x);
  }

  // Gives up the counts that a handle held on pointer: the strong one first,
  // which may destroy the object, then the weak one, which may free the pack
  // and the view holder.
  static void release (Holder *const &pointer) {
    dynamic_assert (pointer != nullptr);
    pointer->strong_release ();
    pointer->weak_release ();
  }

  // The view holder, for code that keeps holder pointers without counts of
  // their own; nothing is counted.
  Holder *holder () const { return static_cast<Holder *> (mPointer.fetch ()); }

  // The reader counter of this handle.
  const MutexCounter &counter () const { return mCounter; }

 private:
  template <class>
  friend class StrongRef;

  struct COPY_TAG {};

  // A copy of a handle that the caller holds under its reader lock.
  StrongRef (COPY_TAG, Holder *const &pointer) : mPointer (aquire_copy (pointer)) {}

  // The first counts on a view holder that its maker has just built, before
  // any other thread can reach it; the first strong count of a new object is
  // the one step from 0 to 1. A failure gives back what was taken and frees
  // nothing: the blocks still belong to the maker's scoped pointers.
  template <class X>
  static StrongRef<X> adopt (WeakRef::Private::ImplHolder<X> *const &holder, const bool &fresh) {
    StrongRef<X> ret;
    holder->weak_aquire ();
    try {
      if (fresh)
        holder->strong_aquire_first ();
      else
        holder->strong_aquire ();
    } catch (...) {
      holder->weak_undo ();
      throw;
    }
    ret.mPointer.exchange (static_cast<void *> (static_cast<Holder *> (holder)));
    return ret;
  }

  static void *aquire (Holder *const &pointer) {
    if (pointer == nullptr)
      return nullptr;
    pointer->weak_aquire ();
    try {
      pointer->strong_aquire ();
    } catch (...) {
      // The caller's own count keeps the holder, so this frees nothing.
      pointer->weak_release ();
      throw;
    }
    return static_cast<void *> (pointer);
  }

  // The source's own strong count keeps the object while its reader lock is
  // held, so a count it reads at 1 or more cannot reach 0 before the raise;
  // a source that holds none reads below 1 for good. No swap loop is needed.
  static void *aquire_copy (Holder *const &pointer) {
    if (pointer == nullptr)
      return nullptr;
    pointer->weak_aquire ();
    static_cast<ViewHolder *> (pointer)->strong_aquire_copy ();
    return static_cast<void *> (pointer);
  }

  static Reference view_of (Holder *const &pointer) { return static_cast<const ViewHolder *> (pointer)->view (); }

  // A view recorded for T itself passes the layout check by construction, so
  // its identity settles it once the object is known to live; any other view,
  // and a dead one, goes through the full check.
  static T &checked (Holder *const &pointer) {
    const ViewHolder &r1x = *static_cast<const ViewHolder *> (pointer);
    if (r1x.mReference.mTypeMid == Class<T>::mid () && r1x.mStrongPointer->mStrongCounter.fetch () >= 1) [[likely]]
      return *static_cast<T *> (r1x.mReference.mPointer);
    return checked_view (pointer);
  }

  [[gnu::cold, gnu::noinline]] static T &checked_view (Holder *const &pointer) {
    return SafeReference<T> (view_of (pointer)).to ();
  }

  MutexCounter mCounter;
  AtomicPtr mPointer;
};

template <class T>
inline StrongRef<T> WeakRef::strong_aquire (void (&)(const ARGV<T> &)) const {
  ScopedGuard<const Private::MutexCounter> r1x (mCounter);
  return StrongRef<T> (holder ());
}

}  // namespace Kovo
