#pragma once
// ConditionLock and UniqueLock: the runtime's condition waits. A UniqueLock
// holds a Mutex for its whole life and waits on a ConditionLock through it;
// every wake is a broadcast. Deadlines are absolute readings of the system
// clock (CLOCK_REALTIME, the clock of TimePoint), in 100-nanosecond ticks.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <exception>
#include <pthread.h>
#include <system_error>
#include <utility>

#include "kovo/basic/phan_ref.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/duration.h"
#include "kovo/runtime/mutex.h"
#include "kovo/runtime/runtime_handle.h"
#include "kovo/runtime/time_point.h"

namespace Kovo {

namespace Private {

// now + span, held at the largest reading instead of wrapping.
inline LENGTH clock_deadline (const LENGTH &now, const LENGTH &span) {
  LENGTH ret = 0;
  if (__builtin_add_overflow (now, span, &ret))
    return LENGTH (INT64_MAX);
  return ret;
}

// The platform condition variable, built in place; it never moves.
class PlatformCondition {
 public:
  PlatformCondition () { PlatformMutex<PTHREAD_MUTEX_ERRORCHECK>::raise_on (pthread_cond_init (&mCondition, nullptr)); }

  PlatformCondition (const PlatformCondition &) = delete;
  PlatformCondition &operator= (const PlatformCondition &) = delete;

  ~PlatformCondition () noexcept { pthread_cond_destroy (&mCondition); }

  pthread_cond_t &native () { return mCondition; }

 private:
  pthread_cond_t mCondition;
};

// The platform's unique lock: the mutex it works on and whether it holds it.
class PlatformUniqueLock {
 public:
  PlatformUniqueLock () = default;

  explicit PlatformUniqueLock (pthread_mutex_t &mutex) {
    PlatformMutex<PTHREAD_MUTEX_ERRORCHECK>::raise_on (pthread_mutex_lock (&mutex));
    mMutex = &mutex;
    mOwns = true;
  }

  PlatformUniqueLock (const PlatformUniqueLock &) = delete;
  PlatformUniqueLock &operator= (const PlatformUniqueLock &) = delete;

  PlatformUniqueLock (PlatformUniqueLock &&that) noexcept
      : mMutex (std::exchange (that.mMutex, nullptr)), mOwns (std::exchange (that.mOwns, false)) {}

  // The mutex held so far is released before the other lock's is taken over.
  PlatformUniqueLock &operator= (PlatformUniqueLock &&that) noexcept {
    if (&that == this)
      return *this;
    PlatformUniqueLock r1x (std::move (that));
    release ();
    mMutex = std::exchange (r1x.mMutex, nullptr);
    mOwns = std::exchange (r1x.mOwns, false);
    return *this;
  }

  ~PlatformUniqueLock () noexcept { release (); }

  // A wait through a lock that does not hold its mutex is not permitted. The
  // error-checking mutex refuses the same from a thread that is not its holder.
  void wait (pthread_cond_t &condition, const timespec *const &deadline) {
    if (!mOwns)
      throw std::system_error (EPERM, std::generic_category ());
    const int r1x = deadline == nullptr ? pthread_cond_wait (&condition, mMutex)
                                        : pthread_cond_timedwait (&condition, mMutex, deadline);
    if (r1x != 0 && r1x != ETIMEDOUT)
      throw std::system_error (r1x, std::generic_category ());
  }

 private:
  // A release that fails cannot be reported from here: it ends the process.
  void release () noexcept {
    if (mOwns && pthread_mutex_unlock (mMutex) != 0)
      std::terminate ();
    mOwns = false;
  }

  pthread_mutex_t *mMutex = nullptr;
  bool mOwns = false;
};

}  // namespace Private

class ConditionLock {
 public:
  class Abstract : public Interface {
   public:
    virtual Reference reference () const = 0;
    virtual Reference reference () = 0;
  };

  struct Private {
    class Implement final : public Abstract {
     public:
      static Implement &from (ConditionLock &that) { return runtime_from<Implement> (that); }
      static const Implement &from (const ConditionLock &that) { return runtime_from<Implement> (that); }

      Reference reference () const override { return runtime_reference (*this, true); }
      Reference reference () override { return runtime_reference (*this, false); }

      Kovo::Private::PlatformCondition mCondition;
    };
  };

  ConditionLock () : mThis (runtime_make<Private::Implement, Abstract> ()) {}

  StrongRef<Abstract> mThis;
};

class UniqueLock {
 public:
  class Abstract : public Interface {
   public:
    virtual void wait (const TimePoint &limit) = 0;
    virtual void wait (const Duration &span) = 0;
    virtual void wait () = 0;
    virtual void notify () = 0;
    virtual void yield () = 0;
  };

  struct Private {
    class Implement;
  };

  // Takes both references over; the mutex is held when this returns.
  explicit UniqueLock (PhanRef<Mutex> &&mutex, PhanRef<ConditionLock> &&condition_lock);

  void wait (const TimePoint &limit) { mThis.to ().wait (limit); }
  void wait (const Duration &span) { mThis.to ().wait (span); }
  void wait () { mThis.to ().wait (); }
  void notify () { mThis.to ().notify (); }
  void yield () { mThis.to ().yield (); }

  StrongRef<Abstract> mThis;
};

class UniqueLock::Private::Implement final : public UniqueLock::Abstract {
 public:
  explicit Implement (PhanRef<Mutex> &&mutex, PhanRef<ConditionLock> &&condition_lock)
      : mMutex (std::move (mutex)), mConditionLock (std::move (condition_lock)) {
    Mutex &r1x = mMutex.to ();
    Kovo::Private::PlatformUniqueLock r2x (Mutex::Private::Implement::from (r1x).mMutex.native ());
    mUniqueLock = std::move (r2x);
  }

  // A limit not later than now times out at once: the deadline is the epoch.
  void wait (const TimePoint &limit) override {
    pthread_cond_t &r1x = condition ();
    // A limit so far back that the difference does not fit is past as well.
    LENGTH r2x = 0;
    if (__builtin_sub_overflow (TimePoint::Private::Implement::from (limit).mTicks, Kovo::Private::clock_ticks (), &r2x))
      r2x = 0;
    LENGTH r3x = 0;
    if (r2x > 0)
      r3x = Kovo::Private::clock_deadline (Kovo::Private::clock_ticks (), r2x);
    wait_until (r1x, r3x);
  }

  void wait (const Duration &span) override {
    pthread_cond_t &r1x = condition ();
    const LENGTH r2x = Duration::Private::Implement::from (span).mTicks;
    LENGTH r3x = 0;
    if (r2x > 0)
      r3x = Kovo::Private::clock_deadline (Kovo::Private::clock_ticks (), r2x);
    wait_until (r1x, r3x);
  }

  void wait () override { mUniqueLock.wait (condition (), nullptr); }

  void notify () override { broadcast (condition ()); }

  // The millisecond is counted from the moment after the wake.
  void yield () override {
    pthread_cond_t &r1x = condition ();
    broadcast (r1x);
    wait_until (r1x, Kovo::Private::clock_deadline (Kovo::Private::clock_ticks (), 10000));
  }

  PhanRef<Mutex> mMutex;
  PhanRef<ConditionLock> mConditionLock;
  // Last, so that it goes first: the mutex is released before the references.
  Kovo::Private::PlatformUniqueLock mUniqueLock;

 private:
  pthread_cond_t &condition () { return ConditionLock::Private::Implement::from (mConditionLock.to ()).mCondition.native (); }

  // The deadline in whole seconds since the epoch and the nanoseconds left over.
  void wait_until (pthread_cond_t &cond, const LENGTH &deadline) {
    timespec r1x {};
    r1x.tv_sec = std::time_t (deadline / 10000000);
    r1x.tv_nsec = long ((deadline % 10000000) * 100);
    mUniqueLock.wait (cond, &r1x);
  }

  // Waking may not fail: a failure here ends the process.
  static void broadcast (pthread_cond_t &cond) noexcept {
    if (pthread_cond_broadcast (&cond) != 0)
      std::terminate ();
  }
};

inline UniqueLock::UniqueLock (PhanRef<Mutex> &&mutex, PhanRef<ConditionLock> &&condition_lock)
    : mThis (runtime_make<Private::Implement, Abstract> (std::move (mutex), std::move (condition_lock))) {}

}  // namespace Kovo
