/*
 * Writes and reads the columns that the weather kinds share; readCommon takes back the two that
 * toMap writes.
 */
#include "brenmoor/weather/weather.h"

#include "brenmoor/destination/row_values.h"
#include "platform/db/database.h"

namespace brenmoor {

data::Row Weather::toMap() const { return {{"station", station}, {"utcMs", expiresMs}}; }

void Weather::readCommon(const data::Row& row) {
  station = readText(row, "station");
  expiresMs = readWhole(row, "utcMs");
}

Coordinate Weather::readLocation(const data::Row& row) {
  const auto lat = platform::db::asDouble(row, "ARPLatitude");
  const auto lon = platform::db::asDouble(row, "ARPLongitude");
  // A latitude without a longitude is dropped too, so half a position never gets out.
  if (lat && lon) return {*lat, *lon};
  return {};
}

}  // namespace brenmoor
