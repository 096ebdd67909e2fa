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

using kovo_test::THREAD_SANITIZER;

bool held_elsewhere (Mutex &mutex) {
  bool ret = true;
  std::thread probe ([&] () {
    ret = !mutex.try_lock ();
    if (!ret)
      mutex.unlock ();
  });
  probe.join ();
  return ret;
}

TEST (UniqueLockTest, TakesTheReferencesOverAndHoldsTheMutex) {
  Mutex mutex;
  ConditionLock condition;
  PhanRef<Mutex> mutex_ref (mutex);
  PhanRef<ConditionLock> condition_ref (condition);
  {
    UniqueLock lock (std::move (mutex_ref), std::move (condition_ref));
    EXPECT_FALSE (mutex_ref.exist ());
    EXPECT_FALSE (condition_ref.exist ());
    EXPECT_TRUE (held_elsewhere (mutex));
  }
  EXPECT_FALSE (held_elsewhere (mutex));
}

TEST (UniqueLockTest, WaitsThatAreDueReturnWithTheMutexHeld) {
  Mutex mutex;
  ConditionLock condition;
  UniqueLock lock (mutex, condition);
  const std::function<void ()> WAITS[] = {
      [&] () { lock.wait (Duration (0)); },
      [&] () { lock.wait (Duration (-1)); },
      [&] () { lock.wait (Duration (INT64_MIN)); },
      [&] () { lock.wait (TimePoint (0)); },
      [&] () { lock.wait (TimePoint (INT64_MIN)); },
      [&] () { lock.wait (TimePoint::now ()); },
      [&] () { lock.wait (TimePoint::now ().add (Duration (-10000000))); },
  };
  for (const auto &i : WAITS) {
    i ();
    EXPECT_TRUE (held_elsewhere (mutex));
  }
}

TEST (UniqueLockTest, TimedWaitsEndByThemselves) {
  Mutex mutex;
  ConditionLock condition;
  UniqueLock lock (mutex, condition);
  // 50 ms; a wake that comes early just waits again.
  const TimePoint deadline = TimePoint::now ().add (Duration (500000));
  while (deadline.sub (TimePoint::now ()).microseconds () > 0)
    lock.wait (deadline);
  lock.wait (Duration (500000));
  lock.yield ();
  EXPECT_TRUE (held_elsewhere (mutex));
}

TEST (UniqueLockTest, NotifyEndsALongWait) {
  Mutex mutex;
  ConditionLock condition;
  bool notified = false;
  std::atomic<bool> waiting {false};
  std::thread waiter ([&] () {
    UniqueLock lock (mutex, condition);
    waiting = true;
    // An hour: only the notification ends it within the test's time.
    while (!notified)
      lock.wait (Duration (36000000000));
  });
  while (!waiting.load ())
    std::this_thread::yield ();
  {
    UniqueLock lock (mutex, condition);
    notified = true;
    lock.notify ();
  }
  waiter.join ();
  EXPECT_TRUE (notified);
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
  Mutex mutex;
  ConditionLock condition;
  std::atomic<bool> entered {false};
  auto lock = std::make_unique<UniqueLock> (mutex, condition);
  std::thread blocked ([&] () {
    mutex.lock ();
    entered = true;
    mutex.unlock ();
  });
  EXPECT_FALSE (entered.load ());
  lock.reset ();
  blocked.join ();
  EXPECT_TRUE (entered.load ());
}

TEST (UniqueLockTest, EmptyReferencesFail) {
  Mutex mutex;
  ConditionLock condition;
  EXPECT_FAILS ("exist ()", UniqueLock (PhanRef<Mutex> (), PhanRef<ConditionLock> (condition)));
  EXPECT_FALSE (held_elsewhere (mutex));
  {
    // An empty condition lock passes the constructor and fails at its first use.
    UniqueLock lock {PhanRef<Mutex> (mutex), PhanRef<ConditionLock> ()};
    EXPECT_FAILS ("exist ()", lock.wait ());
    EXPECT_FAILS ("exist ()", lock.wait (Duration (0)));
    EXPECT_FAILS ("exist ()", lock.wait (TimePoint (0)));
    EXPECT_FAILS ("exist ()", lock.notify ());
    EXPECT_FAILS ("exist ()", lock.yield ());
    EXPECT_TRUE (held_elsewhere (mutex));
  }
  EXPECT_FALSE (held_elsewhere (mutex));
  ConditionLock empty_condition;
  empty_condition.mThis = Kovo::StrongRef<ConditionLock::Abstract> ();
  EXPECT_FAILS ("r1x != nullptr", ConditionLock::Private::Implement::from (empty_condition));
  UniqueLock lock (mutex, empty_condition);
  EXPECT_FAILS ("r1x != nullptr", lock.notify ());
  lock.mThis = Kovo::StrongRef<UniqueLock::Abstract> ();
  EXPECT_FAILS ("r1x != nullptr", lock.wait ());
  EXPECT_FALSE (held_elsewhere (mutex));
}

TEST (UniqueLockTest, WaitByAThreadThatDoesNotHoldTheMutexIsRefused) {
  if (THREAD_SANITIZER)
    GTEST_SKIP () << "ThreadSanitizer reports the refused release itself";
  Mutex mutex;
  ConditionLock condition;
  UniqueLock lock (mutex, condition);
  std::error_code error;
  std::thread stranger ([&] () {
    try {
      lock.wait (Duration (10000000));
    } catch (const std::system_error &e) {
      error = e.code ();
    }
  });
  stranger.join ();
  EXPECT_EQ (error, std::errc::operation_not_permitted);
  EXPECT_TRUE (held_elsewhere (mutex));
}

}  // namespace
