#pragma once
// Test support: a value that records its constructions and destructions in
// order, and can be made to fail on the n-th construction.

#include <string>
#include <vector>

#include "kovo/core/dynamic_assert.h"

namespace kovo_test {

struct ProbeLog {
  // "+id" for a construction (a copy too), "-id" for a destruction, in order.
  std::vector<std::string> mEvents;
  // Counting from 1, the construction that fails; 0 for none.
  int mFailAt = 0;
  int mConstructions = 0;
  int mLive = 0;

  void reset () { *this = ProbeLog (); }
};

inline ProbeLog &probe_log () {
  static ProbeLog sLog;
  return sLog;
}

// Eight-aligned, 16 bytes.
struct Probe {
  __int64 mId;
  __int64 mPayload = 0;

  explicit Probe (__int64 id = 0) : mId (id) { enter (); }
  Probe (const Probe &that) : mId (that.mId), mPayload (that.mPayload) { enter (); }
  Probe &operator= (const Probe &) = default;
  ~Probe () {
    note ('-', mId);
    probe_log ().mLive--;
  }

 private:
  void enter () {
    auto &log = probe_log ();
    log.mConstructions++;
    dynamic_assert (log.mConstructions != log.mFailAt);
    note ('+', mId);
    log.mLive++;
  }

  // Out of line: GCC 12 reports a false -Wrestrict on this text building when
  // it is inlined into some callers.
  __attribute__ ((noinline)) static void note (const char sign, const __int64 id) {
    probe_log ().mEvents.push_back (sign + std::to_string (id));
  }
};

}  // namespace kovo_test
