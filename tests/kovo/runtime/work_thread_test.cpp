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

// Gives the tests the pool's inner state; the reference is good only while the pool lives.
Pool::THIS_PACK &pack_of (const Pool &pool) { return pool.mThis.to ().mPack.to (); }

// The number of items waiting in the queue, read under the pool's mutex.
LENGTH queued (const Pool &pool) {
  // The queue must exist, so the pool has to be started. This can be called while jobs are blocked
  // at a gate, because a worker does not hold the mutex during a job.
  Pool::THIS_PACK &pack = pack_of (pool);
  Kovo::ScopedGuard<Kovo::Mutex> guard (pack.mThreadMutex);
  return pack.mItemQueue->length ();
}

// What the jobs saw: each item with the queue length at the time, in call order.
struct Trace {
  std::mutex mMutex;
  std::vector<__int64> mItems;
  std::vector<LENGTH> mQueued;

  // Both vectors grow under one lock, so equal indices belong to the same call.
  void add (const __int64 &item, const LENGTH &queue) {
    std::lock_guard<std::mutex> guard (mMutex);
    mItems.push_back (item);
    mQueued.push_back (queue);
  }
};

// Jobs wait at the gate until it opens.
struct Gate {
  std::atomic<bool> mOpen {false};
  // Counts arrivals and does not go down when jobs pass, so wait_for means "this many have come",
  // not "this many are blocked now".
  std::atomic<int> mWaiting {0};

  // The arrival is counted before the wait, so whatever a job did before calling this is visible
  // to a test that wait_for has released.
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

// The range is half open, and empty when lb is not below rb.
std::vector<__int64> iota (const __int64 &lb, const __int64 &rb) {
  std::vector<__int64> ret;
  for (__int64 i = lb; i < rb; i++)
    ret.push_back (i);
  return ret;
}

const char *condition_of (const Kovo::Exception &e) {
  // The static string keeps the returned pointer valid until the next call on the same thread.
  static thread_local std::string sText;
  sText = kovo_test::condition_of (e.what ());
  return sText.c_str ();
}

TEST (WorkThreadTest, OneWorkerTakesBatchesOfFiveThreeOneOne) {
  Pool pool;
  Trace trace;
  // The length is read while the job runs, after its batch has left the queue, so it stays the
  // same throughout a batch and drops at the next one.
  pool.start (1, [&] (const __int64 &item) { trace.add (item, queued (pool)); });
  pool.post_all (Items::make (0, 10));
  pool.join ();
  pool.stop ();
  EXPECT_EQ (trace.mItems, iota (0, 10));
  // 10 queued: 5 taken, then 3 of 5, then 1 of 2, then the last one.
  EXPECT_EQ (trace.mQueued, (std::vector<LENGTH> {5, 5, 5, 5, 5, 2, 2, 2, 1, 0}));
}

TEST (WorkThreadTest, FourIdleWorkersEachTakeThirteenOfAHundred) {
  Pool pool;
  Gate gate;
  Trace trace;
  std::vector<std::atomic<int>> calls (100);
  // Each worker records its item and then blocks, so the trace shows just the first item of each
  // batch until the gate opens.
  pool.start (4, [&] (const __int64 &item) {
    trace.add (item, 0);
    gate.pass ();
    calls[std::size_t (item)]++;
  });
  pool.post_all (Items::make (0, 100));
  // Each blocked worker holds the rest of its batch: 13 of 100, of 87, of 74, of 61.
  gate.wait_for (4);
  // A set is compared because the workers may arrive in any order. The trace can be read without
  // its mutex, since all four workers are held at the gate. The batches stay at 13 although the
  // queue shrinks, so the share does not follow the queue length alone.
  EXPECT_EQ (std::set<__int64> (trace.mItems.begin (), trace.mItems.end ()), (std::set<__int64> {0, 13, 26, 39}));
  // 100 - 4 * 13 = 48 items are in no batch yet.
  EXPECT_EQ (queued (pool), 48);
  // The gate must open before the join, which would otherwise wait forever for the blocked jobs.
  gate.mOpen = true;
  pool.join ();
  pool.stop ();
  for (const auto &i : calls)
    EXPECT_EQ (i.load (), 1);
}

TEST (WorkThreadTest, BatchesAreCappedByTheBatchCapacity) {
  Pool pool;
  // The -1 would remain if the item meant to set it never ran.
  LENGTH queued_at_first = -1;
  LENGTH queued_at_second = -1;
  pool.start (1, [&] (const __int64 &item) {
    if (item == 0)
      queued_at_first = queued (pool);
    // Items count from 0, so this is the first item of the second batch.
    if (item == Pool::BATCH_CAPACITY)
      queued_at_second = queued (pool);
  });
  pool.post_all (Items::make (0, 300000));
  pool.join ();
  pool.stop ();
  EXPECT_EQ (Pool::BATCH_CAPACITY, 131072);
  // Half of 300000 is 150000, above the cap, so 131072 are taken. Half of the remaining 168928 is
  // 84464, below the cap, and is taken whole.
  EXPECT_EQ (queued_at_first, 300000 - 131072);
  EXPECT_EQ (queued_at_second, 168928 - 84464);
}

TEST (WorkThreadTest, JoinReturnsAtOnceWithNothingPosted) {
  Pool pool;
  std::atomic<int> calls {0};
  pool.start (3, [&] (const __int64 &) { calls++; });
  pool.join ();
  // Posting an empty array leaves nothing to wait for, so the join after it returns too.
  pool.post_all (Items ());
  pool.join ();
  pool.stop ();
  EXPECT_EQ (calls.load (), 0);
}

TEST (WorkThreadTest, JoinRethrowsTheFirstFailureOfAJob) {
  struct Case {
    const char *mName;
    std::vector<__int64> mFailing;
    const char *mExpect;
  };
  const Case CASES[] = {
      {"framework failure", {1}, "job 1 failed"},
      {"foreign exception", {2}, "unknown C++ exception"},
      {"two failures", {3, 6}, "job 3 failed"},
  };
  for (const auto &c : CASES) {
    Pool pool;
    std::vector<std::atomic<int>> calls (10);
    const auto failing = c.mFailing;
    // One worker makes the order certain: item 3 is in the first batch and item 6 in the second,
    // so job 3 fails first. An exception foreign to the framework reaches join as a fixed text,
    // without its own "foreign".
    pool.start (1, [&] (const __int64 &item) {
      calls[std::size_t (item)]++;
      if (std::find (failing.begin (), failing.end (), item) == failing.end ())
        return;
      if (item == 2)
        throw std::runtime_error ("foreign");
      if (item == 1)
        throw Kovo::Exception (Kovo::Plain<char> ("job 1 failed"));
      if (item == 3)
        throw Kovo::Exception (Kovo::Plain<char> ("job 3 failed"));
      throw Kovo::Exception (Kovo::Plain<char> ("job 6 failed"));
    });
    pool.post_all (Items::make (0, 10));
    try {
      pool.join ();
      ADD_FAILURE () << c.mName << ": join returned";
    } catch (const Kovo::Exception &e) {
      EXPECT_STREQ (e.what (), c.mExpect) << c.mName;
    }
    // The first batch (items 0 to 4) is finished even after a failure in it.
    pool.stop ();
    for (__int64 i = 0; i < 5; i++)
      EXPECT_EQ (calls[std::size_t (i)].load (), 1) << c.mName << " item " << i;
  }
}

// The pool keeps a copy of a job's failure and rethrows it from join: the
// file that the failure names comes along, on another thread than the job's.
TEST (WorkThreadTest, JoinRethrowsTheFileAFailureNames) {
  Pool pool;
  pool.start (3, [&] (const __int64 &item) {
    if (item != 4)
      return;
    // The failure's reason comes from errno, so it is set directly before the check that fails for
    // item 4.
    errno = ENOENT;
    dynamic_assert_file ("caches/split_data.json", item != 4);
  });
  pool.post_all (Items::make (0, 10));
  try {
    pool.join ();
    ADD_FAILURE () << "join returned";
  } catch (const Kovo::Exception &e) {
    EXPECT_STREQ (condition_of (e), "item != 4");
    ASSERT_NE (e.path (), nullptr);
    EXPECT_STREQ (e.path (), "caches/split_data.json");
    EXPECT_STREQ (e.reason (), "No such file or directory");
  }
  pool.stop ();
}

TEST (WorkThreadTest, TwoPostsAreHandedOutInPostingOrder) {
  Pool pool;
  Gate gate;
  Trace trace;
  pool.start (1, [&] (const __int64 &item) {
    trace.add (item, 0);
    if (item == 0)
      gate.pass ();
  });
  pool.post_all (Items::make (0, 5));
  // The second post has to wait until the first batch is taken; otherwise the queue could still
  // hold all ten items when it is counted.
  gate.wait_for (1);
  // Items 0 to 2 are the worker's batch; 3 and 4 wait, and the queue grows to 7.
  pool.post_all (Items::make (5, 10));
  EXPECT_EQ (queued (pool), 7);
  gate.mOpen = true;
  pool.join ();
  pool.stop ();
  EXPECT_EQ (trace.mItems, iota (0, 10));
}

TEST (WorkThreadTest, MisuseFailsWithItsConditionText) {
  Pool pool;
  // A refused start leaves the pool stopped, so the same pool serves for all the checks up to the
  // real start.
  EXPECT_FAILS ("count > 0", pool.start (0, [] (const __int64 &) {}));
  EXPECT_FAILS ("count > 0", pool.start (-1, [] (const __int64 &) {}));
  EXPECT_FAILS ("proc.exist ()", pool.start (1, Job ()));
  EXPECT_FAILS ("exist ()", pool.post_all (Items::make (0, 1)));
  EXPECT_FAILS ("exist ()", pool.join ());
  std::atomic<int> calls {0};
  pool.start (2, [&] (const __int64 &) { calls++; });
  // A second start is refused while the flag exists, and the refusal must not disturb the running
  // workers.
  EXPECT_FAILS ("!r1x.mThreadFlag.exist ()", pool.start (1, [] (const __int64 &) {}));
  // Still running with the first job.
  pool.post_all (Items::make (0, 4));
  pool.join ();
  EXPECT_EQ (calls.load (), 4);
  pool.stop ();
  // After stop the pool fails just as it did before its first start.
  EXPECT_FAILS ("exist ()", pool.join ());
  EXPECT_FAILS ("exist ()", pool.post_all (Items::make (0, 1)));
}

TEST (WorkThreadTest, QueueAndFlagStatesFailWithTheirConditionText) {
  Pool pool;
  Pool::THIS_PACK &pack = pack_of (pool);
  // The state is set by hand to reach each check of post_all in turn. Here the flag is missing as
  // well, yet the queue's condition is the one reported, so the queue is checked first.
  pack.mItemQueue = Kovo::AutoRef<Kovo::List<__int64, Kovo::ARGC<-1>>>::make (LENGTH (0));
  EXPECT_FAILS ("r1x.mItemQueue->size () > 0", pool.post_all (Items::make (0, 1)));
  // A queue with room passes the first check, and the missing flag now fails.
  pack.mItemQueue = Kovo::AutoRef<Kovo::List<__int64, Kovo::ARGC<-1>>>::make (LENGTH (1));
  EXPECT_FAILS ("exist ()", pool.post_all (Items::make (0, 1)));
  // A stopping pool: the flag holds 0.
  pack.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar>::make (LENGTH (0));
  EXPECT_FAILS ("r1x.mThreadFlag->fetch ()", pool.post_all (Items::make (0, 1)));
  EXPECT_FAILS ("r1x.mThreadFlag->fetch ()", pool.join ());
  // None of the refused posts left its item behind.
  EXPECT_EQ (queued (pool), 0);
}

TEST (WorkThreadTest, WorkersLeaveAStoppingPool) {
  // A bare pack without a pool has to be created and destroyed by hand. It lets the worker's steps
  // run on the test's own thread, where their failures can be caught.
  Pool::THIS_PACK pack;
  Pool::static_create (pack);
  pack.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar>::make (LENGTH (0));
  pack.mItemQueue = Kovo::AutoRef<Kovo::List<__int64, Kovo::ARGC<-1>>>::make (LENGTH (1));
  EXPECT_FAILS ("this_.mThreadFlag->fetch ()", Pool::static_execute (pack, 0));
  // The worker count is back at 0 although static_execute left by an exception; destroying the
  // pack waits on that count.
  EXPECT_EQ (pack.mThreadCounter.fetch (), 0);
  Kovo::List<__int64> batch;
  EXPECT_FAILS ("this_.mThreadFlag->fetch ()", Pool::static_poll (pack, 0, batch));
  EXPECT_TRUE (batch.empty ());
  Pool::static_destroy (pack);
  EXPECT_FALSE (pack.mThreadFlag.exist ());
}

TEST (WorkThreadTest, DestroyFailsWhenTheFlagGoesWhileWaiting) {
  Pool::THIS_PACK pack;
  Pool::static_create (pack);
  pack.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar>::make (LENGTH (1));
  // A worker that never leaves, and another party that takes the flag away.
  pack.mThreadCounter.increase ();
  // Looks under the mutex until static_destroy has set the flag to 0, then removes the flag. The
  // waiting static_destroy finds it gone and fails instead of waiting on.
  std::thread taker ([&] () {
    while (true) {
      Kovo::ScopedGuard<Kovo::Mutex> guard (pack.mThreadMutex);
      if (pack.mThreadFlag->fetch () == 0) {
        pack.mThreadFlag = Kovo::AutoRef<Kovo::AtomicVar> ();
        return;
      }
    }
  });
  EXPECT_FAILS ("this_.mThreadFlag.exist ()", Pool::static_destroy (pack));
  taker.join ();
  // Takes back the worker that was only counted.
  pack.mThreadCounter.decrease ();
}

TEST (WorkThreadTest, StopTwiceAndStartAgain) {
  Pool pool;
  // Stopping a pool that was not started does nothing, and neither does the second stop further
  // down.
  pool.stop ();
  std::atomic<__int64> sum {0};
  pool.start (2, [&] (const __int64 &item) { sum += item; });
  pool.post_all (Items::make (0, 10));
  pool.join ();
  pool.stop ();
  pool.stop ();
  EXPECT_EQ (sum.load (), 45);
  // The items 0 to 9 add up to 45. The second job adds 100 times that, 4500, so 4545 shows that
  // the restarted pool ran only the new job.
  pool.start (3, [&] (const __int64 &item) { sum += 100 * item; });
  EXPECT_EQ (pack_of (pool).mThreadPool.size (), 3);
  pool.post_all (Items::make (0, 10));
  pool.join ();
  pool.stop ();
  EXPECT_EQ (sum.load (), 4545);
  EXPECT_EQ (pack_of (pool).mThreadPool.size (), 0);
}

TEST (WorkThreadTest, DestroyingARunningPoolJoinsItsWorkers) {
  Gate gate;
  std::atomic<bool> finished {false};
  // Its use count tells whether a copy of the job still exists.
  const auto capture = std::make_shared<int> (0);
  {
    Pool pool;
    pool.start (2, [&, capture] (const __int64 &) {
      gate.pass ();
      // Long enough that a pool that did not wait would be gone first.
      std::this_thread::sleep_for (std::chrono::milliseconds (20));
      finished = true;
    });
    pool.post_all (Items::make (0, 1));
    // The job must be running before the pool goes, so that the destructor meets a busy worker and
    // not just a waiting item.
    gate.wait_for (1);
    gate.mOpen = true;
  }
  EXPECT_TRUE (finished.load ());
  // The job and its captures went with the stopped pool.
  EXPECT_EQ (capture.use_count (), 1);
}

TEST (WorkThreadTest, SurplusWorkersStayIdle) {
  Pool pool;
  std::atomic<int> calls {0};
  // Five of the eight workers or more get no item, and the join must not wait for them to do one.
  pool.start (8, [&] (const __int64 &) { calls++; });
  pool.post_all (Items::make (0, 3));
  pool.join ();
  EXPECT_EQ (calls.load (), 3);
  pool.stop ();
}

TEST (WorkThreadTest, ManyShortJobsOnEightWorkers) {
  constexpr __int64 ITEM_COUNT = 200000;
  Pool pool;
  // Plain integers are enough, as each item goes to one worker and so each element has one writer.
  // Adding item + 1 shows faults even for item 0: a skipped item leaves 0, a repeated one twice
  // the value.
  std::vector<__int64> seen (ITEM_COUNT, 0);
  std::atomic<__int64> sum {0};
  pool.start (8, [&] (const __int64 &item) {
    seen[std::size_t (item)] += item + 1;
    sum += item;
  });
  pool.post_all (Items::make (0, ITEM_COUNT));
  pool.join ();
  pool.stop ();
  EXPECT_EQ (sum.load (), ITEM_COUNT * (ITEM_COUNT - 1) / 2);
  for (__int64 i = 0; i < ITEM_COUNT; i++)
    ASSERT_EQ (seen[std::size_t (i)], i + 1) << i;
}

TEST (WorkThreadTest, HeapFailureInStartLeavesAStoppedPool) {
  bool started = false;
  for (LENGTH n = 1; !started && n < 1000; n++) {
    kovo_test::HeapBalance balance;
    Pool pool;
    std::atomic<int> calls {0};
    try {
      // The fault ends with the try block, so the start in the handler below runs without it.
      kovo_test::HeapFault fault (n);
      pool.start (4, [&] (const __int64 &) { calls++; });
      started = true;
    } catch (const Kovo::Exception &) {
      // A failed start must leave neither flag nor workers, as after a stop.
      EXPECT_FAILS ("exist ()", pool.join ());
      EXPECT_FALSE (pack_of (pool).mThreadFlag.exist ()) << n;
      EXPECT_EQ (pack_of (pool).mThreadPool.size (), 0) << n;
      // The same pool is started again with two workers, so the five items below run in either
      // case and the count is 5 in each round.
      pool.start (2, [&] (const __int64 &) { calls++; });
    }
    pool.post_all (Items::make (0, 5));
    pool.join ();
    pool.stop ();
    EXPECT_EQ (calls.load (), 5) << n;
  }
  EXPECT_TRUE (started);
}

// A failure of the pool's own steps in a worker (here the lock of its next
// poll) is thrown by join like a job's, and join does not wait for that worker.
TEST (WorkThreadTest, WorkerMachineryFailureIsThrownByJoin) {
  kovo_test::HeapBalance balance;
  Pool pool;
  // The job itself arms the fault, so it strikes in the worker's own code after the job has
  // returned.
  pool.start (1, [] (const __int64 &) { Kovo::Private::gHeapFaultCountdown = 1; });
  pool.post_all (Items::make (0, 1));
  try {
    pool.join ();
    ADD_FAILURE () << "join returned";
  } catch (const Kovo::Exception &e) {
    EXPECT_STREQ (condition_of (e), "r1x != nullptr");
  }
  // The failure was handed over by the first join; this one returns normally although the only
  // worker has left.
  pool.join ();
  pool.stop ();
}

}  // namespace
