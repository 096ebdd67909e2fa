#pragma once
// RuntimeProc: facts about the running process and the machine it runs on.

#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "kovo/core/tags.h"
#include "kovo/runtime/cgroup_memory.h"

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
  static std::uint64_t working_set_size () { return statm_bytes (1); }

  // The address space this process has mapped, in bytes, the measure the
  // address-space limit holds it to; 0 when it cannot be read.
  static std::uint64_t address_space_size () { return statm_bytes (0); }

  // The machine's physical memory in bytes; 0 when the platform cannot tell.
  static std::uint64_t physical_memory_size () {
    const long pages = ::sysconf (_SC_PHYS_PAGES);
    const long page_size = ::sysconf (_SC_PAGESIZE);
    std::uint64_t ret = 0;
    if (pages <= 0 || page_size <= 0 || __builtin_mul_overflow (std::uint64_t (pages), std::uint64_t (page_size), &ret))
      return 0;
    return ret;
  }

  // The address-space limit of this process in bytes (its soft RLIMIT_AS);
  // the largest value when none is set.
  static std::uint64_t address_space_limit () {
    struct rlimit limit {};
    if (::getrlimit (RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
      return std::numeric_limits<std::uint64_t>::max ();
    return std::uint64_t (limit.rlim_cur);
  }

  // What this process can still take: physical memory beyond its resident
  // set, capped by the address-space limit beyond its mapped size and by the
  // headroom of its control groups (a container's, a pod's or a job's limit,
  // past which the kernel ends the process). A machine that does not tell its
  // memory is held to the limits alone.
  static std::uint64_t available_memory () {
    std::uint64_t ret = std::numeric_limits<std::uint64_t>::max ();
    const std::uint64_t physical = physical_memory_size ();
    if (physical > 0)
      ret = remainder (physical, working_set_size ());
    const std::uint64_t limit = address_space_limit ();
    if (limit != std::numeric_limits<std::uint64_t>::max ()) {
      const std::uint64_t unmapped = remainder (limit, address_space_size ());
      ret = unmapped < ret ? unmapped : ret;
    }
    const std::uint64_t headroom = CgroupMemory ().headroom ();
    return headroom < ret ? headroom : ret;
  }

 private:
  static std::uint64_t remainder (const std::uint64_t &total, const std::uint64_t &used) {
    return used < total ? total - used : 0;
  }

  // Field k of "/proc/self/statm" (0 the mapped pages, 1 the resident ones)
  // times the page size.
  static std::uint64_t statm_bytes (const LENGTH &k) {
    static const int sFile = ::open ("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    static const long sPage = ::sysconf (_SC_PAGESIZE);
    if (sFile < 0 || sPage <= 0)
      return 0;
    char text[128];
    const ssize_t length = ::pread (sFile, text, sizeof (text) - 1, 0);
    if (length <= 0)
      return 0;
    ssize_t i = 0;
    for (LENGTH j = 0; j < k; j++) {
      while (i < length && text[i] != ' ')
        i++;
      i++;
    }
    std::uint64_t pages = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++)
      pages = pages * 10 + std::uint64_t (text[i] - '0');
    return pages * std::uint64_t (sPage);
  }
};

}  // namespace Kovo
