#pragma once
// ScopedGuard: lock() on entry, unlock() exactly once on exit.

#include "kovo/core/call_try.h"

namespace Kovo {

template <class T>
class ScopedGuard {
 public:
  explicit ScopedGuard (T &that) {
    mPointer = nullptr;
    that.lock ();
    mPointer = &that;
  }

  ScopedGuard (const ScopedGuard &) = delete;
  ScopedGuard &operator= (const ScopedGuard &) = delete;

  // A failing unlock() is never absorbed: it ends the process.
  ~ScopedGuard () noexcept {
    if (mPointer != nullptr)
      _CALL_TRY_ ([&] () { mPointer->unlock (); }, [] () { dynamic_assert (false); });
    mPointer = nullptr;
  }

 private:
  T *mPointer;
};

}  // namespace Kovo
