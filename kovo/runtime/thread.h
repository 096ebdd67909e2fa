#pragma once
// Thread: a platform thread that runs the `execute` of one binder. The owner
// must join it before its last handle goes; a thread still joinable then ends
// the process, as the platform's thread object does. The thread body catches
// nothing: a binder handles its own failures.

#include <thread>
#include <utility>

#include "kovo/basic/phan_ref.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/runtime_handle.h"

namespace Kovo {

class Thread {
 public:
  class Binder : public Interface {
   public:
    virtual void execute () = 0;
  };

  class Abstract : public Interface {
   public:
    virtual void join () = 0;
  };

  struct Private {
    class Runnable;
    class Implement;
  };

  explicit Thread (const StrongRef<Binder> &binder);

  void join () { mThis.to ().join (); }

  StrongRef<Abstract> mThis;
};

// What the new thread is given: a borrowed pointer to the binder, which the
// implementation object keeps alive until the thread has been joined.
class Thread::Private::Runnable {
 public:
  void operator() () const { mBinder.to ().execute (); }

  PhanRef<Binder> mBinder;
};

class Thread::Private::Implement final : public Thread::Abstract {
 public:
  // An empty binder is refused here, before anything starts.
  explicit Implement (const StrongRef<Binder> &binder) : mBinder (binder.share ()) { mBinder.to (); }

  // The platform's start moves the payload into the new thread's own state.
  void start () {
    Binder &r1x = mBinder.to ();
    mThread = std::thread (Runnable {PhanRef<Binder> (r1x)});
  }

  // Not joinable, joined already, or from itself: the platform's system errors.
  void join () override { mThread.join (); }

  // mThread goes first: a joinable thread ends the process before the binder
  // could be released under it.
  StrongRef<Binder> mBinder;
  std::thread mThread;
};

// The thread starts only once every block of the handle is taken: a heap
// failure after the start would destroy a joinable thread and end the process.
inline Thread::Thread (const StrongRef<Binder> &binder) {
  StrongRef<Private::Implement> r1x = StrongRef<Private::Implement>::make (binder);
  StrongRef<Abstract> r2x = r1x.upcast (TYPE_TAG<Abstract>);
  r1x.to ().start ();
  mThis = std::move (r2x);
}

}  // namespace Kovo
