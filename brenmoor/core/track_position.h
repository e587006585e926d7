#pragma once
// One reference point of the track recorder.

#include <cstdint>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

struct TrackPosition {
  Coordinate coordinate;
  double altitude = 0;      // metres, as the fix reported it (no geoid correction)
  double speed = 0;         // the user's speed unit
  double heading = 0;       // degrees true
  std::int64_t timeMs = 0;  // when it was taken, milliseconds since the epoch (shown in local time)
};

}  // namespace brenmoor
