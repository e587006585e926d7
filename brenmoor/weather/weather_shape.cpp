/*
 * Converts positions to and from JSON text. Reading checks the form of each point before taking
 * its numbers, so malformed text ends in RowValueError rather than in an exception of the JSON
 * library.
 */
#include "brenmoor/weather/weather_shape.h"

#include <nlohmann/json.hpp>

#include "brenmoor/destination/row_values.h"

namespace brenmoor {

namespace {

using nlohmann::json;

json pointJson(const Coordinate& p) {
  // Reals even for whole degrees, so that a reader expecting reals finds them.
  return json::array({json(static_cast<double>(p.latitude)), json(static_cast<double>(p.longitude))});
}

Coordinate readPoint(const json& j) {
  // Whole numbers pass as well: [47,8] reads as 47.0 and 8.0.
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
    throw RowValueError("a position is not [latitude,longitude]");
  return {j[0].get<double>(), j[1].get<double>()};
}

json parsed(const std::string& text) {
  // The false turns parse exceptions off; bad text comes back as a discarded value instead.
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) throw RowValueError("a position column is not JSON");
  return j;
}

}  // namespace

std::string pointToJson(const Coordinate& point) { return pointJson(point).dump(); }

std::string shapeToJson(const std::vector<Coordinate>& shape) {
  // Made an array up front so that an empty outline is written as [] and not as null.
  json j = json::array();
  for (const auto& p : shape) j.push_back(pointJson(p));
  return j.dump();
}

Coordinate pointFromJson(const std::string& text) { return readPoint(parsed(text)); }

std::vector<Coordinate> shapeFromJson(const std::string& text) {
  const json j = parsed(text);
  if (!j.is_array()) throw RowValueError("an outline is not a list of positions");
  std::vector<Coordinate> out;
  out.reserve(j.size());
  for (const auto& p : j) out.push_back(readPoint(p));
  return out;
}

}  // namespace brenmoor
