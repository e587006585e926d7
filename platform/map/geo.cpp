/*
 * Converts between degrees, world pixels and tiles, with worldSize as the common scale. project
 * clamps the latitude, so the poles give finite pixels, but neither it nor unproject wraps
 * longitudes.
 */
#include "platform/map/geo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::map {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

LatLngBounds LatLngBounds::fromPoints(const std::vector<LatLng>& points) {
  // Starts from a real point, since default bounds would always take in latitude 0, longitude 0.
  LatLngBounds b{points.front(), points.front()};
  for (const auto& p : points) b.extend(p);
  return b;
}

void LatLngBounds::extend(LatLng p) {
  southWest.latitude = std::min(southWest.latitude, p.latitude);
  southWest.longitude = std::min(southWest.longitude, p.longitude);
  northEast.latitude = std::max(northEast.latitude, p.latitude);
  northEast.longitude = std::max(northEast.longitude, p.longitude);
}

bool LatLngBounds::contains(LatLng p) const {
  return p.latitude >= southWest.latitude && p.latitude <= northEast.latitude &&
         p.longitude >= southWest.longitude && p.longitude <= northEast.longitude;
}

double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }

double clampLatitude(double latitude) { return std::clamp(latitude, -kMaxLatitude, kMaxLatitude); }

double wrapLongitude(double longitude) {
  if (longitude >= -180.0 && longitude < 180.0) return longitude;
  // fmod keeps the sign of its input, hence the correction: −190 gives −10, then 350, and returns
  // 170. An input of 180 returns −180.
  double w = std::fmod(longitude + 180.0, 360.0);
  if (w < 0) w += 360.0;
  return w - 180.0;
}

Point project(LatLng p, double zoom) {
  const double size = worldSize(zoom);
  const double lat = clampLatitude(p.latitude) * std::numbers::pi / 180.0;
  const double x = (p.longitude + 180.0) / 360.0 * size;
  // The equator has a logarithm of 0 and lands at half the size, 128 at zoom 0; the northern limit
  // lands at about 0.
  const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * size;
  return {x, y};
}

LatLng unproject(Point world, double zoom) {
  const double size = worldSize(zoom);
  const double lon = world.x / size * 360.0 - 180.0;
  // Runs from π at the top edge to −π at the bottom, undoing the scaling of y in project.
  const double n = std::numbers::pi * (1.0 - 2.0 * world.y / size);
  const double lat = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
  return {lat, lon};
}

int tilesPerSide(int z) { return 1 << z; }

TileId tileAt(LatLng p, int z) {
  const Point w = project(p, z);
  const int n = tilesPerSide(z);
  // Longitude 180 falls just past the last column: at zoom 2 it gives 1024 / 256 = 4, held to 3.
  const int x = std::clamp(int(std::floor(w.x / kTileSize)), 0, n - 1);
  const int y = std::clamp(int(std::floor(w.y / kTileSize)), 0, n - 1);
  return {z, x, y};
}

LatLng tileNorthWest(const TileId& t) { return unproject({t.x * kTileSize, t.y * kTileSize}, t.z); }

// At zoom 3, row 2 from the north is 8 − 1 − 2 = 5 from the south.
int tmsRow(int z, int y) { return tilesPerSide(z) - 1 - y; }

double metresPerPixel(double latitude, double zoom) {
  return std::cos(clampLatitude(latitude) * std::numbers::pi / 180.0) * 2.0 * std::numbers::pi * kEarthRadius /
         worldSize(zoom);
}

}  // namespace platform::map
