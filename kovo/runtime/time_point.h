#pragma once
// TimePoint: one immutable reading of the system clock, in 100-nanosecond
// ticks since 1970-01-01 00:00:00 UTC.

#include <chrono>
#include <ctime>

#include "kovo/array/array.h"
#include "kovo/core/tags.h"
#include "kovo/runtime/duration.h"
#include "kovo/runtime/runtime_handle.h"

namespace Kovo {

namespace Private {

// The system clock in ticks, read without making a TimePoint, for the timed
// waits, which take nothing from the framework heap.
inline LENGTH clock_ticks () {
  const auto r1x = std::chrono::system_clock::now ().time_since_epoch ();
  return LENGTH (std::chrono::duration_cast<std::chrono::nanoseconds> (r1x).count () / 100);
}

}  // namespace Private

class TimePoint {
 public:
  // Year, month 1-12, day 1-31, weekday 1-7 (1 = Sunday), day of the year
  // 1-366, hour, minute, second, in local time.
  using CALENDAR = Array<LENGTH, ARGC<8>>;

  class Abstract : public Interface {
   public:
    virtual Reference reference () const = 0;
    virtual CALENDAR calendar () const = 0;
    virtual TimePoint add (const Duration &that) const = 0;
    virtual Duration sub (const TimePoint &that) const = 0;
  };

  struct Private {
    class Implement;
  };

  explicit TimePoint (const LENGTH &ticks);

  static TimePoint now () { return TimePoint (Kovo::Private::clock_ticks ()); }

  CALENDAR calendar () const { return mThis.to ().calendar (); }
  TimePoint add (const Duration &that) const { return mThis.to ().add (that); }
  Duration sub (const TimePoint &that) const { return mThis.to ().sub (that); }

  StrongRef<Abstract> mThis;
};

class TimePoint::Private::Implement final : public TimePoint::Abstract {
 public:
  explicit Implement (const LENGTH &ticks) : mTicks (ticks) {}

  static const Implement &from (const TimePoint &that) { return runtime_from<Implement> (that); }

  Reference reference () const override { return runtime_reference (*this, true); }

  // The sub-second part is dropped; what the conversion rejects leaves the
  // zero-filled record as it is.
  CALENDAR calendar () const override {
    const std::time_t r1x = std::time_t (mTicks / 10000000);
    std::tm r2x {};
    ::localtime_r (&r1x, &r2x);
    CALENDAR ret;
    ret[0] = LENGTH (r2x.tm_year) + 1900;
    ret[1] = LENGTH (r2x.tm_mon) + 1;
    ret[2] = LENGTH (r2x.tm_mday);
    ret[3] = LENGTH (r2x.tm_wday) + 1;
    ret[4] = LENGTH (r2x.tm_yday) + 1;
    ret[5] = LENGTH (r2x.tm_hour);
    ret[6] = LENGTH (r2x.tm_min);
    ret[7] = LENGTH (r2x.tm_sec);
    return ret;
  }

  TimePoint add (const Duration &that) const override {
    return TimePoint (mTicks + Duration::Private::Implement::from (that).mTicks);
  }

  Duration sub (const TimePoint &that) const override { return Duration (mTicks - from (that).mTicks); }

  const LENGTH mTicks;
};

inline TimePoint::TimePoint (const LENGTH &ticks)
    : mThis (runtime_make<Private::Implement, Abstract> (ticks)) {}

}  // namespace Kovo
