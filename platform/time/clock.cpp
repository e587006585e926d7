/*
 * Reads the system and steady clocks of std::chrono as whole milliseconds, behind one shared
 * RealClock that is built on first use.
 */
#include "platform/time/clock.h"

#include <chrono>

namespace platform {

Clock& RealClock::instance() {
  static RealClock clock;
  return clock;
}

std::int64_t RealClock::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t RealClock::monotonicMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
