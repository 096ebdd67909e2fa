#pragma once
// TimePoint: one reading of the system clock, in 100-nanosecond ticks since 1970-01-01 UTC.

#include <chrono>

#include "kovo/runtime/duration.h"

namespace Kovo {

class TimePoint {
 public:
  explicit TimePoint (const LENGTH &ticks) : mTicks (ticks) {}

  static TimePoint now () {
    const auto r1x = std::chrono::system_clock::now ().time_since_epoch ();
    return TimePoint (LENGTH (std::chrono::duration_cast<std::chrono::nanoseconds> (r1x).count () / 100));
  }

  TimePoint add (const Duration &that) const { return TimePoint (mTicks + that.nanoseconds () / 100); }
  Duration sub (const TimePoint &that) const { return Duration (mTicks - that.mTicks); }

 private:
  LENGTH mTicks;
};

}  // namespace Kovo
