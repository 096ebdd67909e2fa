// The slot behind native_unique_compare_exchange. It lives in this library
// alone, so every module loaded into the process meets the same slot.

#include "native_unique_compare_exchange.h"

#include <atomic>

namespace {

std::atomic<void *> gUniqueSlot {nullptr};

}  // namespace

// Acquire-release on success, so that whoever reads the stored pointer also
// sees what its writer set up before storing it; acquire on failure, for the
// same reason with the pointer found there.
extern "C" void *native_unique_compare_exchange (void *const *expect, void *const *desire) {
  void *seen = *expect;
  if (gUniqueSlot.compare_exchange_strong (seen, *desire, std::memory_order_acq_rel, std::memory_order_acquire))
    return *desire;
  return seen;
}
