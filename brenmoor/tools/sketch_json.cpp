/*
 * Turns a sketch into its stored JSON text and reads it back. Reading goes stroke by stroke into a
 * local Sketch, with _colour and _number checking the values, and throws at the first thing that
 * does not fit, so a caller gets a whole sketch or none.
 */
#include "brenmoor/tools/sketch_json.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace brenmoor {

using platform::ui::Sketch;
using platform::ui::SketchPoint;
using platform::ui::SketchStroke;

namespace {

double _number(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) throw std::invalid_argument(std::string("a sketch without a number ") + key);
  const double v = it->get<double>();
  if (!std::isfinite(v)) throw std::invalid_argument(std::string("a sketch number that is not finite: ") + key);
  return v;
}

std::uint32_t _colour(const nlohmann::json& o) {
  const auto it = o.find("color");
  if (it == o.end()) throw std::invalid_argument("a stroke without a colour");
  // Tested before the signed branch because is_number_integer() is also true for unsigned values.
  // The parser stores whole numbers without a minus sign as unsigned, so the second branch gets
  // the negative ones.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > 0xFFFFFFFFu) throw std::invalid_argument("a stroke colour beyond 32 bits");
    return static_cast<std::uint32_t>(v);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v < INT32_MIN) throw std::invalid_argument("a stroke colour beyond 32 bits");
    // Keeps the 32 bits: -16777216 becomes 0xFF000000 and -1 becomes 0xFFFFFFFF.
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
  }
  throw std::invalid_argument("a stroke colour that is not a whole number");
}

}  // namespace

std::string sketchToJson(const Sketch& sketch) {
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& s : sketch.lines) {
    nlohmann::json points = nlohmann::json::array();
    for (const auto& p : s.points) points.push_back({{"x", p.x}, {"y", p.y}, {"pressure", p.pressure}});
    lines.push_back({{"points", std::move(points)}, {"color", s.color}, {"width", s.width}});
  }
  return nlohmann::json{{"lines", std::move(lines)}}.dump();
}

Sketch sketchFromJson(std::string_view text) {
  const auto json = nlohmann::json::parse(text);
  // On a const JSON value operator[] needs a key that exists, so contains() has to come first.
  if (!json.is_object() || !json.contains("lines") || !json["lines"].is_array()) {
    throw std::invalid_argument("a sketch without its lines");
  }
  Sketch sketch;
  for (const auto& line : json["lines"]) {
    if (!line.is_object() || !line.contains("points") || !line["points"].is_array()) {
      throw std::invalid_argument("a stroke without its points");
    }
    SketchStroke stroke;
    stroke.color = _colour(line);
    stroke.width = _number(line, "width");
    for (const auto& p : line["points"]) {
      if (!p.is_object()) throw std::invalid_argument("a point that is not an object");
      SketchPoint point{_number(p, "x"), _number(p, "y"), 0.5};
      // A pressure that is present has to be a finite number: null or a text rejects the whole
      // sketch and does not fall back to 0.5.
      if (p.contains("pressure")) point.pressure = _number(p, "pressure");
      stroke.points.push_back(point);
    }
    sketch.lines.push_back(std::move(stroke));
  }
  return sketch;
}

}  // namespace brenmoor
