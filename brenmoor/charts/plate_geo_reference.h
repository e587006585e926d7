#pragma once
// Where a point lies on a geo-referenced plate, in the plate picture's pixels, and which way true
// north points there. The numbers are the plate's geo-reference as the plate loader reads it:
//   dx | dy | lon0 | lat0    x = (lon - lon0) * dx, y = (lat - lat0) * dy; the plate is north-up
//   a | b | c | d | e | f    x = (a*lon + c*lat + e) / 2, y = (b*lon + d*lat + f) / 2
// Any other count places every point at the origin, north-up.

#include <vector>

namespace brenmoor {

struct PlatePixel {
  double x = 0;
  double y = 0;
  bool operator==(const PlatePixel&) const = default;
};

PlatePixel platePixel(const std::vector<double>& geoReference, double latitude, double longitude);

// Degrees clockwise from the plate's up direction to true north at the point: 0 for a four-number
// reference; for an affine map the direction to the point 0.1 degree of latitude north of it.
double plateNorthAngle(const std::vector<double>& geoReference, double latitude, double longitude);

}  // namespace brenmoor
