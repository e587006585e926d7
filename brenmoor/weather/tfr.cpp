/*
 * Tells where a restriction's period stands, writes its label text and converts it to and from a
 * table row. toMap and fromMap must use the same column names, and the outline travels as JSON
 * text in one of them.
 */
#include "brenmoor/weather/tfr.h"

#include "brenmoor/destination/row_values.h"
#include "brenmoor/weather/weather_shape.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

// "2024-01-25 14:30:00.000" with every ":00.000" made "Z": "2024-01-25 14:30Z".
std::string timeText(std::int64_t ms) {
  std::string text = platform::formatDateTime(ms, "yyyy-MM-dd HH:mm:ss.SSS", false);
  const std::string whole = ":00.000";
  // The search goes on just behind the "Z" that was put in.
  for (auto at = text.find(whole); at != std::string::npos; at = text.find(whole, at + 1)) text.replace(at, whole.size(), "Z");
  return text;
}

}  // namespace

Tfr::Phase Tfr::phaseAt(std::int64_t nowMs) const {
  // The end is tested first, so it wins when both times have passed. For a period from 10 to 20, 9
  // is upcoming, 10 to 19 are in effect and 20 is ended.
  if (nowMs >= msExpires) return Phase::ended;
  if (msEffective <= nowMs) return Phase::inEffect;
  return Phase::upcoming;
}

data::Row Tfr::toMap() const {
  data::Row row = Weather::toMap();
  row["coordinates"] = shapeToJson(shape);
  row["upperAltitude"] = upperAltitude;
  row["lowerAltitude"] = lowerAltitude;
  row["msEffective"] = msEffective;
  row["msExpires"] = msExpires;
  row["labelCoordinate"] = labelCoordinate;
  return row;
}

std::shared_ptr<Tfr> Tfr::fromMap(const data::Row& row) {
  auto t = std::make_shared<Tfr>();
  t->readCommon(row);
  t->shape = shapeFromJson(readText(row, "coordinates"));
  t->upperAltitude = readText(row, "upperAltitude");
  t->lowerAltitude = readText(row, "lowerAltitude");
  t->msEffective = readWhole(row, "msEffective");
  t->msExpires = readWhole(row, "msExpires");
  t->labelCoordinate = readWhole(row, "labelCoordinate");
  return t;
}

std::string Tfr::toString() const {
  return "Top " + upperAltitude + "\nLow " + lowerAltitude + "\n" + timeText(msEffective) + " to\n" +
         timeText(msExpires);
}

}  // namespace brenmoor
