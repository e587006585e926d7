// The two flight timers counted by a tick counter.

#include "brenmoor/core/flight_timer.h"

#include <gtest/gtest.h>

namespace brenmoor {
namespace {

void ticks(platform::Counter& tick, int n) {
  for (int i = 0; i < n; ++i) tick.bump();
}

TEST(FlightTimer, CountsUpOnlyWhileRunning) {
  platform::Counter tick;
  FlightTimer up(true, 0, tick);
  ticks(tick, 3);
  EXPECT_EQ(up.value, 0);
  up.start();
  ticks(tick, 5);
  up.stop();
  ticks(tick, 2);
  EXPECT_EQ(up.getTime(), std::chrono::seconds(5));
  up.reset();
  EXPECT_EQ(up.value, 0);
  EXPECT_FALSE(up.running);
}

TEST(FlightTimer, CountsDownToZeroThenExpires) {
  platform::Counter tick;
  FlightTimer down(false, 1800, tick);
  EXPECT_EQ(down.value, 1800);
  down.start();
  ticks(tick, 1800);
  EXPECT_EQ(down.value, 0);
  EXPECT_TRUE(down.running);
  EXPECT_FALSE(down.expired);
  tick.bump();  // the 1801st
  EXPECT_FALSE(down.running);
  EXPECT_TRUE(down.expired);

  // Reset restores the start value but leaves it stopped and expired until it counts again.
  down.reset();
  EXPECT_EQ(down.value, 1800);
  ticks(tick, 3);
  EXPECT_TRUE(down.expired);
  EXPECT_EQ(down.value, 1800);
  down.start();
  tick.bump();
  EXPECT_FALSE(down.expired);
  EXPECT_EQ(down.value, 1799);
}

TEST(FlightTimer, BothTimersFollowOneNotifier) {
  platform::Counter tick;
  FlightTimer up(true, 0, tick);
  FlightTimer down(false, 1800, tick);
  up.start();
  down.start();
  ticks(tick, 60);
  EXPECT_EQ(up.value, 60);
  EXPECT_EQ(down.value, 1740);
}

}  // namespace
}  // namespace brenmoor
