// TimePoint: totals and differences of readings, the local calendar, and its handle's checks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "kovo/runtime/time_point.h"
#include "tests/support/failure.h"

namespace {

using Kovo::Duration;
using Kovo::LENGTH;
using Kovo::TimePoint;

TEST (DurationTest, TotalsTruncateTowardZero) {
  struct Case {
    LENGTH mTicks, mHours, mMinutes, mSeconds, mMilliseconds, mMicroseconds, mNanoseconds;
  };
  const Case kCases[] = {
      {753000000, 0, 1, 75, 75300, 75300000, 75300000000},
      {-15000000, 0, 0, -1, -1500, -1500000, -1500000000},
      {9999, 0, 0, 0, 0, 999, 999900},
      {36000000000 * 3 + 1, 3, 180, 10800, 10800000, 10800000000, 10800000000100},
  };
  for (const auto &c : kCases) {
    const Duration r1x (c.mTicks);
    EXPECT_EQ (r1x.hours (), c.mHours) << c.mTicks;
    EXPECT_EQ (r1x.minutes (), c.mMinutes) << c.mTicks;
    EXPECT_EQ (r1x.seconds (), c.mSeconds) << c.mTicks;
    EXPECT_EQ (r1x.milliseconds (), c.mMilliseconds) << c.mTicks;
    EXPECT_EQ (r1x.microseconds (), c.mMicroseconds) << c.mTicks;
    EXPECT_EQ (r1x.nanoseconds (), c.mNanoseconds) << c.mTicks;
  }
  EXPECT_EQ (Duration (5).add (Duration (-7)).nanoseconds (), -200);
  EXPECT_EQ (Duration (5).sub (Duration (-7)).nanoseconds (), 1200);
}

TEST (TimePointTest, DifferencesOfReadings) {
  const TimePoint r1x = TimePoint::now ();
  const TimePoint r2x = TimePoint::now ();
  const Duration r3x = r2x.sub (r1x);
  EXPECT_GE (r3x.nanoseconds (), 0);
  EXPECT_EQ (r1x.sub (r2x).nanoseconds (), -r3x.nanoseconds ());
  EXPECT_EQ (r1x.add (r3x).sub (r2x).nanoseconds (), 0);
  // The clock counts from 1970 in 100 ns ticks: 2026 is past 1.7e16 ticks.
  EXPECT_GT (r1x.sub (TimePoint (0)).seconds (), LENGTH (1700000000));
}

TEST (TimePointTest, CalendarInLocalTime) {
  // The local time zone decides the record; UTC makes the case fixed.
  const char *const r1x = std::getenv ("TZ");
  const std::string r2x = r1x != nullptr ? r1x : "";
  ::setenv ("TZ", "UTC", 1);
  ::tzset ();
  // 2024-06-17 12:05:55.9 UTC, a Monday, the 169th day of a leap year.
  const TimePoint r3x (LENGTH (1718625955) * 10000000 + 9000000);
  const TimePoint::CALENDAR r4x = r3x.calendar ();
  const LENGTH kWant[] = {2024, 6, 17, 2, 169, 12, 5, 55};
  for (LENGTH i = 0; i < 8; i++)
    EXPECT_EQ (r4x[i], kWant[i]) << i;
  const TimePoint::CALENDAR r5x = TimePoint (0).calendar ();
  EXPECT_EQ (r5x[0], 1970);
  EXPECT_EQ (r5x[3], 5);  // a Thursday
  if (r1x != nullptr)
    ::setenv ("TZ", r2x.c_str (), 1);
  else
    ::unsetenv ("TZ");
  ::tzset ();
}

TEST (RuntimeHandleTest, OneReferenceAndConstRecord) {
  const Duration r1x (42);
  const Kovo::Reference r2x = r1x.mThis.to ().reference ();
  EXPECT_EQ (r2x.mConst, 1);
  EXPECT_EQ (&Duration::Private::Implement::from (r1x).mTicks, &static_cast<const Duration::Private::Implement *> (r2x.mPointer)->mTicks);
  EXPECT_EQ (Duration::Private::Implement::from (r1x).mTicks, 42);
}

TEST (RuntimeHandleTest, EmptyHandleFails) {
  Duration r1x (1);
  Duration r2x (std::move (r1x));
  EXPECT_FAILS ("r1x != nullptr", r1x.seconds ());
  EXPECT_EQ (r2x.nanoseconds (), 100);
}

TEST (RuntimeHandleTest, HeapFailureLeavesNothing) {
  kovo_test::HeapBalance r1x;
  for (LENGTH i = 1; i <= 8; i++) {
    kovo_test::HeapFault r2x (i);
    try {
      const Duration r3x (7);
      EXPECT_EQ (r3x.nanoseconds (), 700);
    } catch (const Kovo::Exception &) {
    }
  }
}

}  // namespace
