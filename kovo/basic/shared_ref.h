#pragma once
// SharedRef: shared owner of one value kept in a heap holder beside a plain
// (non-atomic) count of the handles; the last release destroys value and holder.
// All handles of one holder belong to one thread at a time.

#include <cstring>
#include <new>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"
#include "kovo/core/safe_reference.h"

namespace Kovo {

template <class T>
class SharedRef {
 public:
  class Holder : public Interface {
   public:
    virtual Reference reference () = 0;
    // Both return the new count.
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
      explicit PureHolder (ARGS &&...args) : mValue (std::forward<ARGS> (args)...), mCounter (0) {}

      Reference reference () override {
        return {0, static_cast<void *> (&mValue), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)};
      }

      LENGTH aquire () override {
        mCounter = mCounter + 1;
        return mCounter;
      }

      LENGTH release () override {
        mCounter = mCounter - 1;
        return mCounter;
      }

      void destroy () noexcept override { Kovo::Private::destroy_holder (this); }

     private:
      T mValue;
      LENGTH mCounter;
    };
  };

  SharedRef () = default;

  SharedRef (const SharedRef &that) {
    mPointer = nullptr;
    aquire (that.mPointer);
    mPointer = that.mPointer;
  }

  SharedRef (SharedRef &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}

  ~SharedRef () noexcept { release (); }

  // The source is shared before the target lets go, so a source that lives
  // inside the target's value survives; a failed share leaves the target as it was.
  SharedRef &operator= (const SharedRef &that) {
    if (&that == this)
      return *this;
    SharedRef r1x (that);
    release ();
    mPointer = std::exchange (r1x.mPointer, nullptr);
    return *this;
  }

  // Taken first, so that destroying the old value cannot reach the source.
  SharedRef &operator= (SharedRef &&that) noexcept {
    if (&that == this)
      return *this;
    Holder *const r1x = std::exchange (that.mPointer, nullptr);
    release ();
    mPointer = r1x;
    return *this;
  }

  // A new holder with its value built from args, shared by the result alone.
  // Until the result takes it, a construction guard owns the built holder: a
  // failure destroys it in place before its block is freed.
  template <class... ARGS>
  static SharedRef make (ARGS &&...args) {
    HolderBuild<typename Private::PureHolder> r1x (std::forward<ARGS> (args)...);
    aquire (r1x.get ());
    SharedRef ret;
    ret.mPointer = r1x.release ();
    return ret;
  }

  // Adds one sharer; a count that does not come out at 1 or more is a broken
  // holder. The count just taken is given back first: no handle will own it.
  static void aquire (Holder *const &that) {
    if (that == nullptr)
      return;
    const LENGTH r1x = that->aquire ();
    if (r1x < 1)
      that->release ();
    dynamic_assert (r1x >= 1);
  }

  bool exist () const { return mPointer != nullptr; }

  // Changeable even through a read-only handle: every sharer sees one value.
  T &to () const & {
    dynamic_assert (exist ());
    return SafeReference<T> (mPointer->reference ()).to ();
  }

 private:
  // A count that comes out at 0 or below ends the holder.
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
