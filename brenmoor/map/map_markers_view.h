#pragma once
// The pieces the map screen's files share: the conversions between the model's coordinates and the
// map's, and the attribution layer of an online tile layer. The screen itself is map_screen.cpp, its
// markers and route layers map_markers_view.cpp, its controls and menus map_controls_view.cpp.

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/map/geo.h"
#include "platform/map/layer.h"

namespace brenmoor::map_view {

inline platform::map::LatLng toLatLng(const Coordinate& c) { return {c.latitude, c.longitude}; }
inline Coordinate toCoordinate(const platform::map::LatLng& p) { return {p.latitude, p.longitude}; }
inline double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The attribution of an online layer: a small text at the bottom right, raised by half the view.
std::shared_ptr<platform::map::MapLayer> makeAttributionLayer(std::string text);

}  // namespace brenmoor::map_view
