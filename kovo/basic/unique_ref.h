#pragma once
// UniqueRef: sole owner of one value and of the closer that releases it (a
// handle to close, a view to unmap, a pool to stop). The closer runs exactly
// once, when the owner lets the value go, and a closer that fails ends the
// process: a release that half happened cannot be reported to anyone.

#include <cstring>
#include <new>
#include <utility>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/in_place.h"
#include "kovo/core/call_try.h"
#include "kovo/core/safe_reference.h"
#include "kovo/basic/function.h"

namespace Kovo {

template <class T>
class UniqueRef {
 public:
  class Holder : public Interface {
   public:
    virtual Reference reference () = 0;
    virtual void close () = 0;
    virtual void destroy () noexcept = 0;
  };

  class Private {
   public:
    // The value sits right behind the table pointer, its closer after it.
    template <class CLOSER>
    class ImplHolder final : public Holder {
     public:
      explicit ImplHolder (CLOSER &&closer) : mValue (), mCloser (std::move (closer)) {}

      Reference reference () override {
        return {0, static_cast<void *> (&mValue), Class<T>::mid (), type_abi_of (TYPE_TAG<T>)};
      }

      void close () override { mCloser.invoke (mValue); }

      // The closer goes before the value (members leave in reverse order); neither runs it.
      void destroy () noexcept override { Kovo::Private::destroy_holder (this); }

     private:
      T mValue;
      CLOSER mCloser;
    };
  };

  UniqueRef () = default;

  // The initializer fills the value in place; the closer gets it back when it is let go.
  // An empty closer is refused here, where failing is still allowed, so
  // that the release, which must not fail, cannot meet one.
  template <class INIT, class CLOSE>
  explicit UniqueRef (INIT &&initializer, CLOSE &&closer) {
    using ImplHolder = typename Private::template ImplHolder<Function<void (T &)>>;
    Function<void (T &)> r2x (std::forward<CLOSE> (closer));
    dynamic_assert (r2x.exist ());
    // Until the handle takes it, a failure takes the built holder down, and its closer never runs.
    HolderBuild<ImplHolder> r3x (std::move (r2x));
    initializer (SafeReference<T> (r3x.get ()->reference ()).to ());
    mPointer = r3x.release ();
  }

  UniqueRef (UniqueRef &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}
  UniqueRef (const UniqueRef &) = delete;
  UniqueRef &operator= (const UniqueRef &) = delete;

  ~UniqueRef () noexcept {
    if (mPointer == nullptr)
      return;
    _CALL_TRY_ ([this] () { mPointer->close (); }, [] () { dynamic_assert (false); });
    mPointer->destroy ();
    mPointer = nullptr;
  }

  // The old value is closed first, by the destructor's own release step.
  UniqueRef &operator= (UniqueRef &&that) noexcept {
    if (&that == this)
      return *this;
    // Taken first, so that closing the old value cannot reach the source.
    Holder *const r1x = std::exchange (that.mPointer, nullptr);
    {
      const UniqueRef r2x (std::move (*this));
    }
    mPointer = r1x;
    return *this;
  }

  bool exist () const { return mPointer != nullptr; }

  // Read-only: only the initializer and the closer change the value.
  const T &to () const & {
    dynamic_assert (exist ());
    return SafeReference<const T> (mPointer->reference ()).to ();
  }

 private:
  Holder *mPointer = nullptr;
};

}  // namespace Kovo
