#pragma once
// Function<R (ARGS...)>: the one type-erased callable of the framework. It
// holds a plain function, a callable object kept in a holder on the framework
// heap, or both when the object converts to a plain function of the signature.
// A Function owns its holder alone: it moves, it never copies.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/safe_reference.h"
#include "kovo/core/tags.h"
#include "kovo/core/type_record.h"

namespace Kovo {

template <class>
class Function;

template <class R, class... ARGS>
class Function<R (ARGS...)> {
 public:
  using PROC = R (*) (ARGS...);

  class Holder : public Interface {
   public:
    virtual Reference reference () = 0;
    virtual R invoke (ARGS... args) = 0;
    virtual void destroy () noexcept = 0;
  };

  class Private {
   public:
    // The callable object, with its captures, sits right behind the table pointer.
    template <class UNIT>
    class ImplHolder final : public Holder {
     public:
      template <class ARG>
      explicit ImplHolder (ARG &&callee) : mCallee (std::forward<ARG> (callee)) {}

      Reference reference () override {
        return {0, static_cast<void *> (__builtin_addressof (mCallee)), Class<UNIT>::mid (), type_abi_of (TYPE_TAG<UNIT>)};
      }

      R invoke (ARGS... args) override {
        if constexpr (std::is_void_v<R>)
          mCallee (std::forward<ARGS> (args)...);
        else
          return mCallee (std::forward<ARGS> (args)...);
      }

      void destroy () noexcept override { Kovo::Private::destroy_holder (this); }

     private:
      UNIT mCallee;
    };
  };

  Function () = default;

  // No function at all: the empty state.
  Function (std::nullptr_t) {}

  // A plain function of exactly this signature is kept as it is; nothing is
  // allocated. A null one gives the empty state.
  Function (PROC proc) : mFunction (proc) {}

  // A callable object is moved (an lvalue: copied) into a holder of its own,
  // which is tested against the object's type record before this Function
  // takes it. One that converts to the plain function keeps that as well, and
  // is then always invoked through it.
  template <class UNIT>
    requires (std::is_class_v<std::remove_cvref_t<UNIT>> && !std::is_same_v<std::remove_cvref_t<UNIT>, Function> &&
              std::is_invocable_r_v<R, std::remove_cvref_t<UNIT> &, ARGS...>)
  Function (UNIT &&callee) {
    using CALLEE = std::remove_cvref_t<UNIT>;
    using ImplHolder = typename Private::template ImplHolder<CALLEE>;
    // Until this Function takes it, a failure takes the built holder down.
    HolderBuild<ImplHolder> r1x (std::forward<UNIT> (callee));
    const SafeReference<CALLEE> r4x (r1x.get ()->reference ());
    mHolder = r1x.release ();
    if constexpr (std::is_convertible_v<CALLEE &, PROC>)
      mFunction = r4x.to ();
  }

  Function (const Function &) = delete;
  Function &operator= (const Function &) = delete;

  // The holder passes on untouched; the source is left empty.
  Function (Function &&that) noexcept : mHolder (std::exchange (that.mHolder, nullptr)) {
    std::swap (mFunction, that.mFunction);
  }

  ~Function () noexcept { release (); }

  // The source is taken first, so that destroying the old callable cannot
  // reach it even when the old callable owns it; the old holder then goes
  // before this Function takes the new fields.
  Function &operator= (Function &&that) noexcept {
    if (&that == this)
      return *this;
    Function r1x (std::move (that));
    release ();
    mHolder = std::exchange (r1x.mHolder, nullptr);
    std::swap (mFunction, r1x.mFunction);
    return *this;
  }

  bool exist () const { return mHolder != nullptr || mFunction != nullptr; }

  // The plain function first: a holder beside it is never called. Each word is
  // read before the call, which may move or destroy this Function.
  R invoke (ARGS... args) const {
    dynamic_assert (exist ());
    const PROC r1x = mFunction;
    if (r1x != nullptr)
      return r1x (std::forward<ARGS> (args)...);
    Holder *const r2x = mHolder;
    return r2x->invoke (std::forward<ARGS> (args)...);
  }

  // The plain function, for code that takes one (a String writer, a registry key).
  R (&to () const &) (ARGS...) {
    dynamic_assert (mFunction != nullptr);
    return *mFunction;
  }

 private:
  // Both words are cleared before the holder goes, so that its callable, while
  // it is destroyed, finds this Function empty rather than half released.
  void release () noexcept {
    Holder *const r1x = std::exchange (mHolder, nullptr);
    mFunction = nullptr;
    if (r1x != nullptr)
      r1x->destroy ();
  }

  Holder *mHolder = nullptr;
  PROC mFunction = nullptr;
};

}  // namespace Kovo
