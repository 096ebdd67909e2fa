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
  // A tick is 100 ns and each column is the whole duration in that unit, not a remainder:
  // 753000000 ticks are 75.3 s, giving 1 minute but 75 seconds. The negative row is -1.5 s and
  // must give -1, where rounding down would give -2.
  const Case CASES[] = {
      {753000000, 0, 1, 75, 75300, 75300000, 75300000000},
      {-15000000, 0, 0, -1, -1500, -1500000, -1500000000},
      {9999, 0, 0, 0, 0, 999, 999900},
      {36000000000 * 3 + 1, 3, 180, 10800, 10800000, 10800000000, 10800000000100},
  };
  for (const auto &c : CASES) {
    const Duration duration (c.mTicks);
    EXPECT_EQ (duration.hours (), c.mHours) << c.mTicks;
    EXPECT_EQ (duration.minutes (), c.mMinutes) << c.mTicks;
    EXPECT_EQ (duration.seconds (), c.mSeconds) << c.mTicks;
    EXPECT_EQ (duration.milliseconds (), c.mMilliseconds) << c.mTicks;
    EXPECT_EQ (duration.microseconds (), c.mMicroseconds) << c.mTicks;
    EXPECT_EQ (duration.nanoseconds (), c.mNanoseconds) << c.mTicks;
  }
  // 5 - 7 is -2 ticks, or -200 ns; 5 + 7 is 12 ticks, or 1200 ns.
  EXPECT_EQ (Duration (5).add (Duration (-7)).nanoseconds (), -200);
  EXPECT_EQ (Duration (5).sub (Duration (-7)).nanoseconds (), 1200);
}

TEST (TimePointTest, DifferencesOfReadings) {
  const TimePoint first = TimePoint::now ();
  const TimePoint second = TimePoint::now ();
  const Duration elapsed = second.sub (first);
  // Two readings may fall on the same tick, so zero is accepted.
  EXPECT_GE (elapsed.nanoseconds (), 0);
  EXPECT_EQ (first.sub (second).nanoseconds (), -elapsed.nanoseconds ());
  EXPECT_EQ (first.add (elapsed).sub (second).nanoseconds (), 0);
  // The clock counts from 1970 in 100 ns ticks: 2026 is past 1.7e16 ticks.
  EXPECT_GT (first.sub (TimePoint (0)).seconds (), LENGTH (1700000000));
}

TEST (TimePointTest, CalendarInLocalTime) {
  // The local time zone decides the record; UTC makes the case fixed.
  const char *const saved_zone = std::getenv ("TZ");
  // The text is copied because setenv may invalidate what getenv returned. The pointer is later
  // only compared with null, to tell an unset variable from an empty one.
  const std::string saved_text = saved_zone != nullptr ? saved_zone : "";
  ::setenv ("TZ", "UTC", 1);
  ::tzset ();
  // 2024-06-17 12:05:55.9 UTC, a Monday, the 169th day of a leap year.
  const TimePoint moment (LENGTH (1718625955) * 10000000 + 9000000);
  const TimePoint::CALENDAR calendar = moment.calendar ();
  // The order is year, month, day, weekday, day of the year, hour, minute, second. Weekdays count
  // from Sunday as 1, so Monday is 2, and the 0.9 s is dropped.
  const LENGTH EXPECTED[] = {2024, 6, 17, 2, 169, 12, 5, 55};
  for (LENGTH i = 0; i < 8; i++)
    EXPECT_EQ (calendar[i], EXPECTED[i]) << i;
  const TimePoint::CALENDAR epoch = TimePoint (0).calendar ();
  EXPECT_EQ (epoch[0], 1970);
  EXPECT_EQ (epoch[3], 5);  // a Thursday
  // The zone belongs to the whole process, so it is put back for the tests that follow, and unset
  // if it was unset before.
  if (saved_zone != nullptr)
    ::setenv ("TZ", saved_text.c_str (), 1);
  else
    ::unsetenv ("TZ");
  ::tzset ();
}

TEST (RuntimeHandleTest, OneReferenceAndConstRecord) {
  const Duration duration (42);
  const Kovo::Reference reference = duration.mThis.to ().reference ();
  EXPECT_EQ (reference.mConst, 1);
  // Equal addresses show that the record points at the handle's own object and not at a copy.
  EXPECT_EQ (&Duration::Private::Implement::from (duration).mTicks,
             &static_cast<const Duration::Private::Implement *> (reference.mPointer)->mTicks);
  EXPECT_EQ (Duration::Private::Implement::from (duration).mTicks, 42);
}

TEST (RuntimeHandleTest, EmptyHandleFails) {
  // The move empties the source, whose reads then fail on the null check, while the target keeps
  // the one tick, 100 ns.
  Duration moved (1);
  Duration duration (std::move (moved));
  EXPECT_FAILS ("r1x != nullptr", moved.seconds ());
  EXPECT_EQ (duration.nanoseconds (), 100);
}

TEST (RuntimeHandleTest, HeapFailureLeavesNothing) {
  // The balance spans all eight rounds, while each fault lasts for one. A round may throw or pass,
  // but a handle that gets built must read 7 ticks as 700 ns.
  kovo_test::HeapBalance balance;
  for (LENGTH i = 1; i <= 8; i++) {
    kovo_test::HeapFault fault (i);
    try {
      const Duration duration (7);
      EXPECT_EQ (duration.nanoseconds (), 700);
    } catch (const Kovo::Exception &) {
    }
  }
}

}  // namespace
