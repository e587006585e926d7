#pragma once
// The user GeoJSON layer: outlined polygons (one per ring) and point markers, each labelled with its
// feature's properties, and a change counter that moves with every new content.
//
// Main thread only. A parse replaces the whole content; a text that is not GeoJSON fails the parse
// and leaves the layer as it was.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brenmoor/geo/coordinate.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

struct GeoJsonPolygon {
  std::vector<Coordinate> points;  // one ring, as in the file (holes are rings of their own)
  std::string label;
  bool operator==(const GeoJsonPolygon&) const = default;
};

struct GeoJsonMarker {
  Coordinate coordinate;
  std::string label;
  bool operator==(const GeoJsonMarker&) const = default;
};

// What a parse found that is not GeoJSON (text that is not JSON included).
class GeoJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GeoJsonParser {
 public:
  std::vector<GeoJsonPolygon> polygons;
  std::vector<GeoJsonMarker> markers;
  platform::Counter change;  // +1 after every successful parse

  // Replaces the content with what the text describes and bumps `change`; fails with GeoJsonError
  // when the text is not GeoJSON. Runs to its end without waiting.
  platform::Task<void> parse(std::string text);

  // A feature's label: the properties' text form ("name: Lake, depth: 12") with every "," turned into
  // a line break; "" for absent or empty properties.
  static std::string labelOf(const nlohmann::ordered_json& properties);
};

}  // namespace brenmoor
