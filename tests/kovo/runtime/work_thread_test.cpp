// The worker pool: how workers take batches, joining and the failures it rethrows, misuse, stopping and starting again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kovo/runtime/work_thread.h"
#include "tests/support/failure.h"

namespace {

using Kovo::LENGTH;
using Pool = Kovo::WorkThread<__int64>;
using Items = Kovo::Array<__int64, Kovo::ARGC<-2>>;
using Job = Kovo::Function<void (const __int64 &)>;

Pool::THIS_PACK &pack_of (const Pool &pool) { return pool.mThis.to ().mPack.to (); }

// The number of items waiting in the queue, read under the pool's mutex.
LENGTH queued (const Pool &pool) {
  Pool::THIS_PACK &r1x = pack_of (pool);
  Kovo::ScopedGuard<Kovo::Mutex> r2x (r1x.mThreadMutex);
  return r1x.mItemQueue->length ();
}

// What the jobs saw: each item with the queue length at the time, in call order.
struct Trace {
  std::mutex mMutex;
  std::vector<__int64> mItems;
  std::vector<LENGTH> mQueued;

  void add (const __int64 &item, const LENGTH &queue) {
    std::lock_guard<std::mutex> r1x (mMutex);
    mItems.push_back (item);
    mQueued.push_back (queue);
  }
};

// Jobs wait at the gate until it opens.
struct Gate {
  std::atomic<bool> mOpen {false};
  std::atomic<int> mWaiting {0};

  void pass () {
    mWaiting++;
    while (!mOpen.load ())
      std::this_thread::yield ();
  }

  void wait_for (const int &count) const {
    while (mWaiting.load () < count)
      std::this_thread::yield ();
  }
};

std::vector<__int64> iota (const __int64 &lb, const __int64 &rb) {
  std::vector<__int64> ret;
  for (__int64 i = lb; i < rb; i++)
    ret.push_back (i);
  return ret;
}

const char *condition_of (const Kovo::Exception &e) {
  static thread_local std::string sText;
  sText = kovo_test::condition_of (e.what ());
  return sText.c_str ();
}

TEST (WorkThreadTest, OneWorkerTakesBatchesOfFiveThreeOneOne) {
  Pool r1x;
  Trace r2x;
  r1x.start (1, [&] (const __int64 &item) { r2x.add (item, queued (r1x)); });
  r1x.post_all (Items::make (0, 10));
  r1x.join ();
  r1x.stop ();
  EXPECT_EQ (r2x.mItems, iota (0, 10));
  // 10 queued: 5 taken, then 3 of 5, then 1 of 2, then the last one.
  EXPECT_EQ (r2x.mQueued, (std::vector<LENGTH> {5, 5, 5, 5, 5, 2, 2, 2, 1, 0}));
}

TEST (WorkThreadTest, FourIdleWorkersEachTakeThirteenOfAHundred) {
  Pool r1x;
  Gate r2x;
  Trace r3x;
  std::vector<std::atomic<int>> r4x (100);
  r1x.start (4, [&] (const __int64 &item) {
    r3x.add (item, 0);
    r2x.pass ();
    r4x[std::size_t (item)]++;
  });
  r1x.post_all (Items::make (0, 100));
  // Each blocked worker holds the rest of its batch: 13 of 100, of 87, of 74, of 61.
  r2x.wait_for (4);
  EXPECT_EQ (std::set<__int64> (r3x.mItems.begin (), r3x.mItems.end ()), (std::set<__int64> {0, 13, 26, 39}));
  EXPECT_EQ (queued (r1x), 48);
  r2x.mOpen = true;
  r1x.join ();
  r1x.stop ();
  for (const auto &i : r4x)
    EXPECT_EQ (i.load (), 1);
}

TEST (WorkThreadTest, BatchesAreCappedByTheBatchCapacity) {
  Pool r1x;
  LENGTH r2x = -1;
  LENGTH r3x = -1;
  r1x.start (1, [&] (const __int64 &item) {
    if (item == 0)
      r2x = queued (r1x);
    if (item == Pool::BATCH_CAPACITY)
      r3x = queued (r1x);
  });
  r1x.post_all (Items::make (0, 300000));
  r1x.join ();
  r1x.stop ();
  EXPECT_EQ (Pool::BATCH_CAPACITY, 131072);
  EXPECT_EQ (r2x, 300000 - 131072);
  EXPECT_EQ (r3x, 168928 - 84464);
}

TEST (WorkThreadTest, JoinReturnsAtOnceWithNothingPosted) {
  Pool r1x;
  std::atomic<int> r2x {0};
  r1x.start (3, [&] (const __int64 &) { r2x++; });
  r1x.join ();
  r1x.post_all (Items ());
  r1x.join ();
  r1x.stop ();
  EXPECT_EQ (r2x.load (), 0);
}

TEST (WorkThreadTest, JoinRethrowsTheFirstFailureOfAJob) {
  struct Case {
    const char *mName;
    std::vector<__int64> mFailing;
    const char *mExpect;
  };
  const Case kCases[] = {
      {"framework failure", {1}, "job 1 failed"},
      {"foreign exception", {2}, "unknown C++ exception"},
      {"two failures", {3, 6}, "job 3 failed"},
  };
  for (const auto &c : kCases) {
    Pool r1x;
    std::vector<std::atomic<int>> r2x (10);
    const auto r3x = c.mFailing;
    r1x.start (1, [&] (const __int64 &item) {
      r2x[std::size_t (item)]++;
      if (std::find (r3x.begin (), r3x.end (), item) == r3x.end ())
        return;
      if (item == 2)
        throw std::runtime_error ("foreign");
      if (item == 1)
        throw Kovo::Exception (Kovo::Plain<char> ("job 1 failed"));
      if (item == 3)
        throw Kovo::Exception (Kovo::Plain<char> ("job 3 failed"));
      throw Kovo::Exception (Kovo::Plain<char> ("job 6 failed"));
    });
    r1x.post_all (Items::make (0, 10));
    try {
      r1x.join ();
      ADD_FAILURE () << c.mName << ": join returned";
    } catch (const Kovo::Exception &e) {
      EXPECT_STREQ (e.what (), c.mExpect) << c.mName;
    }
    // The first batch (items 0 to 4) is finished even after a failure in it.
    r1x.stop ();
    for (__int64 i = 0; i < 5; i++)
      EXPECT_EQ (r2x[std::size_t (i)].load (), 1) << c.mName << " item " << i;
  }
}

// The pool keeps a copy of a job's failure and rethrows it from join: the
// file that the failure names comes along, on another thread than the job's.
TEST (WorkThreadTest, JoinRethrowsTheFileAFailureNames) {
  Pool r1x;
  r1x.start (3, [&] (const __int64 &item) {
    if (item != 4)
      return;
    errno = ENOENT;
    dynamic_assert_file ("caches/split_data.json", item != 4);
  });
  r1x.post_all (Items::make (0, 10));
  try {
    r1x.join ();
    ADD_FAILURE () << "join returned";
  } catch (const Kovo::Exception &e) {
    EXPECT_STREQ (condition_of (e), "item != 4");
    ASSERT_NE (e.path (), nullptr);
    EXPECT_STREQ (e.path (), "caches/split_data.json");
    EXPECT_STREQ (e.reason (), "No such file or directory");
  }
  r1x.stop ();
}

TEST (WorkThreadTest, TwoPostsAreHandedOutInPostingOrder) {
  Pool r1x;
  Gate r2x;
  Trace r3x;
  r1x.start (1, [&] (const __int64 &item) {
    r3x.add (item, 0);
    if (item == 0)
      r2x.pass ();
  });
  r1x.post_all (Items::make (0, 5));
  r2x.wait_for (1);
  // Items 0 to 2 are the worker's batch; 3 and 4 wait, and the queue grows to 7.
  r1x.post_all (Items::make (5, 10));
  EXPECT_EQ (queued (r1x), 7);
  r2x.mOpen = true;
  r1x.join ();
  r1x.stop ();
  EXPECT_EQ (r3x.mItems, iota (0, 10));
}

TEST (WorkThreadTest, MisuseFailsWithItsConditionText) {
  Pool r1x;
  EXPECT_FAILS ("count > 0", r1x.start (0, [] (const __int64 &) {}));
  EXPECT_FAILS ("count > 0", r1x.start (-1, [] (const __int64 &) {}));
  EXPECT_FAILS ("proc.exist ()", r1x.start (1, Job ()));
  EXPECT_FAILS ("exist ()", r1x.post_all (Items::make (0, 1)));
  EXPECT_FAILS ("exist ()", r1x.join ());
  std::atomic<int> r2x {0};
  r1x.start (2, [&] (const __int64 &) { r2x++; });
  EXPECT_FAILS ("!r1x.mThreadFlag.exist ()", r1x.start (1, [] (const __int64 &) {}));
  // Still running with the first job.
  r1x.post_all (Items::make (0, 4));
  r1x.join ();
  EXPECT_EQ (r2x.load (), 4);
  r1x.stop ();
  EXPECT_FAILS ("exist ()", r1x.join ());
  EXPECT_FAILS ("exist ()", r1x.post_all (Items::make (0, 1)));
}

TEST (WorkThreadTest, QueueAndFlagStatesFailWithTheirConditionText) {
  Pool r1x;
  Pool::THIS_PACK &r2x = pack_of (r1x);
  r2x.mItemQueue = Kovo::AutoRef<Kovo::List<__int64, Kovo::ARGC<-1>>>::make (LENGTH (0));
  EXPECT_FAILS ("r1x.mItemQueue->size () > 0", r1x.post_all (Items::make (0, 1)));
  r2x.mItemQueue = Kovo::AutoRef<Kovo::List<__int64, Kovo::ARGC<-1>>>::make (LENGTH (1));
  EXPECT_FAILS ("exist ()", r1x.post_all (Items::make (0, 1)));
  // A stopping pool: the flag holds 0.
  r2x.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar>::make (LENGTH (0));
  EXPECT_FAILS ("r1x.mThreadFlag->fetch ()", r1x.post_all (Items::make (0, 1)));
  EXPECT_FAILS ("r1x.mThreadFlag->fetch ()", r1x.join ());
  EXPECT_EQ (queued (r1x), 0);
}

TEST (WorkThreadTest, WorkersLeaveAStoppingPool) {
  Pool::THIS_PACK r1x;
  Pool::static_create (r1x);
  r1x.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar>::make (LENGTH (0));
  r1x.mItemQueue = Kovo::AutoRef<Kovo::List<__int64, Kovo::ARGC<-1>>>::make (LENGTH (1));
  EXPECT_FAILS ("this_.mThreadFlag->fetch ()", Pool::static_execute (r1x, 0));
  EXPECT_EQ (r1x.mThreadCounter.fetch (), 0);
  Kovo::List<__int64> r2x;
  EXPECT_FAILS ("this_.mThreadFlag->fetch ()", Pool::static_poll (r1x, 0, r2x));
  EXPECT_TRUE (r2x.empty ());
  Pool::static_destroy (r1x);
  EXPECT_FALSE (r1x.mThreadFlag.exist ());
}

TEST (WorkThreadTest, DestroyFailsWhenTheFlagGoesWhileWaiting) {
  Pool::THIS_PACK r1x;
  Pool::static_create (r1x);
  r1x.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar>::make (LENGTH (1));
  // A worker that never leaves, and another party that takes the flag away.
  r1x.mThreadCounter.increase ();
  std::thread r2x ([&] () {
    while (true) {
      Kovo::ScopedGuard<Kovo::Mutex> r3x (r1x.mThreadMutex);
      if (r1x.mThreadFlag->fetch () == 0) {
        r1x.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar> ();
        return;
      }
    }
  });
  EXPECT_FAILS ("this_.mThreadFlag.exist ()", Pool::static_destroy (r1x));
  r2x.join ();
  r1x.mThreadCounter.decrease ();
}

TEST (WorkThreadTest, StopTwiceAndStartAgain) {
  Pool r1x;
  r1x.stop ();
  std::atomic<__int64> r2x {0};
  r1x.start (2, [&] (const __int64 &item) { r2x += item; });
  r1x.post_all (Items::make (0, 10));
  r1x.join ();
  r1x.stop ();
  r1x.stop ();
  EXPECT_EQ (r2x.load (), 45);
  r1x.start (3, [&] (const __int64 &item) { r2x += 100 * item; });
  EXPECT_EQ (pack_of (r1x).mThreadPool.size (), 3);
  r1x.post_all (Items::make (0, 10));
  r1x.join ();
  r1x.stop ();
  EXPECT_EQ (r2x.load (), 4545);
  EXPECT_EQ (pack_of (r1x).mThreadPool.size (), 0);
}

TEST (WorkThreadTest, DestroyingARunningPoolJoinsItsWorkers) {
  Gate r1x;
  std::atomic<bool> r2x {false};
  const auto r3x = std::make_shared<int> (0);
  {
    Pool r4x;
    r4x.start (2, [&, r3x] (const __int64 &) {
      r1x.pass ();
      // Long enough that a pool that did not wait would be gone first.
      std::this_thread::sleep_for (std::chrono::milliseconds (20));
      r2x = true;
    });
    r4x.post_all (Items::make (0, 1));
    r1x.wait_for (1);
    r1x.mOpen = true;
  }
  EXPECT_TRUE (r2x.load ());
  // The job and its captures went with the stopped pool.
  EXPECT_EQ (r3x.use_count (), 1);
}

TEST (WorkThreadTest, SurplusWorkersStayIdle) {
  Pool r1x;
  std::atomic<int> r2x {0};
  r1x.start (8, [&] (const __int64 &) { r2x++; });
  r1x.post_all (Items::make (0, 3));
  r1x.join ();
  EXPECT_EQ (r2x.load (), 3);
  r1x.stop ();
}

TEST (WorkThreadTest, ManyShortJobsOnEightWorkers) {
  constexpr __int64 kCount = 200000;
  Pool r1x;
  std::vector<__int64> r2x (kCount, 0);
  std::atomic<__int64> r3x {0};
  r1x.start (8, [&] (const __int64 &item) {
    r2x[std::size_t (item)] += item + 1;
    r3x += item;
  });
  r1x.post_all (Items::make (0, kCount));
  r1x.join ();
  r1x.stop ();
  EXPECT_EQ (r3x.load (), kCount * (kCount - 1) / 2);
  for (__int64 i = 0; i < kCount; i++)
    ASSERT_EQ (r2x[std::size_t (i)], i + 1) << i;
}

TEST (WorkThreadTest, HeapFailureInStartLeavesAStoppedPool) {
  bool r1x = false;
  for (LENGTH n = 1; !r1x && n < 1000; n++) {
    kovo_test::HeapBalance r2x;
    Pool r3x;
    std::atomic<int> r4x {0};
    try {
      kovo_test::HeapFault r5x (n);
      r3x.start (4, [&] (const __int64 &) { r4x++; });
      r1x = true;
    } catch (const Kovo::Exception &) {
      EXPECT_FAILS ("exist ()", r3x.join ());
      EXPECT_FALSE (pack_of (r3x).mThreadFlag.exist ()) << n;
      EXPECT_EQ (pack_of (r3x).mThreadPool.size (), 0) << n;
      r3x.start (2, [&] (const __int64 &) { r4x++; });
    }
    r3x.post_all (Items::make (0, 5));
    r3x.join ();
    r3x.stop ();
    EXPECT_EQ (r4x.load (), 5) << n;
  }
  EXPECT_TRUE (r1x);
}

// A failure of the pool's own steps in a worker (here the lock of its next
// poll) is thrown by join like a job's, and join does not wait for that worker.
TEST (WorkThreadTest, WorkerMachineryFailureIsThrownByJoin) {
  kovo_test::HeapBalance r1x;
  Pool r2x;
  r2x.start (1, [] (const __int64 &) { Kovo::Private::gHeapFaultCountdown = 1; });
  r2x.post_all (Items::make (0, 1));
  try {
    r2x.join ();
    ADD_FAILURE () << "join returned";
  } catch (const Kovo::Exception &e) {
    EXPECT_STREQ (condition_of (e), "r1x != nullptr");
  }
  r2x.join ();
  r2x.stop ();
}

}  // namespace
