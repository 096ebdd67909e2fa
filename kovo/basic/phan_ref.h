#pragma once
// PhanRef: a borrowed pointer to an object that something else owns and keeps
// alive. It owns and counts nothing and is never told when its target goes; it
// adds to a plain pointer only the empty state and a checked dereference.

#include <utility>

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

template <class T>
class PhanRef {
 public:
  PhanRef () = default;
  PhanRef (T &that) : mPointer (&that) {}
  // A temporary would be gone before the first use.
  PhanRef (T &&) = delete;

  // A copy only duplicates the pointer: iterators and proxies are copied freely.
  PhanRef (const PhanRef &) = default;
  PhanRef &operator= (const PhanRef &) = default;

  PhanRef (PhanRef &&that) noexcept : mPointer (std::exchange (that.mPointer, nullptr)) {}

  PhanRef &operator= (PhanRef &&that) noexcept {
    if (&that == this)
      return *this;
    mPointer = nullptr;
    mPointer = std::exchange (that.mPointer, nullptr);
    return *this;
  }

  // Clears the pointer; the target is not touched.
  ~PhanRef () noexcept { mPointer = nullptr; }

  // Moves that into the PhanRef at target, if there is one: the target lets go
  // of its object first and the source is left empty.
  static void move_into (PhanRef *const &target, PhanRef &&that) noexcept {
    if (target == nullptr)
      return;
    *target = std::move (that);
  }

  bool exist () const { return mPointer != nullptr; }

  // Only the null test: no layout or type check, since there is no holder to
  // describe the target. The constness of the PhanRef does not reach the target.
  T &to () const & {
    dynamic_assert (exist ());
    return *mPointer;
  }

 private:
  T *mPointer = nullptr;
};

}  // namespace Kovo
