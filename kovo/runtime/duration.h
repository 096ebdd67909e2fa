#pragma once
// Duration: a signed span of time in 100-nanosecond ticks.

#include "kovo/core/tags.h"

namespace Kovo {

class Duration {
 public:
  explicit Duration (const LENGTH &ticks) : mTicks (ticks) {}

  LENGTH hours () const { return mTicks / 36000000000; }
  LENGTH minutes () const { return mTicks / 600000000; }
  LENGTH seconds () const { return mTicks / 10000000; }
  LENGTH milliseconds () const { return mTicks / 10000; }
  LENGTH microseconds () const { return mTicks / 10; }
  LENGTH nanoseconds () const { return mTicks * 100; }

  Duration add (const Duration &that) const { return Duration (mTicks + that.mTicks); }
  Duration sub (const Duration &that) const { return Duration (mTicks - that.mTicks); }

 private:
  LENGTH mTicks;
};

}  // namespace Kovo
