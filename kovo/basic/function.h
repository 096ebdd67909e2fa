#pragma once
// Function<R (ARGS...)>: a type-erased callable. This form holds a plain
// function (given as such, or as a lambda without captures) and hands it out
// again through to (); callables with captures will add a heap holder beside it.

#include <type_traits>
#include <utility>

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

template <class>
class Function;

template <class R, class... ARGS>
class Function<R (ARGS...)> {
 public:
  using PROC = R (*) (ARGS...);

  Function () = default;

  // A plain function, a lambda without captures, or nullptr for an empty function.
  template <class F>
    requires (std::is_convertible_v<const F &, PROC>)
  Function (const F &proc) : mFunction (proc) {}

  // One owner per callable: the holder that captures will need cannot be shared by copying.
  Function (const Function &) = delete;
  Function &operator= (const Function &) = delete;

  Function (Function &&that) noexcept { std::swap (mFunction, that.mFunction); }

  Function &operator= (Function &&that) noexcept {
    if (&that == this)
      return *this;
    mFunction = std::exchange (that.mFunction, nullptr);
    return *this;
  }

  bool exist () const { return mFunction != nullptr; }

  // The plain function, null when there is none.
  PROC to () const { return mFunction; }

  R invoke (ARGS... args) const {
    dynamic_assert (exist ());
    return mFunction (std::forward<ARGS> (args)...);
  }

 private:
  PROC mFunction = nullptr;
};

}  // namespace Kovo
