#include "brenmoor/geo/geojson_parser.h"

#include <optional>

namespace brenmoor {

namespace {

using Json = nlohmann::ordered_json;

// The plain text form of a value: texts without quotes, numbers as JSON writes them, lists and
// objects bracketed with ", " between items and ": " after names.
std::string textOf(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return v.get<std::string>();
    case Json::value_t::null:
      return "null";
    case Json::value_t::array: {
      std::string s = "[";
      bool first = true;
      for (const auto& item : v) {
        if (!first) s += ", ";
        first = false;
        s += textOf(item);
      }
      return s + "]";
    }
    case Json::value_t::object: {
      std::string s = "{";
      bool first = true;
      for (const auto& [name, item] : v.items()) {
        if (!first) s += ", ";
        first = false;
        s += name + ": " + textOf(item);
      }
      return s + "}";
    }
    default:
      return v.dump();
  }
}

const Json& member(const Json& object, const char* name) {
  static const Json kNull;
  auto it = object.find(name);
  return it == object.end() ? kNull : *it;
}

bool isGeometryType(const std::string& t) {
  return t == "Point" || t == "MultiPoint" || t == "LineString" || t == "MultiLineString" || t == "Polygon" ||
         t == "MultiPolygon" || t == "GeometryCollection";
}

// (latitude, longitude) of a position [lon, lat, ...]; none when it has fewer than two numbers.
std::optional<Coordinate> positionOf(const Json& p) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return std::nullopt;
  return Coordinate{p[1].get<double>(), p[0].get<double>()};
}

struct Content {
  std::vector<GeoJsonPolygon> polygons;
  std::vector<GeoJsonMarker> markers;

  void addPoint(const Json& position, const std::string& label) {
    if (auto c = positionOf(position)) markers.push_back({*c, label});
  }

  // Each non-empty ring becomes a polygon; a ring with an unusable position is skipped.
  void addRings(const Json& rings, const std::string& label) {
    if (!rings.is_array()) return;
    for (const auto& ring : rings) {
      if (!ring.is_array() || ring.empty()) continue;
      GeoJsonPolygon polygon{{}, label};
      bool usable = true;
      for (const auto& p : ring) {
        auto c = positionOf(p);
        if (!c) {
          usable = false;
          break;
        }
        polygon.points.push_back(*c);
      }
      if (usable) polygons.push_back(std::move(polygon));
    }
  }

  void addGeometry(const Json& geometry, const std::string& label) {
    const std::string type = geometry.at("type").get<std::string>();
    const Json& coordinates = member(geometry, "coordinates");
    if (type == "Point") {
      addPoint(coordinates, label);
    } else if (type == "MultiPoint") {
      if (coordinates.is_array()) {
        for (const auto& p : coordinates) addPoint(p, label);
      }
    } else if (type == "Polygon") {
      addRings(coordinates, label);
    } else if (type == "MultiPolygon") {
      if (coordinates.is_array()) {
        for (const auto& polygon : coordinates) addRings(polygon, label);
      }
    }
    // LineString, MultiLineString and GeometryCollection draw nothing here.
  }

  void addFeature(const Json& feature) {
    const Json& geometry = member(feature, "geometry");
    if (geometry.is_null()) return;
    const Json& properties = member(feature, "properties");
    addGeometry(geometry, GeoJsonParser::labelOf(properties));
  }
};

// Checks the shape a GeoJSON reader insists on: typed objects, geometries with coordinates (or
// geometries), features with a geometry member that is a geometry or null, collections with a list
// of features. Positions themselves are judged later: unusable ones are skipped, not errors.
void checkGeometry(const Json& g) {
  if (!g.is_object() || !g.contains("type") || !g["type"].is_string() || !isGeometryType(g["type"].get<std::string>())) {
    throw GeoJsonError("not a GeoJSON geometry");
  }
  if (g["type"] == "GeometryCollection") {
    if (!g.contains("geometries") || !g["geometries"].is_array()) throw GeoJsonError("geometry collection without geometries");
    for (const auto& child : g["geometries"]) checkGeometry(child);
  } else if (!g.contains("coordinates") || !g["coordinates"].is_array()) {
    throw GeoJsonError("geometry without coordinates");
  }
}

void checkFeature(const Json& f) {
  if (!f.is_object() || !f.contains("type") || f["type"] != "Feature") throw GeoJsonError("not a GeoJSON feature");
  if (f.contains("geometry") && !f["geometry"].is_null()) checkGeometry(f["geometry"]);
  if (f.contains("properties") && !f["properties"].is_null() && !f["properties"].is_object()) {
    throw GeoJsonError("feature properties are not an object");
  }
}

}  // namespace

std::string GeoJsonParser::labelOf(const nlohmann::ordered_json& properties) {
  if (!properties.is_object() || properties.empty()) return "";
  std::string text = textOf(properties);
  text = text.substr(1, text.size() - 2);  // the enclosing braces
  std::string label;
  label.reserve(text.size());
  for (char c : text) label.push_back(c == ',' ? '\n' : c);
  return label;
}

platform::Task<void> GeoJsonParser::parse(std::string text) {
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded()) throw GeoJsonError("not JSON");
  if (!root.is_object() || !root.contains("type") || !root["type"].is_string()) throw GeoJsonError("not GeoJSON");

  Content content;
  const std::string type = root["type"].get<std::string>();
  if (type == "Feature") {
    checkFeature(root);
    content.addFeature(root);
  } else if (type == "FeatureCollection") {
    if (!root.contains("features") || !root["features"].is_array()) throw GeoJsonError("collection without features");
    for (const auto& f : root["features"]) {
      if (!f.is_null()) checkFeature(f);
    }
    for (const auto& f : root["features"]) {
      if (!f.is_null()) content.addFeature(f);
    }
  } else if (isGeometryType(type)) {
    checkGeometry(root);  // valid, but a bare geometry adds nothing
  } else {
    throw GeoJsonError("unknown GeoJSON type " + type);
  }

  polygons = std::move(content.polygons);
  markers = std::move(content.markers);
  change.bump();
  co_return;
}

}  // namespace brenmoor
