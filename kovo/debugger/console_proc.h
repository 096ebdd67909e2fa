#pragma once
// ConsoleProc: how every caller, in any module and on any thread, writes to
// the process's one console service. Each call takes the singleton's
// recursive mutex for exactly one operation of the service, so lines from all
// threads and modules come out whole and in one order; a failure on the way
// releases the mutex.
//
//   ConsoleProc::info ("all done");
//   ConsoleProc::warn ("skipped ", count, " tiles of ", name);

#include "kovo/basic/scoped_guard.h"
#include "kovo/debugger/console_service.h"
#include "kovo/runtime/global_static.h"
#include "kovo/runtime/mutex.h"
#include "kovo/stream/text_writer.h"

namespace Kovo {

class ConsoleProc {
 public:
  ConsoleProc () = delete;

  template <class... ARGS>
  static void print (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::print, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  static void fatal (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::fatal, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  static void error (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::error, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  static void warn (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::warn, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  static void info (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::info, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  static void debug (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::debug, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  template <class... ARGS>
  static void verbose (const ARGS &...args) {
    write_line (&ConsoleService::Abstract::verbose, ConsoleService::Private::ImplBinder<ARGS...> (args...));
  }

  // Any other use of the service, under the same mutex:
  //   ConsoleProc::locked ([&] (ConsoleService &me) { me.set_log_folder (folder); });
  template <class CALL>
  static void locked (CALL &&call) {
    Singleton<ConsoleService>::THIS_PACK &r1x = Singleton<ConsoleService>::instance ();
    ScopedGuard<RecursiveMutex> r2x (r1x.mMutex);
    call (r1x.mValue);
  }

 private:
  using LEVEL = void (ConsoleService::Abstract::*) (const ConsoleService::Binder &);

  static void write_line (const LEVEL &level, const ConsoleService::Binder &msg) {
    Singleton<ConsoleService>::THIS_PACK &r1x = Singleton<ConsoleService>::instance ();
    ScopedGuard<RecursiveMutex> r2x (r1x.mMutex);
    (r1x.mValue.mThis.to ().*level) (msg);
  }
};

}  // namespace Kovo
