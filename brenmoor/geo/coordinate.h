#pragma once
// A point on the earth in degrees, north and east positive.

namespace brenmoor {

struct Coordinate {
  static constexpr double kDegreesToRadians = 0.017453292519943295;

  double latitude = 0;
  double longitude = 0;

  double latitudeRadians() const { return latitude * kDegreesToRadians; }
  double longitudeRadians() const { return longitude * kDegreesToRadians; }

  bool operator==(const Coordinate&) const = default;
};

}  // namespace brenmoor
