/*
 * Builds a NOTAM record and converts it to a database row and back, adding the report text to the
 * columns that the base class handles.
 */
#include "brenmoor/weather/notam.h"

#include "brenmoor/destination/row_values.h"

namespace brenmoor {

Notam::Notam(std::string station_, std::int64_t expiresMs_, std::string raw_) : raw(std::move(raw_)) {
  station = std::move(station_);
  expiresMs = expiresMs_;
}

data::Row Notam::toMap() const {
  data::Row row = Weather::toMap();
  row["raw"] = raw;
  return row;
}

std::shared_ptr<Notam> Notam::fromMap(const data::Row& row) {
  auto n = std::make_shared<Notam>();
  n->readCommon(row);
  n->raw = readText(row, "raw");
  return n;
}

}  // namespace brenmoor
