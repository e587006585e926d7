/*
 * Holds a weather report's raw text and location, and converts them to and from a data row on top
 * of the fields that Weather handles.
 */
#include "brenmoor/weather/airep.h"

#include "brenmoor/destination/row_values.h"
#include "brenmoor/weather/weather_shape.h"

namespace brenmoor {

Airep::Airep(std::string station_, std::int64_t expiresMs_, std::string raw_, Coordinate location_)
    : raw(std::move(raw_)), location(location_) {
  station = std::move(station_);
  expiresMs = expiresMs_;
}

data::Row Airep::toMap() const {
  data::Row row = Weather::toMap();
  row["raw"] = raw;
  row["coordinates"] = pointToJson(location);
  return row;
}

// Reads back the keys that toMap writes; a renamed key must change in both.
std::shared_ptr<Airep> Airep::fromMap(const data::Row& row) {
  auto a = std::make_shared<Airep>();
  a->readCommon(row);
  a->raw = readText(row, "raw");
  a->location = pointFromJson(readText(row, "coordinates"));
  return a;
}

}  // namespace brenmoor
