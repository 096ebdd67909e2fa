#pragma once
// Every level of the console off for the lifetime of the object, for the
// benchmarks that run whole process steps: their lines would otherwise be
// part of what is measured.

#include "kovo/debugger/console_proc.h"
#include "kovo/debugger/console_service.h"

namespace kovo_bench {

class QuietConsole {
 public:
  QuietConsole () { set (true); }
  ~QuietConsole () { set (false); }
  QuietConsole (const QuietConsole &) = delete;
  QuietConsole &operator= (const QuietConsole &) = delete;

 private:
  static void set (const bool &quiet) {
    Kovo::ConsoleProc::locked ([&] (Kovo::ConsoleService &me) {
      for (Kovo::EFLAG i = Kovo::ConsoleService::OPTION_NO_PRINT; i <= Kovo::ConsoleService::OPTION_NO_VERBOSE; i++) {
        if (quiet)
          me.enable (i);
        else
          me.disable (i);
      }
    });
  }
};

}  // namespace kovo_bench
