#include "brenmoor/charts/plate_geo_reference.h"

#include <cmath>
#include <numbers>

namespace brenmoor {

namespace {
constexpr double kNorthStep = 0.1;  // degrees of latitude
}

PlatePixel platePixel(const std::vector<double>& g, double latitude, double longitude) {
  if (g.size() == 4) return {(longitude - g[2]) * g[0], (latitude - g[3]) * g[1]};
  // The division by 2 belongs to the stored format.
  if (g.size() == 6) return {(g[0] * longitude + g[2] * latitude + g[4]) / 2, (g[1] * longitude + g[3] * latitude + g[5]) / 2};
  return {};
}

double plateNorthAngle(const std::vector<double>& g, double latitude, double longitude) {
  if (g.size() != 6) return 0;
  const PlatePixel here = platePixel(g, latitude, longitude);
  const PlatePixel north = platePixel(g, latitude + kNorthStep, longitude);
  // Rows grow downwards: "up" on the plate is -y.
  return std::atan2(north.x - here.x, -(north.y - here.y)) * 180 / std::numbers::pi;
}

}  // namespace brenmoor
