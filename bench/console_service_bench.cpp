// ConsoleService against a mutex, snprintf and write: console lines from
// eight threads under one recursive mutex, as every caller writes them, with
// standard output on /dev/null; then the same with the log appended to a file.
// The service is held in a pack of the singleton's shape: the program does not
// link the host library that the process-wide registry lives in.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

#include "kovo/array/string.h"
#include "kovo/basic/scoped_guard.h"
#include "kovo/core/tags.h"
#include "kovo/debugger/console_service.h"
#include "kovo/runtime/mutex.h"

namespace {

struct ConsolePack {
  Kovo::RecursiveMutex mMutex;
  Kovo::ConsoleService mValue;
};

ConsolePack &console_pack () {
  static ConsolePack sPack;
  return sPack;
}

// Standard output goes to /dev/null from the first thread's set-up to its
// tear-down, and the log, when asked for, to a fresh folder.
class Redirect {
 public:
  static void begin (const benchmark::State &state, const bool &log) {
    if (state.thread_index () != 0)
      return;
    std::fflush (stdout);
    sSaved = ::dup (1);
    const int null_output = ::open ("/dev/null", O_WRONLY);
    ::dup2 (null_output, 1);
    ::close (null_output);
    if (log) {
      char folder_pattern[] = "/tmp/kovo_console_bench_XXXXXX";
      sFolder = std::string (::mkdtemp (folder_pattern)) + "/";
    }
  }

  static void end (const benchmark::State &state) {
    if (state.thread_index () != 0)
      return;
    ::dup2 (sSaved, 1);
    ::close (sSaved);
    if (!sFolder.empty ()) {
      ::unlink ((sFolder + "console.log").c_str ());
      ::unlink ((sFolder + "console.old.log").c_str ());
      ::rmdir (sFolder.c_str ());
      sFolder.clear ();
    }
  }

  static inline int sSaved = -1;
  static inline std::string sFolder;
};

void kovo_lines (benchmark::State &state, const bool &log) {
  Redirect::begin (state, log);
  ConsolePack &console = console_pack ();
  if (state.thread_index () == 0) {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (console.mMutex);
    console.mValue.set_log_folder (Kovo::String<char> (Redirect::sFolder.c_str ()));
  }
  const Kovo::String<char> tile ("tile_0_3");
  __int64 i = 0;
  for (auto _ : state) {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (console.mMutex);
    console.mValue.info ("node ", tile, " done in ", i++, " ms, ", 0.25, " of the budget");
  }
  state.SetItemsProcessed (state.iterations ());
  if (state.thread_index () == 0) {
    Kovo::ScopedGuard<Kovo::RecursiveMutex> guard (console.mMutex);
    console.mValue.set_log_folder (Kovo::String<char> ());
  }
  Redirect::end (state);
}

// The same line through the C library: formatted, written to standard output
// and, with the log, stamped and appended to the log file, all under one
// recursive mutex.
void std_lines (benchmark::State &state, const bool &log) {
  static std::recursive_mutex sMutex;
  static FILE *sLog = nullptr;
  Redirect::begin (state, log);
  if (state.thread_index () == 0 && log)
    sLog = std::fopen ((Redirect::sFolder + "console.log").c_str (), "ab");
  const std::string tile ("tile_0_3");
  long long i = 0;
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> lock (sMutex);
    char line[512];
    const int length =
        std::snprintf (line, sizeof (line), "node %s done in %lld ms, %.13g of the budget\n", tile.c_str (), i++, 0.25);
    benchmark::DoNotOptimize (::write (1, line, std::size_t (length)));
    if (sLog != nullptr) {
      const std::time_t now = std::time (nullptr);
      std::tm local;
      ::localtime_r (&now, &local);
      std::fprintf (sLog, "[%02d:%02d:%02d][INFO] : %.*s\r\n", local.tm_hour, local.tm_min, local.tm_sec, length - 1,
                    line);
      std::fflush (sLog);
    }
  }
  state.SetItemsProcessed (state.iterations ());
  if (state.thread_index () == 0 && sLog != nullptr) {
    std::fclose (sLog);
    sLog = nullptr;
  }
  Redirect::end (state);
}

void BM_KovoConsoleLines (benchmark::State &state) { kovo_lines (state, false); }
void BM_StdConsoleLines (benchmark::State &state) { std_lines (state, false); }
void BM_KovoConsoleLogLines (benchmark::State &state) { kovo_lines (state, true); }
void BM_StdConsoleLogLines (benchmark::State &state) { std_lines (state, true); }

}  // namespace

BENCHMARK (BM_KovoConsoleLines)->Threads (8)->UseRealTime ();
BENCHMARK (BM_StdConsoleLines)->Threads (8)->UseRealTime ();
BENCHMARK (BM_KovoConsoleLogLines)->Threads (8)->UseRealTime ();
BENCHMARK (BM_StdConsoleLogLines)->Threads (8)->UseRealTime ();
