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

using kovo_test::THREAD_SANITIZER;

// try_lock answered on another thread, so that the caller's own hold is not asked about.
template <class M>
bool try_lock_elsewhere (M &mutex) {
  bool ret = false;
  // The caller may hold the mutex itself, so the question is put by a fresh thread. Joining it
  // before the return makes its write to ret visible here.
  std::thread probe ([&] () {
    ret = mutex.try_lock ();
    // The probe gives back what it took on its own thread, since a release by the caller would be
    // refused.
    if (ret)
      mutex.unlock ();
  });
  probe.join ();
  return ret;
}

TEST (MutexTest, TryLockFailsWhileAnotherThreadHolds) {
  Mutex mutex;
  mutex.lock ();
  EXPECT_FALSE (try_lock_elsewhere (mutex));
  mutex.unlock ();
  EXPECT_TRUE (try_lock_elsewhere (mutex));
  EXPECT_TRUE (mutex.try_lock ());
  mutex.unlock ();
}

TEST (MutexTest, HolderRelockingRaisesSystemError) {
  Mutex mutex;
  mutex.lock ();
  // The refused second lock leaves the first hold in place, so one unlock at the end is enough.
  try {
    mutex.lock ();
    ADD_FAILURE () << "a second lock by the holder returned";
  } catch (const std::system_error &e) {
    EXPECT_EQ (e.code (), std::errc::resource_deadlock_would_occur);
  }
  mutex.unlock ();
}

TEST (MutexTest, UnlockByAnotherThreadRaisesSystemError) {
  if (THREAD_SANITIZER)
    GTEST_SKIP () << "ThreadSanitizer reports the refused release itself";
  Mutex mutex;
  mutex.lock ();
  // Starts as "no error" and is read only after the join; an unlock that returned normally would
  // leave it so and fail the comparison.
  std::error_code error;
  std::thread stranger ([&] () {
    try {
      mutex.unlock ();
    } catch (const std::system_error &e) {
      error = e.code ();
    }
  });
  stranger.join ();
  EXPECT_EQ (error, std::errc::operation_not_permitted);
  // The stranger's attempt did not release the mutex, so its holder still has to.
  mutex.unlock ();
}

TEST (MutexTest, ScopedGuardHoldsForItsScope) {
  Mutex mutex;
  {
    Kovo::ScopedGuard<Mutex> guard (mutex);
    EXPECT_FALSE (try_lock_elsewhere (mutex));
  }
  EXPECT_TRUE (try_lock_elsewhere (mutex));
}

TEST (MutexTest, EmptyHandleFails) {
  Mutex mutex;
  // Replaces the handle's reference with an empty one; both ways to the implementation must then
  // fail their null check.
  mutex.mThis = Kovo::StrongRef<Mutex::Abstract> ();
  EXPECT_FAILS ("r1x != nullptr", mutex.lock ());
  EXPECT_FAILS ("r1x != nullptr", Mutex::Private::Implement::from (mutex));
}

TEST (RecursiveMutexTest, HolderTakesAgainAndOthersWaitForTheLastRelease) {
  RecursiveMutex mutex;
  mutex.lock ();
  mutex.lock ();
  EXPECT_TRUE (mutex.try_lock ());
  EXPECT_FALSE (try_lock_elsewhere (mutex));
  std::atomic<bool> entered {false};
  std::thread other ([&] () {
    mutex.lock ();
    entered = true;
    mutex.unlock ();
  });
  // Three takes were made, two by lock and one by try_lock, so these two releases bring the count
  // from 3 to 1.
  mutex.unlock ();
  mutex.unlock ();
  // One take is left: the other thread cannot have it yet.
  EXPECT_FALSE (entered.load ());
  mutex.unlock ();
  other.join ();
  EXPECT_TRUE (entered.load ());
  EXPECT_TRUE (try_lock_elsewhere (mutex));
}

}  // namespace
