// Mutex and RecursiveMutex: holding, relocking and unlocking by the wrong thread, and the scoped guard.

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "kovo/basic/scoped_guard.h"
#include "kovo/runtime/mutex.h"
#include "tests/support/failure.h"
#include "tests/support/sanitizer.h"

namespace {

using Kovo::Mutex;
using Kovo::RecursiveMutex;

using kovo_test::kThreadSanitizer;

// try_lock answered on another thread, so that the caller's own hold is not asked about.
template <class M>
bool try_lock_elsewhere (M &mutex) {
  bool ret = false;
  std::thread r1x ([&] () {
    ret = mutex.try_lock ();
    if (ret)
      mutex.unlock ();
  });
  r1x.join ();
  return ret;
}

TEST (MutexTest, TryLockFailsWhileAnotherThreadHolds) {
  Mutex r1x;
  r1x.lock ();
  EXPECT_FALSE (try_lock_elsewhere (r1x));
  r1x.unlock ();
  EXPECT_TRUE (try_lock_elsewhere (r1x));
  EXPECT_TRUE (r1x.try_lock ());
  r1x.unlock ();
}

TEST (MutexTest, HolderRelockingRaisesSystemError) {
  Mutex r1x;
  r1x.lock ();
  try {
    r1x.lock ();
    ADD_FAILURE () << "a second lock by the holder returned";
  } catch (const std::system_error &e) {
    EXPECT_EQ (e.code (), std::errc::resource_deadlock_would_occur);
  }
  r1x.unlock ();
}

TEST (MutexTest, UnlockByAnotherThreadRaisesSystemError) {
  if (kThreadSanitizer)
    GTEST_SKIP () << "ThreadSanitizer reports the refused release itself";
  Mutex r1x;
  r1x.lock ();
  std::error_code r2x;
  std::thread r3x ([&] () {
    try {
      r1x.unlock ();
    } catch (const std::system_error &e) {
      r2x = e.code ();
    }
  });
  r3x.join ();
  EXPECT_EQ (r2x, std::errc::operation_not_permitted);
  r1x.unlock ();
}

TEST (MutexTest, ScopedGuardHoldsForItsScope) {
  Mutex r1x;
  {
    Kovo::ScopedGuard<Mutex> r2x (r1x);
    EXPECT_FALSE (try_lock_elsewhere (r1x));
  }
  EXPECT_TRUE (try_lock_elsewhere (r1x));
}

TEST (MutexTest, EmptyHandleFails) {
  Mutex r1x;
  r1x.mThis = Kovo::StrongRef<Mutex::Abstract> ();
  EXPECT_FAILS ("r1x != nullptr", r1x.lock ());
  EXPECT_FAILS ("r1x != nullptr", Mutex::Private::Implement::from (r1x));
}

TEST (RecursiveMutexTest, HolderTakesAgainAndOthersWaitForTheLastRelease) {
  RecursiveMutex r1x;
  r1x.lock ();
  r1x.lock ();
  EXPECT_TRUE (r1x.try_lock ());
  EXPECT_FALSE (try_lock_elsewhere (r1x));
  std::atomic<bool> r2x {false};
  std::thread r3x ([&] () {
    r1x.lock ();
    r2x = true;
    r1x.unlock ();
  });
  r1x.unlock ();
  r1x.unlock ();
  // One take is left: the other thread cannot have it yet.
  EXPECT_FALSE (r2x.load ());
  r1x.unlock ();
  r3x.join ();
  EXPECT_TRUE (r2x.load ());
  EXPECT_TRUE (try_lock_elsewhere (r1x));
}

}  // namespace
