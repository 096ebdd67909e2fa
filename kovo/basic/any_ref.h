#pragma once
// AnyRef: sole owner of one value of any type, kept in a heap holder whose table
// of operations still knows the type after the handle has forgotten it.
// AnyRef<void> is the erased form; AnyRef<T> is the same one-pointer handle
// with typed making and access.

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"
#include "kovo/core/safe_reference.h"

namespace Kovo {

template <class T>
class AnyRef;

template <class T>
class PhanRef;

// Whether a holder duplicates its value on clone. Being copy-constructible is not
// enough: an object behind an interface (a service, a process) and a borrowed
// pointer copy in the language but are never duplicated behind a holder. Other
// types of that kind that this rule cannot see specialise it to false.
template <class T>
struct IS_CLONEABLE : std::bool_constant<std::is_copy_constructible_v<T> && !std::is_polymorphic_v<T>> {};

template <class T>
struct IS_CLONEABLE<PhanRef<T>> : std::false_type {};

template <>
class AnyRef<void> {
 public:
  // Slot order is part of the holder contract: destructor, type_mid, type_abi,
  // reference, clone, destroy.
  class Holder : public Interface {
   public:
    virtual LENGTH type_mid () const = 0;
    virtual TYPEABI type_abi () const = 0;
    virtual Reference reference () = 0;
    virtual AnyRef<void> clone () const = 0;

    // The one release of every holder kind: its own destructor, then its block.
    virtual void destroy () noexcept final { Kovo::Private::destroy_holder (this); }
  };

  AnyRef () = default;
  AnyRef (AnyRef &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}
  AnyRef (const AnyRef &) = delete;
  AnyRef &operator= (const AnyRef &) = delete;

  ~AnyRef () noexcept {
    Holder *const r1x = std::exchange (mPointer, nullptr);
    if (r1x != nullptr)
      r1x->destroy ();
  }

  // The old value is destroyed before the new one is taken over. The source's
  // holder is taken out first, so that destroying the old value cannot reach a
  // source handle that lived inside it.
  AnyRef &operator= (AnyRef &&that) noexcept {
    if (&that == this)
      return *this;
    Holder *const r1x = std::exchange (that.mPointer, nullptr);
    Holder *const r2x = std::exchange (mPointer, nullptr);
    if (r2x != nullptr)
      r2x->destroy ();
    mPointer = r1x;
    return *this;
  }

  bool exist () const { return mPointer != nullptr; }

  // Identity of the held type: the test to make before a stored value is reused.
  LENGTH type_mid () const {
    dynamic_assert (exist ());
    return mPointer->type_mid ();
  }

  // The holder's record of its value; valid while this handle keeps the holder.
  Reference reference () const {
    dynamic_assert (exist ());
    return mPointer->reference ();
  }

  // An independent holder with a copy of the value, or an empty handle when the
  // held type is not duplicated.
  AnyRef clone () const {
    dynamic_assert (exist ());
    return mPointer->clone ();
  }

 private:
  template <class>
  friend class AnyRef;

  // Only the typed makers hand a fresh holder to a handle.
  explicit AnyRef (Holder *const &holder) : mPointer (holder) {}

  Holder *mPointer = nullptr;
};

static_assert (sizeof (AnyRef<void>) == sizeof (void *), "a handle is one holder pointer");

// Typed making and access over the same single pointer: it adds no field, so an
// AnyRef<void> known to hold a T is worked on as `static_cast<AnyRef<T> &> (handle)`,
// and an AnyRef<T> passes into an AnyRef<void> by move with the pointer unchanged.
template <class T>
class AnyRef : public AnyRef<void> {
  static_assert (!std::is_reference_v<T> && !std::is_const_v<T>, "an AnyRef holds a changeable object");
  // The framework heap hands out blocks aligned to 16 and no more.
  static_assert (alignof (T) <= 16, "a held value is aligned to at most 16");

 public:
  using Holder = AnyRef<void>::Holder;

  class Private {
   public:
    // The value sits right behind the table pointer; nothing else is stored.
    class PureHolder final : public Holder {
     public:
      // The leading tag keeps this apart from a copy of the holder itself;
      // clone passes the source value here, make the maker's arguments.
      template <class... ARGS>
      explicit PureHolder (void (&)(const ARGV<T> &), ARGS &&...args) : mValue (std::forward<ARGS> (args)...) {}

      LENGTH type_mid () const override { return Class<T>::mid (); }

      TYPEABI type_abi () const override { return type_abi_of (TYPE_TAG<T>); }

      Reference reference () override {
        return {0, static_cast<void *> (&mValue), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)};
      }

      AnyRef<void> clone () const override {
        if constexpr (IS_CLONEABLE<T>::value)
          return AnyRef::erased (create (mValue));
        else
          return AnyRef<void> ();
      }

      // Builds a holder in a fresh zero-filled block; whatever fails on the way
      // leaves no block and no built object behind.
      template <class... ARGS>
      static Holder *create (ARGS &&...args) {
        return HolderBuild<PureHolder> (TYPE_TAG<T>, std::forward<ARGS> (args)...).release ();
      }

     private:
      T mValue;
    };
  };

  AnyRef () = default;
  AnyRef (AnyRef &&that) noexcept : AnyRef<void> (std::move (that)) {}

  AnyRef &operator= (AnyRef &&that) noexcept {
    AnyRef<void>::operator= (std::move (that));
    return *this;
  }

  // A new holder whose value is built from args; with none, T is value-initialised.
  template <class... ARGS>
  static AnyRef make (ARGS &&...args) {
    return AnyRef (Private::PureHolder::create (std::forward<ARGS> (args)...));
  }

  T &to () & {
    dynamic_assert (exist ());
    return SafeReference<T> (mPointer->reference ()).to ();
  }

  const T &to () const & {
    dynamic_assert (exist ());
    return SafeReference<const T> (mPointer->reference ()).to ();
  }

 private:
  explicit AnyRef (Holder *const &holder) : AnyRef<void> (holder) {}

  static AnyRef<void> erased (Holder *const &holder) { return AnyRef<void> (holder); }
};

}  // namespace Kovo
