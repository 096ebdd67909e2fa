// ConditionLock: waits that are due, timed waits, notification, and the checks on its references and holder.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "kovo/runtime/condition_lock.h"
#include "tests/support/failure.h"
#include "tests/support/sanitizer.h"

namespace {

using Kovo::ConditionLock;
using Kovo::Duration;
using Kovo::LENGTH;
using Kovo::Mutex;
using Kovo::PhanRef;
using Kovo::TimePoint;
using Kovo::UniqueLock;

using kovo_test::kThreadSanitizer;

bool held_elsewhere (Mutex &mutex) {
  bool ret = true;
  std::thread r1x ([&] () {
    ret = !mutex.try_lock ();
    if (!ret)
      mutex.unlock ();
  });
  r1x.join ();
  return ret;
}

TEST (UniqueLockTest, TakesTheReferencesOverAndHoldsTheMutex) {
  Mutex r1x;
  ConditionLock r2x;
  PhanRef<Mutex> r3x (r1x);
  PhanRef<ConditionLock> r4x (r2x);
  {
    UniqueLock r5x (std::move (r3x), std::move (r4x));
    EXPECT_FALSE (r3x.exist ());
    EXPECT_FALSE (r4x.exist ());
    EXPECT_TRUE (held_elsewhere (r1x));
  }
  EXPECT_FALSE (held_elsewhere (r1x));
}

TEST (UniqueLockTest, WaitsThatAreDueReturnWithTheMutexHeld) {
  Mutex r1x;
  ConditionLock r2x;
  UniqueLock r3x (r1x, r2x);
  const std::function<void ()> kWaits[] = {
      [&] () { r3x.wait (Duration (0)); },
      [&] () { r3x.wait (Duration (-1)); },
      [&] () { r3x.wait (Duration (INT64_MIN)); },
      [&] () { r3x.wait (TimePoint (0)); },
      [&] () { r3x.wait (TimePoint (INT64_MIN)); },
      [&] () { r3x.wait (TimePoint::now ()); },
      [&] () { r3x.wait (TimePoint::now ().add (Duration (-10000000))); },
  };
  for (const auto &i : kWaits) {
    i ();
    EXPECT_TRUE (held_elsewhere (r1x));
  }
}

TEST (UniqueLockTest, TimedWaitsEndByThemselves) {
  Mutex r1x;
  ConditionLock r2x;
  UniqueLock r3x (r1x, r2x);
  // 50 ms; a wake that comes early just waits again.
  const TimePoint r4x = TimePoint::now ().add (Duration (500000));
  while (r4x.sub (TimePoint::now ()).microseconds () > 0)
    r3x.wait (r4x);
  r3x.wait (Duration (500000));
  r3x.yield ();
  EXPECT_TRUE (held_elsewhere (r1x));
}

TEST (UniqueLockTest, NotifyEndsALongWait) {
  Mutex r1x;
  ConditionLock r2x;
  bool r3x = false;
  std::atomic<bool> r4x {false};
  std::thread r5x ([&] () {
    UniqueLock r6x (r1x, r2x);
    r4x = true;
    // An hour: only the notification ends it within the test's time.
    while (!r3x)
      r6x.wait (Duration (36000000000));
  });
  while (!r4x.load ())
    std::this_thread::yield ();
  {
    UniqueLock r6x (r1x, r2x);
    r3x = true;
    r6x.notify ();
  }
  r5x.join ();
  EXPECT_TRUE (r3x);
}

// The untimed wait runs on a worker; the test's own side waits for it with
// a deadline, so a notification that never wakes the worker fails the test
// instead of hanging it. The worker then stays blocked on state of its own.
TEST (UniqueLockTest, UntimedWaitEndsWithNotify) {
  enum STAGE { STARTED, WAITING, NOTIFIED, WOKEN };
  struct SHARED {
    Mutex mMutex;
    ConditionLock mCondition;
    STAGE mStage = STARTED;
    bool mHeldAfterWake = false;
  };
  const auto shared = std::make_shared<SHARED> ();
  std::thread worker ([shared] () {
    UniqueLock lock (shared->mMutex, shared->mCondition);
    shared->mStage = WAITING;
    lock.notify ();
    while (shared->mStage == WAITING)
      lock.wait ();
    shared->mHeldAfterWake = held_elsewhere (shared->mMutex);
    shared->mStage = WOKEN;
    lock.notify ();
  });
  // Ten seconds, far beyond a wake that works.
  const TimePoint deadline = TimePoint::now ().add (Duration (100000000));
  bool woken = false;
  {
    UniqueLock lock (shared->mMutex, shared->mCondition);
    const auto wait_for = [&] (const STAGE stage) {
      while (shared->mStage != stage && deadline.sub (TimePoint::now ()).microseconds () > 0)
        lock.wait (deadline);
      return shared->mStage == stage;
    };
    // Seen with the mutex held, WAITING means the worker is inside its wait:
    // only the wait releases the mutex.
    if (wait_for (WAITING)) {
      shared->mStage = NOTIFIED;
      lock.notify ();
      woken = wait_for (WOKEN);
    }
  }
  if (!woken) {
    worker.detach ();
    FAIL () << "the untimed wait did not end with the notification";
  }
  worker.join ();
  EXPECT_TRUE (shared->mHeldAfterWake);
}

TEST (UniqueLockTest, DestroyingTheLockLetsABlockedThreadIn) {
  Mutex r1x;
  ConditionLock r2x;
  std::atomic<bool> r3x {false};
  auto r4x = std::make_unique<UniqueLock> (r1x, r2x);
  std::thread r5x ([&] () {
    r1x.lock ();
    r3x = true;
    r1x.unlock ();
  });
  EXPECT_FALSE (r3x.load ());
  r4x.reset ();
  r5x.join ();
  EXPECT_TRUE (r3x.load ());
}

TEST (UniqueLockTest, EmptyReferencesFail) {
  Mutex r1x;
  ConditionLock r2x;
  EXPECT_FAILS ("exist ()", UniqueLock (PhanRef<Mutex> (), PhanRef<ConditionLock> (r2x)));
  EXPECT_FALSE (held_elsewhere (r1x));
  {
    // An empty condition lock passes the constructor and fails at its first use.
    UniqueLock r3x {PhanRef<Mutex> (r1x), PhanRef<ConditionLock> ()};
    EXPECT_FAILS ("exist ()", r3x.wait ());
    EXPECT_FAILS ("exist ()", r3x.wait (Duration (0)));
    EXPECT_FAILS ("exist ()", r3x.wait (TimePoint (0)));
    EXPECT_FAILS ("exist ()", r3x.notify ());
    EXPECT_FAILS ("exist ()", r3x.yield ());
    EXPECT_TRUE (held_elsewhere (r1x));
  }
  EXPECT_FALSE (held_elsewhere (r1x));
  ConditionLock r4x;
  r4x.mThis = Kovo::StrongRef<ConditionLock::Abstract> ();
  EXPECT_FAILS ("r1x != nullptr", ConditionLock::Private::Implement::from (r4x));
  UniqueLock r5x (r1x, r4x);
  EXPECT_FAILS ("r1x != nullptr", r5x.notify ());
  r5x.mThis = Kovo::StrongRef<UniqueLock::Abstract> ();
  EXPECT_FAILS ("r1x != nullptr", r5x.wait ());
  EXPECT_FALSE (held_elsewhere (r1x));
}

TEST (UniqueLockTest, WaitByAThreadThatDoesNotHoldTheMutexIsRefused) {
  if (kThreadSanitizer)
    GTEST_SKIP () << "ThreadSanitizer reports the refused release itself";
  Mutex r1x;
  ConditionLock r2x;
  UniqueLock r3x (r1x, r2x);
  std::error_code r4x;
  std::thread r5x ([&] () {
    try {
      r3x.wait (Duration (10000000));
    } catch (const std::system_error &e) {
      r4x = e.code ();
    }
  });
  r5x.join ();
  EXPECT_EQ (r4x, std::errc::operation_not_permitted);
  EXPECT_TRUE (held_elsewhere (r1x));
}

}  // namespace
