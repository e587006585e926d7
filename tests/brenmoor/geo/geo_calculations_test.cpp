/*
 * Checks the geodesic formulas, the unit-aware distance, offset and bearing calls built on them,
 * and the unit and screen constants. The formulas are compared row by row with two reference
 * tables read from CSV fixtures; the rest is compared with values worked out by hand.
 * GeoCalculations is one shared instance that holds the source of the current units, so a test
 * that sets units has to clear them again before the next one runs. The fixture class does this
 * for its tests, and the inverse table test does it for itself.
 */
#include "brenmoor/geo/geo_calculations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "brenmoor/core/constants.h"
#include "platform/text/number_text.h"

using namespace brenmoor;

namespace {

// Splits on bare commas with no quoting, and drops the heading line. A file that cannot be opened
// gives an empty table, not an error, which is why callers first assert a minimum number of rows.
std::vector<std::vector<std::string>> readCsv(const std::string& name) {
  std::ifstream in(std::string(BRENMOOR_SOURCE_DIR) + "/tests/fixtures/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, ',')) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Throws instead of returning a default, so a damaged cell fails the test and is not compared as a
// plausible 0.
double num(const std::string& s) {
  auto v = platform::text::parseDouble(s);
  if (!v) throw std::runtime_error("bad number in table: " + s);
  return *v;
}

auto maritime() { return std::make_shared<const UnitConversion>("Maritime"); }
auto imperial() { return std::make_shared<const UnitConversion>("Imperial"); }

// Every test here starts in nautical units. The empty source set afterwards puts the shared
// instance back to having no units, the state in which distance gives its fallback and the other
// calls throw.
class GeoCalculationsTest : public ::testing::Test {
 protected:
  void SetUp() override { geo().setUnits(maritime()); }
  void TearDown() override { geo().setUnitsSource({}); }
  static GeoCalculations& geo() { return GeoCalculations::instance(); }
};

}  // namespace

// Columns are start latitude and longitude, end latitude and longitude, reference metres, and the
// expected outcome. Vincenty's inverse iteration is known not to settle for some nearly antipodal
// points, so an empty result is a correct answer for rows marked that way.
TEST(GeodesyReference, VincentyInverseMatchesGeodSolveWithinOneMetre) {
  const auto rows = readCsv("geodesy_inverse.csv");
  ASSERT_GT(rows.size(), 200u) << "reference table missing or short";
  int nonConvergent = 0;
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 6u);
    const Coordinate from{num(r[0]), num(r[1])}, to{num(r[2]), num(r[3])};
    const double reference = num(r[4]);
    const auto metres = geodesy::vincentyDistance(from, to);
    SCOPED_TRACE(r[0] + "," + r[1] + " -> " + r[2] + "," + r[3]);
    if (r[5] == "distance") {
      ASSERT_TRUE(metres.has_value());
      EXPECT_LE(std::fabs(geodesy::roundMetres(*metres) - reference), 1.0) << *metres << " vs " << reference;
    } else {
      ASSERT_EQ(r[5], "no-convergence");
      ++nonConvergent;
      EXPECT_FALSE(metres.has_value());
      // When the formula gives no result, the fallback 12450 comes back unconverted: it is the
      // same number in nautical and in statute miles.
      GeoCalculations::instance().setUnits(maritime());
      EXPECT_EQ(GeoCalculations::instance().calculateDistance(from, to), 12450);
      GeoCalculations::instance().setUnits(imperial());
      EXPECT_EQ(GeoCalculations::instance().calculateDistance(from, to), 12450);
      GeoCalculations::instance().setUnitsSource({});
    }
  }
  // Without this minimum, a table that had lost its no-convergence rows would pass with the
  // fallback never tried.
  EXPECT_GE(nonConvergent, 5);
}

TEST(GeodesyReference, VincentyDirectMatchesGeodSolveWithinOneMetre) {
  const auto rows = readCsv("geodesy_direct.csv");
  ASSERT_GT(rows.size(), 50u);
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 6u);
    SCOPED_TRACE(r[0] + "," + r[1] + " az " + r[2] + " s " + r[3]);
    // The table has the azimuth before the distance, but the call takes the distance first, hence
    // r[3] before r[2]. The end point is checked by its distance from the reference, so longitudes
    // of 180 and -180 count as the same place.
    const auto end = geodesy::vincentyDestination({num(r[0]), num(r[1])}, num(r[3]), num(r[2]));
    ASSERT_TRUE(end.has_value());
    EXPECT_GE(end->longitude, -180);
    EXPECT_LE(end->longitude, 180);
    EXPECT_LT(geodesy::haversineDistance(*end, {num(r[4]), num(r[5])}), 1.0);
  }
}

TEST(Geodesy, HaversineOnTheEquatorialSphere) {
  // One degree of the 6,378,137 m sphere is 111,319.49 m.
  EXPECT_NEAR(geodesy::haversineDistance({0, 0}, {0, 1}), 111319.49, 0.01);
  EXPECT_EQ(geodesy::haversineDistance({12, 34}, {12, 34}), 0);
  // Halves round away from zero; adding 0.5 and taking the floor would turn -2.5 into -2.
  EXPECT_EQ(geodesy::roundMetres(2.5), 3);
  EXPECT_EQ(geodesy::roundMetres(-2.5), -3);
}

TEST_F(GeoCalculationsTest, DistancesAreWholeMetresInTheUserUnit) {
  const Coordinate a{40.6413, -73.7781}, b{33.9416, -118.4085};
  // Metres are rounded before the conversion, so 1000.4 m gives 1000 * 0.000539957 = 0.539957.
  // Rounding after it, or not at all, would miss these expected values.
  const double metres = std::round(*geodesy::vincentyDistance(a, b));
  EXPECT_DOUBLE_EQ(geo().calculateDistance(a, b), metres * 0.000539957);
  EXPECT_DOUBLE_EQ(geo().calculateFastDistance(a, b), std::round(geodesy::haversineDistance(a, b)) * 0.000539957);
  geo().setUnits(imperial());
  EXPECT_DOUBLE_EQ(geo().calculateDistance(a, b), metres * 0.000621371);
  // Coincident points have to give exactly 0. Vincenty's formula divides by the sine of the angle
  // between the points, which is 0 here.
  EXPECT_EQ(geo().calculateDistance(a, a), 0);
  EXPECT_EQ(geo().calculateFastDistance(a, a), 0);
}

TEST_F(GeoCalculationsTest, WithoutUnitsDistanceFallsBackAndTheOthersFail) {
  geo().setUnitsSource({});
  EXPECT_EQ(geo().calculateDistance({0, 0}, {1, 1}), 12450);
  EXPECT_THROW(geo().calculateFastDistance({0, 0}, {1, 1}), GeodesyError);
  EXPECT_THROW(geo().calculateOffset({0, 0}, 10, 90), GeodesyError);
  EXPECT_THROW(geo().findPoints({0, 0}, {1, 1}), GeodesyError);
  EXPECT_THROW(GeoCalculations::convertSpeed(10), GeodesyError);
  EXPECT_THROW(GeoCalculations::convertAltitude(10), GeodesyError);
  // The source is read on every call: a unit system set later is seen at once.
  std::shared_ptr<const UnitConversion> units;
  // The lambda holds the variable by reference and returns null at first, which acts like having
  // no source. One degree of the equator, 111319 m, then becomes 111319 * 0.000621371 = 69.17 once
  // the variable is set.
  geo().setUnitsSource([&units] { return units; });
  EXPECT_EQ(geo().calculateDistance({0, 0}, {0, 1}), 12450);
  units = imperial();
  EXPECT_NEAR(geo().calculateDistance({0, 0}, {0, 1}), 69.17, 0.01);
}

TEST_F(GeoCalculationsTest, FindPointsCountsAndEnds) {
  const Coordinate from{38, -97};
  // Equal ends give no points at all, not a single one.
  EXPECT_TRUE(geo().findPoints(from, from).empty());

  // 150 and 250 nautical miles due north.
  const Coordinate near = geo().calculateOffset(from, 150, 0);
  const Coordinate far = geo().calculateOffset(from, 250, 0);
  EXPECT_NEAR(geo().calculateDistance(from, near), 150, 0.001);
  EXPECT_EQ(geo().findPoints(from, near).size(), 2u);
  const auto three = geo().findPoints(from, far);
  // The count includes both ends, so three points are the start, the middle and the end. The ends
  // must match to 1e-9 degree, about a tenth of a millimetre.
  ASSERT_EQ(three.size(), 3u);
  EXPECT_NEAR(three.front().latitude, from.latitude, 1e-9);
  EXPECT_NEAR(three.front().longitude, from.longitude, 1e-9);
  EXPECT_NEAR(three.back().latitude, far.latitude, 1e-9);
  EXPECT_NEAR(three.back().longitude, far.longitude, 1e-9);
  EXPECT_NEAR(three[1].latitude, (from.latitude + far.latitude) / 2, 0.01);
  EXPECT_NEAR(three[1].longitude, -97, 1e-6);
  // A step of 1 unit gives one point per unit.
  EXPECT_EQ(geo().findPoints(from, far, 1).size(), 250u);
}

TEST_F(GeoCalculationsTest, OffsetAndBearing) {
  const Coordinate start{38, -97};
  for (double bearing : {0.0, 45.0, 135.0, 270.0, 359.0}) {
    SCOPED_TRACE(bearing);
    const Coordinate end = geo().calculateOffset(start, 100, bearing);
    EXPECT_NEAR(geo().calculateDistance(start, end), 100, 0.001);
    // The spherical initial bearing is within a few tenths of the ellipsoidal one here.
    const double diff = std::fabs(std::remainder(geo().calculateBearing(start, end) - bearing, 360));
    // The remainder above lies between -180 and 180, so for a bearing of 0 a computed 359.9 counts
    // as 0.1 off, not 359.9.
    EXPECT_LT(diff, 0.3);
  }
  // Due west reads 270, not -90.
  EXPECT_DOUBLE_EQ(geo().calculateBearing({0, 0}, {0, -1}), 270);
  EXPECT_DOUBLE_EQ(geo().calculateBearing({0, 0}, {1, 0}), 0);
  // An eastward offset across the antimeridian. The division makes the offset 50000 m, or 0.4492
  // degrees on the equator; 179.9 + 0.4492 = 180.3492, which wraps to -179.6508.
  const Coordinate across = geo().calculateOffset({0, 179.9}, 50000 / 1851.9993, 90);
  EXPECT_NEAR(across.longitude, -179.6508, 1e-3);
}

TEST(GeoCalculationsStatic, MagneticHeadingAndGeneralDirection) {
  struct Case {
    double trueDirection, variation, magnetic;
  };
  // Variation is subtracted and the result wrapped to 0 or more and below 360: 10 - 20 = -10 gives
  // 350, 90 - 400 = -310 gives 50, and 360 itself becomes 0.
  for (const Case& c : {Case{10, 20, 350}, Case{350, -20, 10}, Case{0, 0, 0}, Case{360, 0, 0}, Case{90, 400, 50},
                        Case{-30, -10, 340}}) {
    EXPECT_DOUBLE_EQ(GeoCalculations::getMagneticHeading(c.trueDirection, c.variation), c.magnetic)
        << c.trueDirection << " " << c.variation;
  }
  struct Dir {
    double bearing;
    const char* text;
  };
  // The text names the side the start lies on, opposite to the bearing: heading 0 leads north, so
  // the start is south of the target. The boundary cases show that a sector includes its upper
  // limit: 15 is still S, 15.5 is SW, 75 is still SW and 76 is W.
  for (const Dir& d : {Dir{0, "S of"}, Dir{15, "S of"}, Dir{15.5, "SW of"}, Dir{75, "SW of"}, Dir{76, "W of"},
                       Dir{105, "W of"}, Dir{106, "NW of"}, Dir{180, "N of"}, Dir{200, "NE of"}, Dir{270, "E of"},
                       Dir{300, "SE of"}, Dir{345, "SE of"}, Dir{346, "S of"}}) {
    EXPECT_EQ(GeoCalculations::getGeneralDirectionFrom(d.bearing, 0), d.text) << d.bearing;
  }
  // The variation is taken off first: true 25 with 10 east is magnetic 15.
  EXPECT_EQ(GeoCalculations::getGeneralDirectionFrom(25, 10), "S of");
}

TEST_F(GeoCalculationsTest, SpeedAndAltitude) {
  EXPECT_DOUBLE_EQ(GeoCalculations::convertSpeed(10), 19.4384);
  EXPECT_DOUBLE_EQ(GeoCalculations::convertAltitude(1000), 3280.84);
  // Speed follows the unit system, from knots to miles per hour, while altitude stays in feet in
  // both.
  geo().setUnits(imperial());
  EXPECT_DOUBLE_EQ(GeoCalculations::convertSpeed(10), 22.3694);
  EXPECT_DOUBLE_EQ(GeoCalculations::convertAltitude(1000), 3280.84);
}

TEST(UnitConversion, OnlyTheExactTextImperialSelectsStatuteMiles) {
  const UnitConversion imp("Imperial");
  // The factors are compared exactly because each direction is its own rounded constant, not a
  // computed reciprocal: 2.23694 * 0.44704 is slightly more than 1.
  EXPECT_EQ(imp.distanceToMeters, 1609.34);
  EXPECT_EQ(imp.metersToDistance, 0.000621371);
  EXPECT_EQ(imp.mpsToSpeed, 2.23694);
  EXPECT_EQ(imp.speedToMps, 0.44704);
  EXPECT_EQ(imp.nmToDistance, 1.15078);
  // Case and a trailing space both count. Text that does not match gives nautical units instead of
  // an error.
  for (const char* text : {"Maritime", "imperial", "", "Imperial ", "IMPERIAL"}) {
    const UnitConversion u(text);
    EXPECT_EQ(u.distanceToMeters, 1851.9993) << '"' << text << '"';
    EXPECT_EQ(u.metersToDistance, 0.000539957);
    EXPECT_EQ(u.mpsToSpeed, 1.94384);
    EXPECT_EQ(u.speedToMps, 0.514446);
    EXPECT_EQ(u.nmToDistance, 1);
    EXPECT_EQ(u.metersToFeet, 3.28084);
    EXPECT_EQ(u.feetToMeters, 0.3048);
  }
}

TEST(Constants, InstrumentStripHeight) {
  EXPECT_EQ(Constants::screenHeightForInstruments({600, 1200, 0}), 100);  // portrait
  EXPECT_EQ(Constants::screenHeightForInstruments({1280, 800, 0}), 100);  // landscape
  // The values fit a twelfth of the height in portrait and an eighth in landscape: 960 / 12 = 80,
  // where the landscape share would be 120.
  EXPECT_EQ(Constants::screenHeightForInstruments({960, 960, 0}), 80);    // square counts as portrait
  EXPECT_TRUE(Constants::isPortrait({960, 960, 0}));
  EXPECT_FALSE(Constants::isPortrait({961, 960, 0}));
}
