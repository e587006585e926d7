#pragma once
// Sunrise and sunset of the solar day whose noon lies nearest to "now", with the sun's centre on the
// horizon (no refraction or disc allowance), to about a minute.
//
// The results are deliberately shifted: each is a UTC date-time of (event + local offset), so its
// hour and minute fields read the local clock time of the event. Callers use only those fields.

#include <cstdint>
#include <optional>

#include "platform/time/date_time.h"

namespace platform {
class Clock;
}

namespace brenmoor {

struct Twilight {
  std::optional<platform::DateTime> sunrise;
  std::optional<platform::DateTime> sunset;
};

class TwilightCalculator {
 public:
  // Latitude and longitude in degrees, north and east positive. Both none when the sun does not
  // cross the horizon that day (polar day or night).
  static Twilight calculateTwilight(double latitude, double longitude, const platform::Clock& clock);
  // With the instant and the local offset (ms) given.
  static Twilight calculateTwilight(double latitude, double longitude, std::int64_t nowMs, std::int64_t localOffsetMs);
};

}  // namespace brenmoor
