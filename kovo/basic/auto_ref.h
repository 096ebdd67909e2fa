#pragma once
// AutoRef: sole owner of one value kept in a heap holder; ownership passes only
// by moving, and replacing or destroying the handle destroys the old holder.

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"
#include "kovo/core/safe_reference.h"

namespace Kovo {

template <class T>
class AutoRef;

// Declares the holder classes; K (0 or 1) tells whether T copies, and both
// values give the same layout and operations.
template <class T, LENGTH K>
class AutoRef<SPECIALIZATION<T, ARGC<K>>> {
 public:
  class Holder : public Interface {
   public:
    virtual Reference reference () = 0;
    virtual void destroy () noexcept = 0;
  };

  class Private {
   public:
    // The value sits right behind the table pointer; nothing else is stored.
    class PureHolder final : public Holder {
     public:
      template <class... ARGS>
      explicit PureHolder (ARGS &&...args) : mValue (std::forward<ARGS> (args)...) {}

      Reference reference () override {
        return {0, static_cast<void *> (&mValue), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)};
      }

      void destroy () noexcept override { Kovo::Private::destroy_holder (this); }

     private:
      T mValue;
    };
  };
};

template <class T>
class AutoRef : public AutoRef<SPECIALIZATION<T, ARGC<(std::is_copy_constructible_v<T> ? 1 : 0)>>> {
  using BASE = AutoRef<SPECIALIZATION<T, ARGC<(std::is_copy_constructible_v<T> ? 1 : 0)>>>;

 public:
  using Holder = typename BASE::Holder;

  AutoRef () = default;
  AutoRef (AutoRef &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}
  AutoRef (const AutoRef &) = delete;
  AutoRef &operator= (const AutoRef &) = delete;

  ~AutoRef () noexcept {
    Holder *const r1x = std::exchange (mPointer, nullptr);
    if (r1x != nullptr)
      r1x->destroy ();
  }

  // The old value is destroyed before the new one is taken over.
  AutoRef &operator= (AutoRef &&that) noexcept {
    if (&that == this)
      return *this;
    Holder *const r1x = std::exchange (that.mPointer, nullptr);
    Holder *const r2x = std::exchange (mPointer, nullptr);
    if (r2x != nullptr)
      r2x->destroy ();
    mPointer = r1x;
    return *this;
  }

  // A new holder with its value built from args. Until the result takes it, a
  // construction guard owns the built holder, as in every maker.
  template <class... ARGS>
  static AutoRef make (ARGS &&...args) {
    HolderBuild<typename BASE::Private::PureHolder> r1x (std::forward<ARGS> (args)...);
    AutoRef ret;
    ret.mPointer = r1x.release ();
    return ret;
  }

  bool exist () const { return mPointer != nullptr; }

  T &to () & {
    dynamic_assert (exist ());
    return SafeReference<T> (mPointer->reference ()).to ();
  }

  const T &to () const & {
    dynamic_assert (exist ());
    return SafeReference<const T> (mPointer->reference ()).to ();
  }

  // The value's members, through the checked `to`.
  T *operator-> () { return &to (); }
  const T *operator-> () const { return &to (); }

 private:
  Holder *mPointer = nullptr;
};

}  // namespace Kovo
