#pragma once
// A count-up or count-down timer in whole seconds, counted by the one-second tick notifier. The
// timer follows the notifier for its whole life, but counts only while started.
//
// Main thread only.

#include <chrono>
#include <cstdint>

#include "platform/notify/value_notifier.h"

namespace brenmoor {

class FlightTimer {
 public:
  // `tick` must outlive the timer or be destroyed with it; every increment is one second.
  FlightTimer(bool countUp, int initial, platform::ValueNotifier<std::int64_t>& tick);
  FlightTimer(const FlightTimer&) = delete;
  FlightTimer& operator=(const FlightTimer&) = delete;

  void start() { running = true; }
  void stop() { running = false; }
  // Back to the start value; running and expired stay as they are.
  void reset() { value = initial; }
  std::chrono::seconds getTime() const { return std::chrono::seconds(value); }

  int value;
  int initial;
  bool countUp;
  bool running = false;
  // A count-down timer that has run out; cleared by its next counted second.
  bool expired = false;

 private:
  void onTick();

  platform::ListenerHandle listener_;
};

}  // namespace brenmoor
