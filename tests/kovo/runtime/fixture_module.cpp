/*
 * Runs a check and a null-expecting slot exchange from module code, so callers can test across its
 * boundary.
 */
#include "fixture_module.h"

#include "kovo/core/dynamic_assert.h"
#include "native_unique_compare_exchange.h"

FIXTURE_EXPORT void fixture_module_fail (long value) { dynamic_assert (value == 0); }

FIXTURE_EXPORT void *fixture_module_offer (void *desire) {
  void *const expect = nullptr;
  return native_unique_compare_exchange (&expect, &desire);
}
