/*
 * Carries an advisory to and from a database row, with the outline held there as JSON text, and
 * builds its key and a form of its text without punctuation.
 */
#include "brenmoor/weather/airsigmet.h"

#include "brenmoor/destination/row_values.h"
#include "brenmoor/weather/weather_shape.h"

namespace brenmoor {

std::string AirSigmet::keyOf(const std::string& coordinates, const std::string& hazard, const std::string& type) {
  return coordinates + "|" + hazard + "|" + type;
}

data::Row AirSigmet::toMap() const {
  data::Row row = Weather::toMap();
  row["raw"] = raw;
  row["coordinates"] = shapeToJson(polygon);
  row["hazard"] = hazard;
  row["severity"] = severity;
  row["type"] = type;
  return row;
}

std::shared_ptr<AirSigmet> AirSigmet::fromMap(const data::Row& row) {
  auto a = std::make_shared<AirSigmet>();
  a->readCommon(row);
  a->raw = readText(row, "raw");
  a->polygon = shapeFromJson(readText(row, "coordinates"));
  a->hazard = readText(row, "hazard");
  a->severity = readText(row, "severity");
  a->type = readText(row, "type");
  return a;
}

// White space is kept as it stands and ends a run, so "FL180...FL240" gets one blank between the
// levels while "A - B" comes out with three.
std::string AirSigmet::toString() const {
  std::string out;
  bool inRun = false;
  for (const char c : raw) {
    // A plain char may be signed, and then no byte would compare as 0x80 or above.
    const auto u = static_cast<unsigned char>(c);
    // Bytes of multi-byte characters count as letters: only ASCII punctuation and symbols go.
    const bool kept = u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                      c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    if (kept) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += ' ';
      inRun = true;
    }
  }
  return out;
}

}  // namespace brenmoor
