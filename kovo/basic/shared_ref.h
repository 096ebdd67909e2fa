#pragma once
// SharedRef: shared owner of one value kept in a heap holder beside a plain
// (non-atomic) count of the handles; the last release destroys value and holder.

#include <cstring>
#include <new>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/core/safe_reference.h"

namespace Kovo {

template <class T>
class SharedRef {
 public:
  class Holder : public Interface {
   public:
    virtual Reference reference () = 0;
    virtual LENGTH aquire () = 0;
    virtual LENGTH release () = 0;
    virtual void destroy () noexcept = 0;
  };

  class Private {
   public:
    // The value sits right behind the table pointer, the count after it.
    class PureHolder final : public Holder {
     public:
      template <class... ARGS>
      explicit PureHolder (ARGS &&...args) : mValue (std::forward<ARGS> (args)...) {}

      Reference reference () override {
        return {0, static_cast<void *> (&mValue), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)};
      }

      LENGTH aquire () override { return ++mCounter; }
      LENGTH release () override { return --mCounter; }

      void destroy () noexcept override {
        this->~PureHolder ();
        GlobalHeap::free (reinterpret_cast<TEMP<PureHolder> *> (this));
      }

     private:
      T mValue;
      LENGTH mCounter = 0;
    };
  };

  SharedRef () = default;

  SharedRef (const SharedRef &that) {
    aquire (that.mPointer);
    mPointer = that.mPointer;
  }

  SharedRef (SharedRef &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}

  ~SharedRef () noexcept { release (); }

  SharedRef &operator= (const SharedRef &that) {
    if (&that == this)
      return *this;
    release ();
    aquire (that.mPointer);
    mPointer = that.mPointer;
    return *this;
  }

  SharedRef &operator= (SharedRef &&that) noexcept {
    if (&that == this)
      return *this;
    // Taken first, so that destroying the old value cannot reach the source.
    Holder *const r1x = std::exchange (that.mPointer, nullptr);
    release ();
    mPointer = r1x;
    return *this;
  }

  // A new holder with its value built from args, shared by the result alone.
  template <class... ARGS>
  static SharedRef make (ARGS &&...args) {
    using PureHolder = typename Private::PureHolder;
    auto r1x = GlobalHeap::alloc (TYPE_TAG<TEMP<PureHolder>>);
    std::memset (static_cast<void *> (r1x.to ()), 0, sizeof (TEMP<PureHolder>));
    PureHolder *const r2x = new (r1x.to ()) PureHolder (std::forward<ARGS> (args)...);
    try {
      aquire (r2x);
    } catch (...) {
      // Not yet handed out: the built holder goes before its block does.
      r2x->~PureHolder ();
      throw;
    }
    SharedRef ret;
    ret.mPointer = r2x;
    r1x.release ();
    return ret;
  }

  // Adds one sharer; a count that does not come out at 1 or more is a broken holder.
  static void aquire (Holder *const &that) {
    if (that == nullptr)
      return;
    const LENGTH r1x = that->aquire ();
    dynamic_assert (r1x >= 1);
  }

  bool exist () const { return mPointer != nullptr; }

  // Changeable even through a read-only handle: every sharer sees one value.
  T &to () const & {
    dynamic_assert (exist ());
    return SafeReference<T> (mPointer->reference ()).to ();
  }

 private:
  void release () noexcept {
    Holder *const r1x = std::exchange (mPointer, nullptr);
    if (r1x == nullptr)
      return;
    if (r1x->release () < 1)
      r1x->destroy ();
  }

  Holder *mPointer = nullptr;
};

}  // namespace Kovo
