/*
 * Checks two timer sources that hand out the same kind of handle, where resetting the handle
 * before the call is due cancels it. The fake one runs calls while the test advances its clock, so
 * order and times are exact; the real one needs the main loop to turn.
 */
#include "platform/time/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/async/testing/run_loop.h"

namespace platform {
namespace {

TEST(FakeTimersTest, RunInDueOrderAsTheClockMovesAndCancelWithTheirHandle) {
  FakeClock clock;
  FakeTimers timers(clock);
  std::vector<std::string> ran;
  TimerHandle late = timers.after(300, [&] { ran.push_back("300"); });
  TimerHandle early = timers.after(100, [&] {
    ran.push_back("100");
    // Scheduled from inside a call, due within the same advance.
    static TimerHandle chained;
    // The delay counts from 100, when this call runs, and not from the end of the advance, so the
    // new call is due at 150.
    chained = timers.after(50, [&] { ran.push_back("150 at " + std::to_string(clock.monotonicMs())); });
  });
  TimerHandle cancelled = timers.after(200, [&] { ran.push_back("200"); });
  TimerHandle same = timers.after(100, [&] { ran.push_back("100 second"); });
  cancelled.reset();
  EXPECT_EQ(timers.nextDueInMs(), 100);
  timers.advanceMs(99);
  EXPECT_TRUE(ran.empty());
  // 99 and 201 make 300, so a call due exactly at the end of the advance runs too. Calls due at
  // the same time run in the order they were scheduled.
  timers.advanceMs(201);
  EXPECT_EQ(ran, (std::vector<std::string>{"100", "100 second", "150 at 150", "300"}));
  EXPECT_EQ(clock.monotonicMs(), 300);
  EXPECT_EQ(timers.pending(), 0u);
  late.reset();  // after it ran: harmless
}

TEST(RealTimersTest, FiresOnTheMainLoopUnlessCancelled) {
  bool fired = false, cancelledFired = false;
  // This call would be due before the 5 ms one, so once that has fired, a cancelled call that
  // still ran would have shown.
  TimerHandle cancelled = RealTimers::instance().after(1, [&] { cancelledFired = true; });
  cancelled.reset();
  TimerHandle handle = RealTimers::instance().after(5, [&] { fired = true; });
  EXPECT_FALSE(fired) << "never from inside the call";
  ASSERT_TRUE(testing::runUntil([&] { return fired; }));
  EXPECT_FALSE(cancelledFired);
}

}  // namespace
}  // namespace platform
