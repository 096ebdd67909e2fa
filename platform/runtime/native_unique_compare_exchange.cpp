#include "native_unique_compare_exchange.h"

#include <atomic>

namespace {
std::atomic<void *> gUniqueSlot{nullptr};
}

extern "C" void *native_unique_compare_exchange(void *const *expect, void *const *desire) {
  void *seen = *expect;
  if (gUniqueSlot.compare_exchange_strong(seen, *desire, std::memory_order_acq_rel, std::memory_order_acquire))
    return *desire;
  return seen;
}
