#pragma once
// RuntimeProc: facts about the running process.

#include <cstdint>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "kovo/core/tags.h"

namespace Kovo {

class RuntimeProc {
 public:
  // The number of hardware threads; 1 where the platform cannot tell, so that
  // a worker count clamped to it never becomes 0.
  static LENGTH thread_concurrency () {
    const LENGTH r1x = LENGTH (std::thread::hardware_concurrency ());
    return r1x > 0 ? r1x : 1;
  }

  // The resident set of this process in bytes; 0 when it cannot be read. It
  // is read around every node body, so the counters file stays open.
  static std::uint64_t working_set_size () {
    static const int sFile = ::open ("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const long sPage = ::sysconf (_SC_PAGESIZE);
    if (sFile < 0 || sPage <= 0)
      return 0;
    char r1x[128];
    const ssize_t r2x = ::pread (sFile, r1x, sizeof (r1x) - 1, 0);
    if (r2x <= 0)
      return 0;
    // The second field: resident pages.
    ssize_t i = 0;
    while (i < r2x && r1x[i] != ' ')
      i++;
    std::uint64_t r3x = 0;
    for (i++; i < r2x && r1x[i] >= '0' && r1x[i] <= '9'; i++)
      r3x = r3x * 10 + std::uint64_t (r1x[i] - '0');
    return r3x * std::uint64_t (sPage);
  }
};

}  // namespace Kovo
