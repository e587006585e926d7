#include "brenmoor/charts/plate_geo_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace brenmoor;

namespace {

// A plate of `k` pixels a degree with (lat0, lon0) at pixel (x0, y0), turned so that true north
// points `turn` degrees clockwise from the picture's up, as the six stored numbers (which hold twice
// the map).
std::vector<double> turnedPlate(double turn, double k, double lat0, double lon0, double x0, double y0) {
  const double t = turn * std::numbers::pi / 180;
  // North-up pixels u = (lon - lon0) k, v = -(lat - lat0) k, then turned clockwise on the picture.
  const double a = k * std::cos(t), c = k * std::sin(t);
  const double b = k * std::sin(t), d = -k * std::cos(t);
  const double e = x0 - a * lon0 - c * lat0;
  const double f = y0 - b * lon0 - d * lat0;
  return {2 * a, 2 * b, 2 * c, 2 * d, 2 * e, 2 * f};
}

}  // namespace

TEST(PlateGeoReference, FourNumbersPlaceAPointNorthUp) {
  // 200 x 100 pixels at 100 pixels a degree from 38 N, 97 W.
  const std::vector<double> geo{100, -100, -97, 38};
  EXPECT_EQ(platePixel(geo, 37.5, -96), (PlatePixel{100, 50}));
  EXPECT_EQ(platePixel(geo, 38, -97), (PlatePixel{0, 0}));
  EXPECT_EQ(platePixel(geo, 37, -95), (PlatePixel{200, 100}));
  EXPECT_EQ(plateNorthAngle(geo, 37.5, -96), 0);
}

TEST(PlateGeoReference, SixNumbersFollowATurnedPlateAndItsNorth) {
  for (double turn : {0.0, 30.0, -30.0, 90.0, 180.0}) {
    SCOPED_TRACE(turn);
    const auto geo = turnedPlate(turn, 100, 38.8, -97.6, 300, 200);
    const PlatePixel here = platePixel(geo, 38.8, -97.6);
    EXPECT_NEAR(here.x, 300, 1e-6);
    EXPECT_NEAR(here.y, 200, 1e-6);
    // A tenth of a degree east lies 10 pixels along the turned east direction.
    const PlatePixel east = platePixel(geo, 38.8, -97.5);
    const double t = turn * std::numbers::pi / 180;
    EXPECT_NEAR(east.x - here.x, 10 * std::cos(t), 1e-6);
    EXPECT_NEAR(east.y - here.y, 10 * std::sin(t), 1e-6);
    EXPECT_NEAR(std::remainder(plateNorthAngle(geo, 38.8, -97.6) - turn, 360), 0, 1e-9);
  }
}

TEST(PlateGeoReference, OtherCountsPlaceEverythingAtTheOriginNorthUp) {
  for (const std::vector<double>& geo : {std::vector<double>{}, {1, 2, 3}, {1, 2, 3, 4, 5}}) {
    EXPECT_EQ(platePixel(geo, 37.5, -96), (PlatePixel{0, 0}));
    EXPECT_EQ(plateNorthAngle(geo, 37.5, -96), 0);
  }
}
