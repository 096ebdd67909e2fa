#pragma once
// Mutex and RecursiveMutex: the runtime's mutual exclusion. A Mutex checks its
// owner: locking it again from the thread that holds it, or unlocking it from
// another thread, raises the platform's system error instead of hanging. A
// RecursiveMutex may be taken again by its holder, once per release.

#include <cerrno>
#include <pthread.h>
#include <system_error>

#include "kovo/core/tags.h"
#include "kovo/runtime/runtime_handle.h"

namespace Kovo {

namespace Private {

// The platform mutex of one kind, built in place; it never moves.
template <int KIND>
class PlatformMutex {
 public:
  PlatformMutex () {
    pthread_mutexattr_t r1x;
    raise_on (pthread_mutexattr_init (&r1x));
    int r2x = pthread_mutexattr_settype (&r1x, KIND);
    if (r2x == 0)
      r2x = pthread_mutex_init (&mMutex, &r1x);
    pthread_mutexattr_destroy (&r1x);
    raise_on (r2x);
  }

  PlatformMutex (const PlatformMutex &) = delete;
  PlatformMutex &operator= (const PlatformMutex &) = delete;

  ~PlatformMutex () noexcept { pthread_mutex_destroy (&mMutex); }

  void lock () { raise_on (pthread_mutex_lock (&mMutex)); }

  bool try_lock () {
    const int r1x = pthread_mutex_trylock (&mMutex);
    if (r1x == EBUSY)
      return false;
    raise_on (r1x);
    return true;
  }

  void unlock () { raise_on (pthread_mutex_unlock (&mMutex)); }

  pthread_mutex_t &native () { return mMutex; }

  static void raise_on (const int &code) {
    if (code != 0)
      throw std::system_error (code, std::generic_category ());
  }

 private:
  pthread_mutex_t mMutex;
};

// The handle and its implementation, the same for both kinds of mutex.
template <int KIND>
class BasicMutex {
 public:
  class Abstract : public Interface {
   public:
    virtual Reference reference () const = 0;
    virtual Reference reference () = 0;
    virtual void lock () = 0;
    virtual bool try_lock () = 0;
    virtual void unlock () = 0;
  };

  struct Private {
    class Implement final : public Abstract {
     public:
      static Implement &from (BasicMutex &that) { return runtime_from<Implement> (that); }
      static const Implement &from (const BasicMutex &that) { return runtime_from<Implement> (that); }

      Reference reference () const override { return runtime_reference (*this, true); }
      Reference reference () override { return runtime_reference (*this, false); }

      void lock () override { mMutex.lock (); }
      bool try_lock () override { return mMutex.try_lock (); }
      void unlock () override { mMutex.unlock (); }

      PlatformMutex<KIND> mMutex;
    };
  };

  BasicMutex () : mThis (runtime_make<typename Private::Implement, Abstract> ()) {}

  void lock () { mThis.to ().lock (); }
  bool try_lock () { return mThis.to ().try_lock (); }
  void unlock () { mThis.to ().unlock (); }

  StrongRef<Abstract> mThis;
};

}  // namespace Private

class Mutex : public Private::BasicMutex<PTHREAD_MUTEX_ERRORCHECK> {};

class RecursiveMutex : public Private::BasicMutex<PTHREAD_MUTEX_RECURSIVE> {};

}  // namespace Kovo
