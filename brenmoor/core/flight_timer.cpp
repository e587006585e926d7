/*
 * Counts ticks up or down while running, and stops a count-down by itself.
 */
#include "brenmoor/core/flight_timer.h"

namespace brenmoor {

FlightTimer::FlightTimer(bool countUp, int initial, platform::ValueNotifier<std::int64_t>& tick)
    : value(countUp ? 0 : initial), initial(initial), countUp(countUp) {
  listener_ = tick.addListener([this] { onTick(); });
}

void FlightTimer::onTick() {
  if (!running) return;
  if (countUp) {
    ++value;
    return;
  }
  // From 2, two ticks reach 0 and the third stops the timer and marks it expired.
  if (value > 0) {
    expired = false;
    --value;
  } else {
    running = false;
    expired = true;
  }
}

}  // namespace brenmoor
