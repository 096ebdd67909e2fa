#pragma once
// The nesting depth of a parse, raised by every nested element, object or
// array through a ScopedGuard: a deeply nested document fails instead of
// exhausting the stack.

#include "kovo/core/dynamic_assert.h"

namespace Kovo::Private {

class NestingCounter {
 public:
  void lock () {
    dynamic_assert (mSelf <= DEFAULT_RECURSIVE_SIZE::compile ());
    mSelf++;
  }

  void unlock () { mSelf--; }

  LENGTH mSelf = 0;
};

}  // namespace Kovo::Private
