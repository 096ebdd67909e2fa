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
  // Both atomics are held by reference, so they must outlive the binder; the tests declare them
  // before every handle to it.
  CountingBinder (std::atomic<int> &runs, std::atomic<bool> &gone) : mRuns (runs), mGone (gone) {}
  ~CountingBinder () override { mGone = true; }

  // Without a stored handle the run ends after the count. With one, the join fails on the thread's
  // own call, and the error is caught here so that it does not leave the thread's function and the
  // test can read its code later.
  void execute () override {
    mRuns++;
    Thread *const self = mSelf.load ();
    if (self == nullptr)
      return;
    try {
      self->join ();
    } catch (const std::system_error &e) {
      mSelfJoin = e.code ();
    }
  }

  std::atomic<int> &mRuns;
  std::atomic<bool> &mGone;
  // Atomic because the test thread stores it while the new thread may already be running.
  // mSelfJoin needs no such care, being read only after the join.
  std::atomic<Thread *> mSelf {nullptr};
  std::error_code mSelfJoin;
};

// The result shares ownership with the caller's handle, which stays usable.
StrongRef<Thread::Binder> binder_of (StrongRef<CountingBinder> &binder) {
  return binder.upcast (Kovo::TYPE_TAG<Thread::Binder>);
}

TEST (ThreadTest, RunsTheBinderAndJoins) {
  std::atomic<int> runs {0};
  std::atomic<bool> gone {false};
  {
    // The inner scope ends both the thread and this handle, so the flag is read only once nothing
    // holds the binder.
    auto binder = StrongRef<CountingBinder>::make (runs, gone);
    Thread thread (binder_of (binder));
    thread.join ();
    EXPECT_EQ (runs.load (), 1);
  }
  EXPECT_TRUE (gone.load ());
}

TEST (ThreadTest, TheBinderLivesUntilTheLastHandleGoes) {
  std::atomic<int> runs {0};
  std::atomic<bool> gone {false};
  auto binder = StrongRef<CountingBinder>::make (runs, gone);
  auto thread = std::make_unique<Thread> (binder_of (binder));
  // From here the thread's handle is the last one. The join must therefore leave the binder alive,
  // and only reset may destroy it.
  binder = StrongRef<CountingBinder> ();
  thread->join ();
  EXPECT_FALSE (gone.load ());
  thread.reset ();
  EXPECT_TRUE (gone.load ());
  EXPECT_EQ (runs.load (), 1);
}

TEST (ThreadTest, JoinTwiceAndJoinFromItselfRaiseSystemErrors) {
  std::atomic<int> runs {0};
  std::atomic<bool> gone {false};
  auto binder = StrongRef<CountingBinder>::make (runs, gone);
  Thread thread (binder_of (binder));
  thread.join ();
  try {
    thread.join ();
    ADD_FAILURE () << "a second join returned";
  } catch (const std::system_error &e) {
    EXPECT_EQ (e.code (), std::errc::invalid_argument);
  }
  // The binder below waits for its handle before it joins it.
  auto joining = StrongRef<CountingBinder>::make (runs, gone);
  std::atomic<bool> ready {false};
  // Without the wait, execute could find mSelf still null and return with no join tried.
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
  // The inner binder goes in as a plain reference; joining is declared before the thread and so
  // outlives it.
  auto self_binder = StrongRef<SelfBinder>::make (joining.to (), ready);
  Thread self_thread (self_binder.upcast (Kovo::TYPE_TAG<Thread::Binder>));
  // The handle is stored before ready is set, so a thread that sees ready also sees the handle.
  joining.to ().mSelf = &self_thread;
  ready = true;
  self_thread.join ();
  // The refused self-join leaves the thread joinable, which is why the join above could succeed.
  // The two runs are one from each counting binder.
  EXPECT_EQ (joining.to ().mSelfJoin, std::errc::resource_deadlock_would_occur);
  EXPECT_EQ (runs.load (), 2);
}

TEST (ThreadTest, EmptyBinderFails) {
  EXPECT_FAILS ("r1x != nullptr", Thread (StrongRef<Thread::Binder> ()));
  Thread::Private::Runnable runnable {};
  EXPECT_FAILS ("exist ()", runnable ());
}

TEST (ThreadTest, HeapFailureStartsNoThread) {
  std::atomic<int> runs {0};
  std::atomic<bool> gone {false};
  auto binder = StrongRef<CountingBinder>::make (runs, gone);
  const StrongRef<Thread::Binder> base_binder = binder_of (binder);
  bool started = false;
  // Each round puts the fault at a later n until a thread gets built. The bound of 100 ends the
  // loop if that does not happen, and the check on started then reports it.
  for (Kovo::LENGTH n = 1; !started && n < 100; n++) {
    kovo_test::HeapBalance balance;
    try {
      kovo_test::HeapFault fault (n);
      Thread thread (base_binder);
      started = true;
      thread.join ();
    } catch (const Kovo::Exception &) {
    }
  }
  EXPECT_TRUE (started);
  // Only the run that built its handle ran the binder.
  EXPECT_EQ (runs.load (), 1);
  EXPECT_FALSE (gone.load ());
}

TEST (ThreadDeathTest, DestroyingAJoinableThreadEndsTheProcess) {
  // In this style the child process runs the test binary afresh instead of going on from a fork of
  // a process that may have threads.
  GTEST_FLAG_SET (death_test_style, "threadsafe");
  // The thread leaves its scope without a join. The empty pattern accepts whatever the dying
  // process prints.
  EXPECT_DEATH (
      {
        std::atomic<int> runs {0};
        std::atomic<bool> gone {false};
        auto binder = StrongRef<CountingBinder>::make (runs, gone);
        Thread thread (binder_of (binder));
      },
      "");
}

}  // namespace
