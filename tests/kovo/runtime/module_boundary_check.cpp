// A separately built module: its exceptions are caught by type and it sees the one process-wide slot.

#include "tests/support/failure.h"

#include "fixture_module.h"
#include "native_unique_compare_exchange.h"

namespace {

TEST (ModuleBoundary, ExceptionFromAModuleIsCaughtByType) {
  EXPECT_NO_THROW (fixture_module_fail (0));
  EXPECT_FAILS ("value == 0", fixture_module_fail (3));
}

TEST (RuntimeSlot, EveryCallerSeesTheOneSlot) {
  static int first = 1;
  static int second = 2;
  void *const empty = nullptr;
  void *desire = &first;
  EXPECT_EQ (native_unique_compare_exchange (&empty, &desire), &first);
  // The module offers another value and finds the program's.
  EXPECT_EQ (fixture_module_offer (&second), &first);
  desire = &second;
  EXPECT_EQ (native_unique_compare_exchange (&empty, &desire), &first);
  // With the right expectation the slot takes the new value.
  void *const expect = &first;
  EXPECT_EQ (native_unique_compare_exchange (&expect, &desire), &second);
}

}  // namespace
