/*
 * Checks the controllable clock and the system one, each of which offers wall time and monotonic
 * time in milliseconds. In the fake clock both move forward together, but only wall time can go
 * back.
 */
#include "platform/time/clock.h"

#include <gtest/gtest.h>
#include <glib.h>

#include "platform/time/date_time.h"

namespace {

using platform::FakeClock;
using platform::RealClock;

TEST(FakeClock, StartsWhereToldAndMovesOnlyWhenTold) {
  FakeClock fixed;
  EXPECT_EQ(fixed.nowMs(), FakeClock::kDefaultStartMs);
  EXPECT_EQ(platform::toIso8601(platform::DateTime::fromMsUtc(fixed.nowMs())), "2024-01-25T09:00:00.000Z");

  FakeClock clock(1000);
  EXPECT_EQ(clock.nowMs(), 1000);
  EXPECT_EQ(clock.nowMs(), 1000);
  // Only differences from this reading are compared, so the monotonic starting point stays free.
  const auto mono0 = clock.monotonicMs();
  clock.advanceMs(250);
  EXPECT_EQ(clock.nowMs(), 1250);
  EXPECT_EQ(clock.monotonicMs(), mono0 + 250);
  clock.setMs(5000);
  EXPECT_EQ(clock.nowMs(), 5000);
  // The jump from 1250 to 5000 adds 3750 to the earlier 250, making 4000.
  EXPECT_EQ(clock.monotonicMs(), mono0 + 4000);
  // Setting the wall clock back (a user changing the system time) does not move monotonic time back.
  clock.setMs(0);
  EXPECT_EQ(clock.nowMs(), 0);
  EXPECT_EQ(clock.monotonicMs(), mono0 + 4000);
  clock.advanceMs(-10);
  EXPECT_EQ(clock.nowMs(), -10);
  EXPECT_EQ(clock.monotonicMs(), mono0 + 4000);
}

TEST(FakeClock, DrivesDateTimeNow) {
  FakeClock clock;
  EXPECT_EQ(platform::DateTime::now(clock, false).ms(), FakeClock::kDefaultStartMs);
  EXPECT_TRUE(platform::DateTime::now(clock).isLocal());
}

TEST(RealClock, ReadsTheSystemClock) {
  auto& clock = RealClock::instance();
  EXPECT_EQ(&clock, &RealClock::instance());
  // GLib reports microseconds, hence the division.
  const std::int64_t glibMs = g_get_real_time() / 1000;
  EXPECT_NEAR(static_cast<double>(clock.nowMs()), static_cast<double>(glibMs), 5000.0);
  const auto a = clock.monotonicMs();
  const auto b = clock.monotonicMs();
  // Two quick reads may fall in the same millisecond, so equality is allowed.
  EXPECT_LE(a, b);
}

}  // namespace
