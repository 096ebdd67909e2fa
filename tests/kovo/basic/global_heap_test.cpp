// The global heap: checked array sizes, alignment, exhaustion, and the lock around it.

#include "tests/support/failure.h"

#include <cstdint>

#include "kovo/basic/global_heap.h"
#include "kovo/basic/scoped_guard.h"

namespace {

using Kovo::GlobalHeap;
using Kovo::LENGTH;
using Kovo::TEMP;
using Kovo::TYPE_TAG;

// Two 8-byte values make each element 16 bytes, so a length of 1 << 60 asks for 2^64 bytes and
// wraps to 0, while one more element wraps to 16, a positive size that a sign test on the wrapped
// product would let through.
struct alignas (8) Wide {
  __int64 mValue[2];
};

TEST (GlobalHeap, ArrayAllocationChecksLengthAndProduct) {
  struct Case {
    LENGTH len;
    const char *condition;
  };
  // A product that wraps, to zero, to a negative or to a positive value, is refused.
  const Case cases[] = {
      {0, "len > 0"},
      {-3, "len > 0"},
      {(LENGTH (1) << 60), "r1x > 0"},
      {(LENGTH (1) << 62) + 1, "r1x > 0"},
      {(LENGTH (1) << 60) + 1, "r1x > 0"},
  };
  for (const auto &i : cases)
    EXPECT_FAILS (i.condition, GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>, i.len)) << i.len;
}

TEST (GlobalHeap, ExhaustedHeapFailsTheNullCheck) {
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r2x != nullptr", GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>, 4));
  }
  {
    kovo_test::HeapFault fault (1);
    EXPECT_FAILS ("r1x != nullptr", GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>));
  }
  // The fault counts allocations from here: the first succeeds and stays owned by its scoped
  // pointer, the second is refused.
  kovo_test::HeapFault fault (2);
  auto first = GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>);
  EXPECT_FAILS ("r1x != nullptr", GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>));
}

TEST (GlobalHeap, BlocksAreAligned) {
  auto one = GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>);
  auto many = GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>, 7);
  EXPECT_EQ (reinterpret_cast<std::uintptr_t> (one.to ()) % 8, 0u);
  EXPECT_EQ (reinterpret_cast<std::uintptr_t> (many.to ()) % 8, 0u);
}

TEST (ScopedPtr, HandedOnBlockIsNoLongerReachable) {
  auto block = GlobalHeap::alloc (TYPE_TAG<TEMP<Wide>>, 2);
  // Ownership passes to the raw pointer, so the scoped pointer no longer frees the block and the
  // test must.
  TEMP<Wide> *raw = block.release ();
  EXPECT_FAILS ("mPointer != nullptr", block.to ());
  GlobalHeap::free (raw);
}

struct Lockable {
  int mLocks = 0;
  int mUnlocks = 0;
  bool mFailLock = false;
  bool mFailUnlock = false;
  void lock () {
    // Checked before counting, so a refused lock leaves mLocks at 0.
    dynamic_assert (!mFailLock);
    mLocks++;
  }
  void unlock () {
    // Counted before the check, so an unlock that fails is still recorded.
    mUnlocks++;
    dynamic_assert (!mFailUnlock);
  }
};

TEST (ScopedGuard, UnlocksOnceOnExit) {
  Lockable lockable;
  {
    Kovo::ScopedGuard<Lockable> guard (lockable);
    EXPECT_EQ (lockable.mLocks, 1);
    EXPECT_EQ (lockable.mUnlocks, 0);
  }
  EXPECT_EQ (lockable.mUnlocks, 1);
}

TEST (ScopedGuard, FailedLockNeverUnlocks) {
  Lockable lockable;
  lockable.mFailLock = true;
  // The guard's constructor throws, and C++ runs no destructor for an object whose construction
  // did not finish.
  EXPECT_FAILS ("!mFailLock", Kovo::ScopedGuard<Lockable> guard (lockable));
  EXPECT_EQ (lockable.mUnlocks, 0);
}

TEST (ScopedGuardDeathTest, FailedUnlockEndsTheProcess) {
  // In this style the child process runs the test binary afresh instead of continuing from a bare
  // fork. The empty pattern below accepts whatever the child prints, so only its death is tested.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  EXPECT_DEATH (
      {
        Lockable lockable;
        lockable.mFailUnlock = true;
        Kovo::ScopedGuard<Lockable> guard (lockable);
      },
      "");
}

}  // namespace
