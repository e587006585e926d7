#pragma once
// The base of every weather record: the key it is held under and the instant it is good till. Each
// kind adds its fields, its database row (toMap) and a static fromMap that reads one.
//
// Records are not changed once built (a kind's own notes name the exceptions); readers share them.

#include <cstdint>
#include <string>

#include "brenmoor/data/row_map.h"
#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

class Weather {
 public:
  Weather() = default;
  Weather(const Weather&) = default;
  Weather(Weather&&) noexcept = default;
  Weather& operator=(const Weather&) = default;
  Weather& operator=(Weather&&) noexcept = default;
  virtual ~Weather() = default;

  // The key: a station or airport identifier, or a key the kind composes.
  std::string station;
  // The expiry, milliseconds since the epoch (UTC); the row's "utcMs".
  std::int64_t expiresMs = 0;

  // True from one whole second past the expiry on: a record that expires now is still good.
  bool isExpired(std::int64_t nowMs) const { return (expiresMs - nowMs) / 1000 < 0; }

  // The record's database row; this base gives "station" and "utcMs".
  virtual data::Row toMap() const;

  // "station" (text) and "utcMs" (whole number); throws RowValueError when either is missing or of
  // another kind.
  void readCommon(const data::Row& row);

  // The station position of "ARPLatitude" and "ARPLongitude"; 0, 0 unless both are numbers.
  static Coordinate readLocation(const data::Row& row);
};

}  // namespace brenmoor
