#pragma once
// PhanRef: a non-owning reference to one object, a single pointer.

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

template <class T>
class PhanRef {
 public:
  PhanRef () = default;
  PhanRef (T &that) : mPointer (&that) {}

  bool exist () const { return mPointer != nullptr; }

  T &to () const {
    dynamic_assert (exist ());
    return *mPointer;
  }

 private:
  T *mPointer = nullptr;
};

}  // namespace Kovo
