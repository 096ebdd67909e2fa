#pragma once
// _CALL_TRY_: run a step; when it fails with Kovo::Exception, run the fallback instead.

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

template <class TRY, class CATCH>
inline void _CALL_TRY_ (TRY &&try_, CATCH &&catch_) {
  bool failed = false;
  try {
    try_ ();
  } catch (const Exception &) {
    failed = true;
  } catch (...) {
    // A foreign exception becomes a failed check of this function.
    dynamic_assert (false);
  }
  if (failed)
    catch_ ();
}

}  // namespace Kovo
