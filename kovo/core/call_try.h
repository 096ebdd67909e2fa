#pragma once
// _CALL_TRY_: run a step; when it fails with Kovo::Exception, run the fallback
// instead. The one place, with the worker pool's job runner, where a failure is
// caught and the caller carries on: value readers with a default, the release
// steps of destructors, worker loops, the log writer.

#include "kovo/core/dynamic_assert.h"

namespace Kovo {

// Both actions are called in place as lvalues, never copied or stored; what
// the step returns is dropped. The failure is not read: the fallback runs once
// its handler has ended, and what the fallback raises leaves unchanged. A
// foreign exception becomes a failed check of this function.
template <class TRY, class CATCH>
inline void _CALL_TRY_ (TRY &&try_, CATCH &&catch_) {
  try {
    static_cast<void> (try_ ());
    return;
  } catch (const Exception &) {
  } catch (...) {
    dynamic_assert (false);
  }
  catch_ ();
}

}  // namespace Kovo
