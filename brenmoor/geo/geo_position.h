#pragma once
// One fix from a position source: the platform location service, an outside receiver, or made here.

#include <cstdint>
#include <optional>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

// An instant together with the kind of clock it was read as (UTC or local). Two time stamps are equal
// only when both the instant and the kind agree.
struct Timestamp {
  std::int64_t msSinceEpoch = 0;
  bool isUtc = false;

  bool operator==(const Timestamp&) const = default;
};

struct GeoPosition {
  double latitude = 0;          // degrees, north positive
  double longitude = 0;         // degrees, east positive
  Timestamp timestamp;          // time of the fix
  double altitude = 0;          // metres
  double altitudeAccuracy = 0;  // metres
  double accuracy = 0;          // horizontal, metres
  double heading = 0;           // degrees true
  double headingAccuracy = 0;   // degrees
  std::optional<std::int64_t> floor;  // unset in every position the system makes itself
  double speed = 0;             // metres per second
  double speedAccuracy = 0;     // metres per second
  bool simulated = false;

  // Equal when every field is equal. Two NaNs in the same field count as equal, so a source that
  // reports an unknown value as NaN does not make an unchanged fix look new on every tick.
  bool operator==(const GeoPosition& o) const;

  Coordinate coordinate() const { return {latitude, longitude}; }
};

}  // namespace brenmoor
