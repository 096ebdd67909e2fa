// Thread: running the binder and joining, its lifetime, misuse and a heap failure at start.

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>

#include "kovo/runtime/thread.h"
#include "tests/support/failure.h"

namespace {

using Kovo::StrongRef;
using Kovo::Thread;

// Counts its runs and tells when it is destroyed; optionally joins its own thread.
class CountingBinder final : public Thread::Binder {
 public:
  CountingBinder (std::atomic<int> &runs, std::atomic<bool> &gone) : mRuns (runs), mGone (gone) {}
  ~CountingBinder () override { mGone = true; }

  void execute () override {
    mRuns++;
    Thread *const r1x = mSelf.load ();
    if (r1x == nullptr)
      return;
    try {
      r1x->join ();
    } catch (const std::system_error &e) {
      mSelfJoin = e.code ();
    }
  }

  std::atomic<int> &mRuns;
  std::atomic<bool> &mGone;
  std::atomic<Thread *> mSelf {nullptr};
  std::error_code mSelfJoin;
};

StrongRef<Thread::Binder> binder_of (StrongRef<CountingBinder> &binder) {
  return binder.upcast (Kovo::TYPE_TAG<Thread::Binder>);
}

TEST (ThreadTest, RunsTheBinderAndJoins) {
  std::atomic<int> r1x {0};
  std::atomic<bool> r2x {false};
  {
    auto r3x = StrongRef<CountingBinder>::make (r1x, r2x);
    Thread r4x (binder_of (r3x));
    r4x.join ();
    EXPECT_EQ (r1x.load (), 1);
  }
  EXPECT_TRUE (r2x.load ());
}

TEST (ThreadTest, TheBinderLivesUntilTheLastHandleGoes) {
  std::atomic<int> r1x {0};
  std::atomic<bool> r2x {false};
  auto r3x = StrongRef<CountingBinder>::make (r1x, r2x);
  auto r4x = std::make_unique<Thread> (binder_of (r3x));
  r3x = StrongRef<CountingBinder> ();
  r4x->join ();
  EXPECT_FALSE (r2x.load ());
  r4x.reset ();
  EXPECT_TRUE (r2x.load ());
  EXPECT_EQ (r1x.load (), 1);
}

TEST (ThreadTest, JoinTwiceAndJoinFromItselfRaiseSystemErrors) {
  std::atomic<int> r1x {0};
  std::atomic<bool> r2x {false};
  auto r3x = StrongRef<CountingBinder>::make (r1x, r2x);
  Thread r4x (binder_of (r3x));
  r4x.join ();
  try {
    r4x.join ();
    ADD_FAILURE () << "a second join returned";
  } catch (const std::system_error &e) {
    EXPECT_EQ (e.code (), std::errc::invalid_argument);
  }
  // The binder below waits for its handle before it joins it.
  auto r5x = StrongRef<CountingBinder>::make (r1x, r2x);
  std::atomic<bool> r6x {false};
  class SelfBinder final : public Thread::Binder {
   public:
    SelfBinder (CountingBinder &inner, std::atomic<bool> &ready) : mInner (inner), mReady (ready) {}
    void execute () override {
      while (!mReady.load ())
        std::this_thread::yield ();
      mInner.execute ();
    }
    CountingBinder &mInner;
    std::atomic<bool> &mReady;
  };
  auto r7x = StrongRef<SelfBinder>::make (r5x.to (), r6x);
  Thread r8x (r7x.upcast (Kovo::TYPE_TAG<Thread::Binder>));
  r5x.to ().mSelf = &r8x;
  r6x = true;
  r8x.join ();
  EXPECT_EQ (r5x.to ().mSelfJoin, std::errc::resource_deadlock_would_occur);
  EXPECT_EQ (r1x.load (), 2);
}

TEST (ThreadTest, EmptyBinderFails) {
  EXPECT_FAILS ("r1x != nullptr", Thread (StrongRef<Thread::Binder> ()));
  Thread::Private::Runnable r1x {};
  EXPECT_FAILS ("exist ()", r1x ());
}

TEST (ThreadTest, HeapFailureStartsNoThread) {
  std::atomic<int> r1x {0};
  std::atomic<bool> r2x {false};
  auto r3x = StrongRef<CountingBinder>::make (r1x, r2x);
  const StrongRef<Thread::Binder> r4x = binder_of (r3x);
  bool r5x = false;
  for (Kovo::LENGTH n = 1; !r5x && n < 100; n++) {
    kovo_test::HeapBalance r6x;
    try {
      kovo_test::HeapFault r7x (n);
      Thread r8x (r4x);
      r5x = true;
      r8x.join ();
    } catch (const Kovo::Exception &) {
    }
  }
  EXPECT_TRUE (r5x);
  // Only the run that built its handle ran the binder.
  EXPECT_EQ (r1x.load (), 1);
  EXPECT_FALSE (r2x.load ());
}

TEST (ThreadDeathTest, DestroyingAJoinableThreadEndsTheProcess) {
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  EXPECT_DEATH (
      {
        std::atomic<int> r1x {0};
        std::atomic<bool> r2x {false};
        auto r3x = StrongRef<CountingBinder>::make (r1x, r2x);
        Thread r4x (binder_of (r3x));
      },
      "");
}

}  // namespace
