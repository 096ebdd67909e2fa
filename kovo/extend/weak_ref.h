#pragma once
// WeakRef: the control block of an object that threads share through StrongRef
// handles, the view holders through which the object is seen as one type each,
// the reader counter that every handle carries, and the weak handle itself.
//
// Counts own everything. The control block counts the strong references over
// all views (the object lives while it is 1 or more) and the view holders in use
// (the block lives while it is 1 or more); each view holder counts the handles
// that use it. Apart from the maker's first count, a strong count is only ever
// raised from 1 or more, so once an object's end has begun no handle can reach
// it again.

#include <memory>
#include <new>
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

namespace Kovo {

template <class T>
class StrongRef;

class WeakRef {
 public:
  // One per shared object, in a heap block of its own.
  struct THIS_PACK {
    // The block that holds this pack, freed with it.
    void *mStorage = nullptr;
    // The object; empty once it has been destroyed.
    AnyRef<void> mHolder;
    // Strong references over all views; -1 once the object is gone, for good.
    AtomicVar mStrongCounter;
    // View holders whose weak count is above zero.
    AtomicVar mHolderCounter;
  };

  // A view of the object as one type. Slot order is part of the contract:
  // destructor, pack, reference, weak_aquire, weak_release, strong_aquire,
  // strong_release, spin, free_pack, destroy.
  class Holder : public Interface {
   public:
    virtual THIS_PACK *pack () const = 0;
    virtual Reference reference () const = 0;
    virtual void weak_aquire () = 0;
    virtual void weak_release () noexcept = 0;
    virtual void strong_aquire () = 0;
    virtual void strong_release () = 0;
    virtual void spin () const = 0;
    virtual void free_pack () noexcept = 0;
    virtual void destroy () noexcept = 0;
  };

  class Private {
   public:
    // DEREF[p] is *p, spelled so where a failure text names the pack.
    struct DEREF_PROC {
      template <class X>
      X &operator[] (X *const &pointer) const {
        return *pointer;
      }
    };

    static constexpr DEREF_PROC DEREF {};

    // The number of reader locks held on one handle. Readers announce
    // themselves here before they look at the handle's holder; writers wait for
    // it to fall to zero before they give the old holder's counts up. Locking
    // works on a const handle, so the count is mutable.
    class MutexCounter {
     public:
      MutexCounter () noexcept = default;
      MutexCounter (const MutexCounter &) = delete;
      MutexCounter &operator= (const MutexCounter &) = delete;

      // A count that does not come out at 1 or more is a broken handle: the
      // step is given back before the failure is raised.
      void lock () const {
        const LENGTH r1x = mCounter.increase ();
        if (r1x < 1)
          mCounter.decrease ();
        dynamic_assert (r1x >= 1);
      }

      void unlock () const {
        const LENGTH r1x = mCounter.decrease ();
        dynamic_assert (r1x >= 0);
      }

      LENGTH fetch () const { return mCounter.fetch (); }

     private:
      mutable AtomicVar mCounter;
    };

    // What every view holder shares, whatever its view type: the fields and the
    // operations that do not name the type. Every Holder is one of these.
    class ViewHolder : public Holder {
     public:
      ViewHolder (THIS_PACK *const &pack, const Reference &reference) noexcept
          : mStrongPointer (pack), mReference (reference) {}

      THIS_PACK *pack () const override { return mStrongPointer; }

      Reference reference () const override { return view (); }

      // The reference without a table call, for the handles' access path. Below
      // 1 the object is not there to hand out: gone, or being destroyed.
      Reference view () const {
        if (mStrongPointer->mStrongCounter.fetch () < 1)
          return Reference {};
        return mReference;
      }

      void weak_release () noexcept override {
        if (mWeakCounter.decrease () > 0)
          return;
        if (mStrongPointer->mHolderCounter.decrease () <= 0)
          ViewHolder::free_pack ();
        ViewHolder::destroy ();
      }

      void spin () const override {}

      // The last view holder takes the pack with it, and the object too when
      // it never had a strong reference.
      void free_pack () noexcept override {
        THIS_PACK *const r1x = mStrongPointer;
        void *const r2x = r1x->mStorage;
        r1x->mHolder = AnyRef<void> ();
        r1x->~THIS_PACK ();
        if (r2x != nullptr)
          GlobalHeap::free (r2x);
        mStrongPointer = nullptr;
      }

      void destroy () noexcept override { ::Kovo::Private::destroy_holder (this); }

      // The strong count of a copy of a handle that is held under its reader
      // lock. A source that holds a strong count keeps it at 1 or more until
      // the lock is released, and one that holds none reads below 1 for good,
      // so a plain raise after the test never revives an ending object.
      void strong_aquire_copy () {
        dynamic_assert (mWeakCounter.fetch () > 0);
        AtomicVar &r1x = mStrongPointer->mStrongCounter;
        if (r1x.fetch () < 1)
          return;
        r1x.increase ();
      }

      // Gives back the weak count that a maker took on the holder it has just
      // built, when a later step fails. Nothing is freed: the holder's block
      // and the pack are still owned by the maker's scoped pointers.
      void weak_undo () noexcept {
        if (mWeakCounter.decrease () > 0)
          return;
        mStrongPointer->mHolderCounter.decrease ();
      }

      THIS_PACK *mStrongPointer;
      // The object seen as the view type, recorded once when the view was made.
      Reference mReference;
      // Handles that use this view: each StrongRef and each WeakRef holds one.
      AtomicVar mWeakCounter;
    };

    // The view of the object as T. Only the operations whose failure texts name
    // T are T's own.
    template <class T>
    class ImplHolder final : public ViewHolder {
     public:
      ImplHolder (THIS_PACK *const &pack, T *const &object)
          : ViewHolder (pack, {0, static_cast<void *> (object), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)}) {}

      void weak_aquire () override {
        const LENGTH r1x = mWeakCounter.increase ();
        if (r1x < 1)
          mWeakCounter.decrease ();
        dynamic_assert (r1x >= 1);
        if (r1x > 1)
          return;
        // The first handle of this view: the pack counts the view as in use.
        const LENGTH r2x = mStrongPointer->mHolderCounter.increase ();
        if (r2x < 1) {
          mStrongPointer->mHolderCounter.decrease ();
          mWeakCounter.decrease ();
        }
        dynamic_assert (r2x >= 1);
      }

      // Raises the count only while it is 1 or more; an object whose end has
      // begun (0) or is over (-1) is left alone and the caller holds no strong
      // count. The loop never adds to a count that another thread is lowering
      // to its end.
      void strong_aquire () override {
        dynamic_assert (mWeakCounter.fetch () > 0);
        AtomicVar &r1x = mStrongPointer->mStrongCounter;
        LENGTH r2x = r1x.fetch ();
        while (r2x >= 1) {
          const LENGTH r3x = r1x.compare_exchange (r2x, r2x + 1);
          if (r3x == r2x)
            return;
          r2x = r3x;
        }
      }

      // The first strong count of a new object, taken by its maker before any
      // other thread can reach the pack: the only step from 0 to 1. A failure
      // gives the step back.
      void strong_aquire_first () {
        dynamic_assert (mWeakCounter.fetch () > 0);
        const LENGTH r2x = mStrongPointer->mStrongCounter.increase ();
        if (r2x < 1 || (r2x == 1 && !mStrongPointer->mHolder.exist ()))
          mStrongPointer->mStrongCounter.decrease ();
        dynamic_assert (r2x >= 1);
        if (r2x == 1)
          dynamic_assert (DEREF[mStrongPointer].mHolder.exist ());
      }

      // A handle made after the end began holds no strong count and gives none
      // back: it reads the count below 1, as it did when it was made, since
      // the count never rises again from there. A handle that holds one reads
      // 1 or more and lowers it. The thread that takes it to 0 destroys the
      // object while the count reads 0, then marks the pack dead.
      void strong_release () override {
        dynamic_assert (mWeakCounter.fetch () > 0);
        AtomicVar &r3x = mStrongPointer->mStrongCounter;
        if (r3x.fetch () < 1)
          return;
        const LENGTH r1x = r3x.decrease ();
        if (r1x > 0)
          return;
        mStrongPointer->mHolder = AnyRef<void> ();
        const LENGTH r2x = r3x.exchange (-1);
        if (r2x > 0)
          dynamic_assert (!DEREF[mStrongPointer].mHolder.exist ());
      }
    };

    // The writers' protocol: swap the handle's holder for next, then wait until
    // no reader of the handle can still be taking counts on the old one. The
    // old holder's counts are then the caller's.
    static Holder *exchange_out (const MutexCounter &counter, AtomicPtr &pointer, Holder *const &next) noexcept {
      Holder *const ret = static_cast<Holder *> (pointer.exchange (static_cast<void *> (next)));
      if (ret != nullptr)
        while (counter.fetch () != 0)
          ret->spin ();
      return ret;
    }
  };

  WeakRef () noexcept = default;

  // Takes a weak count of its own on pointer.
  explicit WeakRef (Holder *const &pointer) : mPointer (aquire (pointer)) {}

  WeakRef (WeakRef &&that) noexcept {
    Holder *const r1x = Private::exchange_out (that.mCounter, that.mPointer, nullptr);
    Private::exchange_out (mCounter, mPointer, r1x);
  }

  WeakRef (const WeakRef &) = delete;
  WeakRef &operator= (const WeakRef &) = delete;

  ~WeakRef () noexcept {
    Holder *const r1x = Private::exchange_out (mCounter, mPointer, nullptr);
    if (r1x != nullptr)
      r1x->weak_release ();
  }

  // The source's holder is taken out first, so that releasing the old holder
  // cannot reach a source that lived inside its object. The reader counter is
  // kept: it is not part of the handle's value.
  WeakRef &operator= (WeakRef &&that) noexcept {
    if (&that == this)
      return *this;
    Holder *const r1x = Private::exchange_out (that.mCounter, that.mPointer, nullptr);
    Holder *const r2x = Private::exchange_out (mCounter, mPointer, nullptr);
    if (r2x != nullptr)
      r2x->weak_release ();
    Private::exchange_out (mCounter, mPointer, r1x);
    return *this;
  }

  // A strong handle of view type T on this handle's holder, or an empty one.
  // When the object's end has begun, the handle holds the view holder but no
  // strong count, and its `to` fails. Defined with StrongRef, in strong_ref.h.
  template <class T>
  StrongRef<T> strong_aquire (void (&)(const ARGV<T> &)) const;

  // The view holder, for code that keeps holder pointers without counts of
  // their own; nothing is counted.
  Holder *holder () const { return static_cast<Holder *> (mPointer.fetch ()); }

  // The reader counter of this handle.
  const Private::MutexCounter &counter () const { return mCounter; }

 private:
  static void *aquire (Holder *const &pointer) {
    if (pointer == nullptr)
      return nullptr;
    pointer->weak_aquire ();
    return static_cast<void *> (pointer);
  }

  Private::MutexCounter mCounter;
  AtomicPtr mPointer;
};

// The construction guard over a control block being built: undone first, while
// the scoped pointer still holds the block, it destroys the object the pack
// already owns (its holder's destroy), and the scoped pointer then frees the
// block. The pack's other fields are plain.
template <>
class ConstructionGuard<WeakRef::THIS_PACK> {
 public:
  explicit ConstructionGuard (const ScopedPtr<TEMP<WeakRef::THIS_PACK>, GlobalHeap> &scoped)
      : mAddress (&scoped.to ()), mCount (0) {}

  ConstructionGuard (const ConstructionGuard &) = delete;
  ConstructionGuard &operator= (const ConstructionGuard &) = delete;

  ~ConstructionGuard () noexcept {
    if (mAddress != nullptr && *mAddress != nullptr && mCount > 0) {
      WeakRef::THIS_PACK *const r1x = std::launder (reinterpret_cast<WeakRef::THIS_PACK *> (*mAddress));
      r1x->mHolder = AnyRef<void> ();
      mCount--;
    }
    mAddress = nullptr;
  }

  void set_built (const LENGTH &count) { mCount = count; }

  void release () {
    mAddress = nullptr;
    mCount = 0;
  }

 private:
  TEMP<WeakRef::THIS_PACK> *const *mAddress;
  LENGTH mCount;
};

}  // namespace Kovo
