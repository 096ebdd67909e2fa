#pragma once
// WorkThread: a pool of workers that runs one job once per posted item. Items
// wait in one first-in first-out queue and are handed out in batches of about
// Q / (T + I) (Q queued, T workers, I idle), so a worker takes the mutex once
// per batch and the batches shrink as the queue drains. The first failure of
// a job is kept and thrown again by `join`. Every test of the shared state is
// made under the pool's one mutex; every wake is a broadcast.

#include <utility>

#include "kovo/array/array.h"
#include "kovo/array/list.h"
#include "kovo/array/set.h"
#include "kovo/basic/auto_ref.h"
#include "kovo/basic/function.h"
#include "kovo/basic/phan_ref.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/basic/shared_ref.h"
#include "kovo/basic/unique_ref.h"
#include "kovo/core/call_try.h"
#include "kovo/core/dynamic_assert.h"
#include "kovo/core/exception.h"
#include "kovo/core/tags.h"
#include "kovo/extend/atomic.h"
#include "kovo/extend/strong_ref.h"
#include "kovo/runtime/condition_lock.h"
#include "kovo/runtime/mutex.h"
#include "kovo/runtime/thread.h"

namespace Kovo {

template <class ITEM>
class WorkThread {
 public:
  struct THIS_PACK {
    Mutex mThreadMutex;
    ConditionLock mThreadConditionLock;
    AutoRef<AtomicVar> mThreadFlag;
    AtomicVar mThreadCounter;
    Function<void (const ITEM &)> mThreadProc;
    Set<LENGTH> mThreadIdle;
    Array<AutoRef<Thread>, ARGC<-2>> mThreadPool;
    AutoRef<List<ITEM, ARGC<-1>>> mItemQueue;
    AutoRef<Exception> mException;
  };

  // The guard goes first: the pool is stopped before its state is released.
  struct THREAD_PACK {
    SharedRef<THIS_PACK> mPack;
    UniqueRef<SharedRef<THIS_PACK>> mPackGuard;
  };

  struct Private {
    class ThreadBinder;
    class ThreadCounter;
  };

  // A worker's batch storage, taken once per run at its first poll.
  static constexpr LENGTH BATCH_CAPACITY = 0x20000;

  WorkThread () : mThis (StrongRef<THREAD_PACK>::make ()) {
    THREAD_PACK &r1x = mThis.to ();
    const SharedRef<THIS_PACK> r2x = SharedRef<THIS_PACK>::make ();
    r1x.mPackGuard = UniqueRef<SharedRef<THIS_PACK>> ([&] (SharedRef<THIS_PACK> &me) { me = r2x; },
                                                      [] (SharedRef<THIS_PACK> &me) { static_destroy (me.to ()); });
    r1x.mPack = r2x;
    static_create (r1x.mPack.to ());
  }

  // A start that fails once its run has begun (heap, a thread that cannot
  // start) stops the workers already started, so the pool is left stopped.
  void start (const LENGTH &count, Function<void (const ITEM &)> &&proc) const {
    dynamic_assert (count > 0);
    dynamic_assert (proc.exist ());
    const StrongRef<THREAD_PACK> r0x = mThis.share ();
    THIS_PACK &r1x = r0x.to ().mPack.to ();
    bool r2x = false;
    try {
      static_start (r1x, count, std::move (proc), r2x);
    } catch (...) {
      if (r2x)
        static_destroy (r1x);
      throw;
    }
  }

  void post_all (const Array<ITEM, ARGC<-2>> &items) const {
    const StrongRef<THREAD_PACK> r0x = mThis.share ();
    THIS_PACK &r1x = r0x.to ().mPack.to ();
    UniqueLock r2x (r1x.mThreadMutex, r1x.mThreadConditionLock);
    dynamic_assert (r1x.mItemQueue->size () > 0);
    dynamic_assert (r1x.mThreadFlag->fetch ());
    r2x.notify ();
    const LENGTH r3x = r1x.mItemQueue->length ();
    if (r3x + items.length () > r1x.mItemQueue->size ()) {
      auto r4x = AutoRef<List<ITEM, ARGC<-1>>>::make (r3x + items.length ());
      for (const ITEM &i : r1x.mItemQueue.to ())
        r4x.to ().add (i);
      r1x.mItemQueue = std::move (r4x);
    }
    for (const ITEM &i : items)
      r1x.mItemQueue->add (i);
  }

  // Returns when every worker is idle and the queue is empty, or throws as
  // soon as a failure is stored.
  void join () const {
    const StrongRef<THREAD_PACK> r0x = mThis.share ();
    THIS_PACK &r1x = r0x.to ().mPack.to ();
    UniqueLock r2x (r1x.mThreadMutex, r1x.mThreadConditionLock);
    while (true) {
      if (r1x.mThreadFlag->fetch () == 0)
        break;
      if (r1x.mException.exist ())
        break;
      if (r1x.mThreadIdle.length () < r1x.mThreadPool.size ()) {
        r2x.wait ();
        continue;
      }
      if (r1x.mItemQueue->empty ())
        break;
      r2x.wait ();
    }
    dynamic_assert (r1x.mThreadFlag->fetch ());
    const AutoRef<Exception> r3x = std::move (r1x.mException);
    if (r3x.exist ())
      r3x.to ().raise ();
  }

  void stop () const {
    const StrongRef<THREAD_PACK> r0x = mThis.share ();
    static_destroy (r0x.to ().mPack.to ());
  }

  static void static_create (THIS_PACK &this_) {
    ScopedGuard<Mutex> r1x (this_.mThreadMutex);
    this_.mThreadFlag = AutoRef<AtomicVar> ();
    this_.mThreadCounter.exchange (0);
    this_.mThreadPool = Array<AutoRef<Thread>, ARGC<-2>> ();
    this_.mThreadProc = Function<void (const ITEM &)> ();
    this_.mThreadIdle = Set<LENGTH> (0);
  }

  static void static_destroy (THIS_PACK &this_) {
    auto r1x = AutoRef<UniqueLock>::make (this_.mThreadMutex, this_.mThreadConditionLock);
    if (!this_.mThreadFlag.exist ())
      return;
    this_.mThreadFlag->exchange (0);
    // The workers' decrements do not wake anyone: look again every millisecond.
    while (this_.mThreadCounter.fetch () != 0) {
      dynamic_assert (this_.mThreadFlag.exist ());
      r1x.to ().yield ();
    }
    for (LENGTH i = 0; i < this_.mThreadPool.size (); i++) {
      if (!this_.mThreadPool[i].exist ())
        continue;
      r1x = AutoRef<UniqueLock> ();
      this_.mThreadPool[i].to ().join ();
      r1x = AutoRef<UniqueLock>::make (this_.mThreadMutex, this_.mThreadConditionLock);
    }
    this_.mThreadFlag = AutoRef<AtomicVar> ();
    this_.mThreadCounter.exchange (0);
    this_.mThreadPool = Array<AutoRef<Thread>, ARGC<-2>> ();
    this_.mThreadProc = Function<void (const ITEM &)> ();
    this_.mThreadIdle = Set<LENGTH> ();
  }

  // The job loop of one worker; it has no normal exit.
  static void static_execute (THIS_PACK &this_, const LENGTH &index) {
    dynamic_assert (this_.mThreadFlag->fetch ());
    typename Private::ThreadCounter r1x (this_.mThreadCounter);
    const ScopedGuard<typename Private::ThreadCounter> r2x (r1x);
    List<ITEM> r3x;
    while (true) {
      if (r3x.empty ())
        static_poll (this_, index, r3x);
      const LENGTH ix = r3x.head ();
      try {
        this_.mThreadProc.invoke (r3x[ix]);
      } catch (const Exception &e) {
        static_catch (this_, e);
      } catch (...) {
        static_catch (this_, Exception (Plain<char> ("unknown C++ exception")));
      }
      r3x.take ();
    }
  }

  // Returns with at least one item in the batch; a stopping pool's flag of 0
  // is how a worker leaves.
  static void static_poll (THIS_PACK &this_, const LENGTH &index, List<ITEM> &batch) {
    UniqueLock r1x (this_.mThreadMutex, this_.mThreadConditionLock);
    r1x.notify ();
    this_.mThreadIdle.add (index);
    while (this_.mThreadFlag->fetch () != 0 && this_.mItemQueue->empty ())
      r1x.wait ();
    dynamic_assert (this_.mThreadFlag->fetch ());
    r1x.notify ();
    if (batch.size () == 0)
      batch = List<ITEM> (BATCH_CAPACITY);
    // The divisor is the worker count plus the idle count.
    const LENGTH r2x = this_.mItemQueue->length ();
    const LENGTH r3x = this_.mThreadIdle.size () + this_.mThreadIdle.length ();
    LENGTH r4x = (r2x - 1 + r3x) / r3x;
    r4x = _MIN_ (_MIN_ (r4x, r2x), batch.size ());
    r4x = _MAX_ (r4x, LENGTH (0));
    auto &r5x = this_.mItemQueue.to ();
    for (LENGTH i = 0; i < r4x; i++) {
      batch.add (r5x[r5x.head ()]);
      r5x.take ();
    }
    const LENGTH ix = this_.mThreadIdle.find (index);
    if (ix != VAR_NONE)
      this_.mThreadIdle.erase (ix);
  }

  // Only the first failure since `start` is kept.
  static void static_catch (THIS_PACK &this_, const Exception &e) {
    UniqueLock r1x (this_.mThreadMutex, this_.mThreadConditionLock);
    update_exception (r1x, this_, e);
  }

  StrongRef<THREAD_PACK> mThis;

 private:
  // started turns true once there is a run to undo.
  static void static_start (THIS_PACK &r1x, const LENGTH &count, Function<void (const ITEM &)> &&proc, bool &started) {
    ScopedGuard<Mutex> r2x (r1x.mThreadMutex);
    dynamic_assert (!r1x.mThreadFlag.exist ());
    r1x.mThreadFlag = AutoRef<AtomicVar>::make (LENGTH (1));
    started = true;
    r1x.mThreadCounter.exchange (0);
    r1x.mThreadProc = std::move (proc);
    // Every worker counts as idle from the start, before its thread runs.
    r1x.mThreadIdle = Set<LENGTH> (count);
    for (LENGTH i = 0; i < count; i++)
      r1x.mThreadIdle.add (i);
    r1x.mItemQueue = AutoRef<List<ITEM, ARGC<-1>>>::make (count);
    r1x.mException = AutoRef<Exception> ();
    // The workers start while the mutex is held: none gets past its first
    // poll before this returns.
    r1x.mThreadPool = Array<AutoRef<Thread>, ARGC<-2>> (count);
    for (LENGTH i = 0; i < count; i++) {
      const auto r3x = StrongRef<typename Private::ThreadBinder>::make (PhanRef<THIS_PACK> (r1x), i);
      const StrongRef<Thread::Binder> r4x = r3x.upcast (TYPE_TAG<Thread::Binder>);
      r1x.mThreadPool[i] = AutoRef<Thread>::make (r4x);
    }
  }

  // A worker that its own machinery failed (not the stopping pool's flag)
  // counts as idle again and stores the failure, so `join` throws it rather
  // than waiting for a worker that is gone.
  static void static_leave (THIS_PACK &this_, const LENGTH &index, const Exception &e) {
    UniqueLock r1x (this_.mThreadMutex, this_.mThreadConditionLock);
    if (this_.mThreadFlag->fetch () == 0)
      return;
    this_.mThreadIdle.add (index);
    update_exception (r1x, this_, e);
  }

  static void update_exception (UniqueLock &lock, THIS_PACK &this_, const Exception &e) {
    if (this_.mException.exist ())
      return;
    lock.notify ();
    this_.mException = AutoRef<Exception>::make (e);
  }
};

template <class ITEM>
class WorkThread<ITEM>::Private::ThreadBinder final : public Thread::Binder {
 public:
  explicit ThreadBinder (PhanRef<THIS_PACK> &&pack, const LENGTH &index) : mPack (std::move (pack)), mIndex (index) {}

  ~ThreadBinder () noexcept override { mPack = PhanRef<THIS_PACK> (); }

  // A Kovo::Exception that leaves the job loop ends the worker normally; the
  // flag is still running only when the pool's machinery failed.
  void execute () override {
    THIS_PACK &r1x = mPack.to ();
    _CALL_TRY_ (
        [&] () {
          try {
            static_execute (r1x, mIndex);
          } catch (const Exception &e) {
            if (r1x.mThreadFlag->fetch () == 0)
              return;
            static_leave (r1x, mIndex, e);
          }
        },
        [] () {});
  }

  PhanRef<THIS_PACK> mPack;
  LENGTH mIndex;
};

// What ScopedGuard calls on the counter of workers inside their job loop.
template <class ITEM>
class WorkThread<ITEM>::Private::ThreadCounter {
 public:
  explicit ThreadCounter (AtomicVar &counter) : mCounter (counter) {}

  void lock () { mCounter.increase (); }
  void unlock () { mCounter.decrease (); }

 private:
  AtomicVar &mCounter;
};

}  // namespace Kovo
