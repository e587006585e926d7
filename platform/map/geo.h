#pragma once
// Web Mercator (the slippy-map scheme): geographic coordinates, world pixels and tile numbers.
//
// World pixels at a zoom z run from 0 to 256·2^z, x eastward from longitude −180 and y southward from
// latitude +85.0511° (the latitude where the projected world is square). Zoom may be fractional.
// Tile rows are counted from the north (XYZ); tmsRow() converts to rows counted from the south.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::map {

inline constexpr double kTileSize = 256.0;
inline constexpr double kMaxLatitude = 85.05112877980659;
// The sphere of the projection, in metres.
inline constexpr double kEarthRadius = 6378137.0;

struct LatLng {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  bool operator==(const LatLng&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
  Point operator*(double k) const { return {x * k, y * k}; }
};

double distance(Point a, Point b);

struct LatLngBounds {
  LatLng southWest;
  LatLng northEast;

  // The smallest bounds holding every point; the points must not be empty.
  static LatLngBounds fromPoints(const std::vector<LatLng>& points);
  void extend(LatLng p);
  bool contains(LatLng p) const;
  bool operator==(const LatLngBounds&) const = default;
};

struct TileId {
  int z = 0;
  int x = 0;
  int y = 0;  // row counted from the north
  bool operator==(const TileId&) const = default;
};

struct TileIdHash {
  std::size_t operator()(const TileId& t) const noexcept {
    return std::hash<std::uint64_t>()((std::uint64_t(t.z) << 58) ^ (std::uint64_t(std::uint32_t(t.x)) << 29) ^
                                      std::uint64_t(std::uint32_t(t.y)));
  }
};

// 256·2^zoom.
double worldSize(double zoom);
// The latitude clamped to the projection's square world.
double clampLatitude(double latitude);
// Longitude brought into [−180, 180).
double wrapLongitude(double longitude);

// Geographic point to world pixels at the zoom, and back.
Point project(LatLng p, double zoom);
LatLng unproject(Point world, double zoom);

// The tile that holds the point at an integral zoom.
TileId tileAt(LatLng p, int z);
// The north-west corner of a tile.
LatLng tileNorthWest(const TileId& t);
// The row of a tile counted from the south (TMS), which is also its inverse.
int tmsRow(int z, int y);
// Number of tiles along one side at zoom z.
int tilesPerSide(int z);

// Ground metres covered by one world pixel at the latitude and zoom.
double metresPerPixel(double latitude, double zoom);

}  // namespace platform::map
