#pragma once
// RuntimeProc: facts about the running process.

#include <cstdio>
#include <unistd.h>

#include "kovo/core/tags.h"

namespace Kovo {

class RuntimeProc {
 public:
  // The resident set of this process in bytes; 0 when it cannot be read.
  static std::uint64_t working_set_size () {
    std::FILE *const r1x = std::fopen ("/proc/self/statm", "r");
    if (r1x == nullptr)
      return 0;
    unsigned long long total = 0;
    unsigned long long resident = 0;
    const int r2x = std::fscanf (r1x, "%llu %llu", &total, &resident);
    std::fclose (r1x);
    if (r2x != 2)
      return 0;
    const long r3x = ::sysconf (_SC_PAGESIZE);
    return r3x > 0 ? std::uint64_t (resident) * std::uint64_t (r3x) : 0;
  }
};

}  // namespace Kovo
