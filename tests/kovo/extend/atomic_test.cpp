// Atomic: counts and swaps, read rules, the lock steps and their guard, and concurrent steps.

#include "kovo/extend/atomic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "kovo/basic/scoped_guard.h"
#include "kovo/extend/weak_ref.h"
#include "tests/support/failure.h"

namespace {

using Kovo::AtomicPtr;
using Kovo::AtomicVar;
using Kovo::LENGTH;
using MutexCounter = Kovo::WeakRef::Private::MutexCounter;
using CounterGuard = Kovo::ScopedGuard<const MutexCounter>;

void *word (LENGTH value) { return reinterpret_cast<void *> (std::intptr_t (value)); }

TEST (AtomicVar, CountsAndSwaps) {
  AtomicVar a;
  EXPECT_EQ (a.fetch (), 0);
  AtomicVar b (5);
  EXPECT_EQ (b.fetch (), 5);
  EXPECT_EQ (b.increase (), 6);
  EXPECT_EQ (b.decrease (), 5);
  EXPECT_EQ (a.decrease (), -1);
  EXPECT_EQ (b.exchange (-7), 5);
  EXPECT_EQ (b.fetch (), -7);
  // The value found comes back either way; the store happens only on a match.
  EXPECT_EQ (b.compare_exchange (3, 9), -7);
  EXPECT_EQ (b.fetch (), -7);
  EXPECT_EQ (b.compare_exchange (-7, 9), -7);
  EXPECT_EQ (b.fetch (), 9);
}

// Only a non-zero multiple of 8 is taken as a pointer, negative values included.
TEST (AtomicPtr, ReadRuleFiltersEveryRead) {
  const struct {
    LENGTH mStored;
    LENGTH mRead;
  } cases[] = {{8, 8}, {16, 16}, {-8, -8}, {4, 0}, {12, 0}, {-4, 0}, {0, 0}, {1, 0}, {7, 0}, {-1, 0}};
  for (const auto &c : cases) {
    AtomicPtr p (word (c.mStored));
    EXPECT_EQ (p.fetch (), word (c.mRead)) << c.mStored;
    // The word itself keeps what was stored: the rule applies to reads only.
    EXPECT_EQ (p.exchange (word (24)), word (c.mRead)) << c.mStored;
    EXPECT_EQ (p.fetch (), word (24));
  }
  AtomicPtr empty;
  EXPECT_EQ (empty.fetch (), nullptr);
  AtomicPtr null (nullptr);
  EXPECT_EQ (null.fetch (), nullptr);
}

TEST (AtomicPtr, ExchangeOverAFilteredValueStoresTheNewOne) {
  AtomicPtr p (word (4));
  EXPECT_EQ (p.exchange (word (32)), nullptr);
  EXPECT_EQ (p.fetch (), word (32));
  EXPECT_EQ (p.exchange (nullptr), word (32));
  EXPECT_EQ (p.fetch (), nullptr);
}

TEST (MutexCounter, LockAndUnlockStepByOne) {
  MutexCounter c;
  EXPECT_EQ (c.fetch (), 0);
  c.lock ();
  EXPECT_EQ (c.fetch (), 1);
  c.lock ();
  EXPECT_EQ (c.fetch (), 2);
  c.unlock ();
  c.unlock ();
  EXPECT_EQ (c.fetch (), 0);
}

// An unlock below 0 is left where it went; a lock that does not reach 1 gives
// its step back, so the broken count stays as it was found.
TEST (MutexCounter, BrokenCountsFail) {
  MutexCounter c;
  EXPECT_FAILS ("r1x >= 0", c.unlock ());
  EXPECT_EQ (c.fetch (), -1);
  EXPECT_FAILS ("r1x >= 1", c.lock ());
  EXPECT_EQ (c.fetch (), -1);
  EXPECT_FAILS ("r1x >= 0", c.unlock ());
  EXPECT_EQ (c.fetch (), -2);
}

TEST (MutexCounter, GuardUnlocksOnceAndOnlyWhenArmed) {
  const MutexCounter c;
  {
    CounterGuard guard (c);
    EXPECT_EQ (c.fetch (), 1);
    {
      CounterGuard inner (c);
      EXPECT_EQ (c.fetch (), 2);
    }
    EXPECT_EQ (c.fetch (), 1);
  }
  EXPECT_EQ (c.fetch (), 0);
  // A lock that fails leaves the guard disarmed: nothing is unlocked for it.
  EXPECT_FAILS ("r1x >= 0", c.unlock ());
  EXPECT_FAILS ("r1x >= 1", CounterGuard guard (c));
  EXPECT_EQ (c.fetch (), -1);
}

TEST (MutexCounterDeathTest, FailedUnlockInAGuardEndsTheProcess) {
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  EXPECT_DEATH (
      {
        const MutexCounter c;
        CounterGuard guard (c);
        c.unlock ();
      },
      "");
}

// Every step is one atomic operation: no count is lost between threads.
TEST (AtomicVar, ConcurrentStepsAddUp) {
  AtomicVar total;
  MutexCounter readers;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back ([&] () {
      for (int i = 0; i < 20000; i++) {
        total.increase ();
        CounterGuard guard (readers);
      }
      for (int i = 0; i < 5000; i++)
        total.decrease ();
    });
  for (auto &t : threads)
    t.join ();
  EXPECT_EQ (total.fetch (), 4 * 15000);
  EXPECT_EQ (readers.fetch (), 0);
}

}  // namespace
