#pragma once
// A pilot report: its text and where it was made. Keyed by the aircraft type and position text of
// the report ("B738@40.5,-100.25"); received reports go in under keys of their own.

#include <memory>
#include <string>

#include "brenmoor/data/row_map.h"
#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/weather.h"

namespace brenmoor {

class Airep : public Weather {
 public:
  Airep() = default;
  Airep(std::string station, std::int64_t expiresMs, std::string raw, Coordinate location);

  std::string raw;
  Coordinate location;

  // "station", "utcMs", "raw", "coordinates" ([latitude,longitude]).
  data::Row toMap() const override;
  // Throws data::RowValueError for a row without one of those columns or of another kind.
  static std::shared_ptr<Airep> fromMap(const data::Row& row);
};

}  // namespace brenmoor
