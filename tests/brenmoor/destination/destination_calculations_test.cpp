/*
 * Checks the navigation figures of a single flight leg: course, wind correction, heading, ground
 * speed, time and fuel, and the text row made from them. Each test builds two points, passes them
 * to DestinationCalculations with airspeed, fuel rate, wind and altitude, and calls calculateTo
 * before reading any result. Values that have no solution stay unset and appear as "-" in the row.
 * The units of the GeoCalculations singleton are set before each test, since distances and speeds
 * are expected in nautical miles and knots.
 */
#include "brenmoor/destination/destination_calculations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"

using namespace brenmoor;

namespace {

class LegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>(UnitConversion::kMaritime));
  }
  // A destination whose variation lookup has already answered, so that a variation set by the test
  // stays.
  static DestinationPtr point(const std::string& id, Coordinate c, std::optional<double> variation = 0.0) {
    auto d = std::make_shared<Destination>(id, "GPS", id, c);
    EXPECT_TRUE(platform::testing::runUntil([&] { return d->geoVariation.has_value(); }));
    // Passing nullopt puts the point back to an unknown variation after the lookup has finished.
    d->geoVariation = variation;
    return d;
  }
};

// The expected angles and speeds are written to three decimals, so they can only be compared
// loosely.
constexpr double kTolerance = 0.01;

}  // namespace

TEST_F(LegTest, LegsWithWindsFromEverySide) {
  // A leg due north of 60 nautical miles.
  auto a = point("A", {35, -97});
  // Deriving the end point with the same geometry code makes the leg 60 miles at course 0, which
  // leaves the wind as the only thing that varies.
  auto b = point("B", GeoCalculations::instance().calculateOffset(a->coordinate, 60, 0));
  struct Case {
    const char* name;
    double tas;
    std::optional<double> windSpeed, windDirection;
    std::optional<double> wca, heading, gs;  // unset: unknown
    const char* windText;
  } cases[] = {
      {"no wind", 120, std::nullopt, std::nullopt, 0, 0, 120, "0@0"},
      {"head wind", 120, 20, 360, 0, 0, 100, "360@20"},
      {"tail wind", 100, 20, 180, 0, 0, 120, "180@20"},
      // 20 knots straight across a 100-knot course: asin(0.2) = 11.537 degrees into the wind and
      // 100 cos(11.537) = 97.98 knots along the course.
      {"crosswind from the left", 100, 20, 270, -11.537, 348.463, 97.980, "270@20"},
      {"crosswind from the right", 100, 20, 90, 11.537, 11.537, 97.980, "90@20"},
      {"quartering head wind", 100, 20, 45, 8.130, 8.130, 84.853, "45@20"},
      {"crosswind stronger than the airspeed", 100, 150, 90, std::nullopt, std::nullopt, std::nullopt, "90@150"},
      {"head wind as strong as the airspeed", 100, 100, 0, 0, 0, 0, "0@100"},
      {"head wind stronger than the airspeed", 100, 120, 0, 0, 0, -20, "0@120"},
      {"no airspeed, no wind", 0, std::nullopt, std::nullopt, 0, 0, 0, "0@0"},
      {"no airspeed, drifting with the wind", 0, 20, 180, 0, 0, 20, "180@20"},
      {"no airspeed, wind across", 0, 20, 90, std::nullopt, std::nullopt, std::nullopt, "90@20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DestinationCalculations leg(a, b, c.tas, 10, c.windSpeed, c.windDirection, 4500);
    leg.calculateTo();
    EXPECT_NEAR(leg.course, 0, 1e-9);
    EXPECT_NEAR(leg.distance, 60, 0.001);
    EXPECT_EQ(leg.wind, c.windText);
    EXPECT_EQ(leg.variation, 0);
    EXPECT_NEAR(leg.magneticCourse, 0, 1e-9);
    // These must be fatal checks, because the optionals are dereferenced below whenever the
    // expected value is set.
    ASSERT_EQ(leg.windCorrectionAngle.has_value(), c.wca.has_value());
    ASSERT_EQ(leg.magneticHeading.has_value(), c.heading.has_value());
    ASSERT_EQ(leg.groundSpeed.has_value(), c.gs.has_value());
    if (c.wca) {
      EXPECT_NEAR(*leg.windCorrectionAngle, *c.wca, kTolerance);
    }
    if (c.heading) {
      EXPECT_NEAR(*leg.magneticHeading, *c.heading, kTolerance);
    }
    if (c.gs) {
      EXPECT_NEAR(*leg.groundSpeed, *c.gs, kTolerance);
    }
    // For the first case this gives 60 * 3600 / 120 = 1800 seconds, and fuel at 10 per hour comes
    // to 5. A ground speed of exactly 0 belongs in the other branch, since it would divide by
    // zero.
    if (c.gs && *c.gs > 0) {
      ASSERT_TRUE(leg.time && leg.fuel);
      EXPECT_NEAR(*leg.time, leg.distance * 3600 / *leg.groundSpeed, 1e-6);
      EXPECT_NEAR(*leg.fuel, 10 * *leg.time / 3600, 1e-9);
    } else {
      // No way along the course, or no solution: unknown, never infinite.
      EXPECT_FALSE(leg.time);
      EXPECT_FALSE(leg.fuel);
      auto log = leg.getLog();
      EXPECT_EQ(log[11], "-");
      EXPECT_EQ(log[12], "-");
    }
  }
}

TEST_F(LegTest, LogRow) {
  auto a = point("KOKC", {35, -97});
  auto b = point("KICT", GeoCalculations::instance().calculateOffset(a->coordinate, 60, 0));
  DestinationCalculations calm(a, b, 120, 10, std::nullopt, std::nullopt, 4500);
  calm.calculateTo();
  EXPECT_EQ(calm.getLog(), (std::vector<std::string>{"KOKC", "KICT", "4500", "0", "0", "0", "0@0", "0", "0", "60",
                                                     "120", "0:30", "5.0"}));
  DestinationCalculations windy(a, b, 100, 8, 20, 270, 6500);
  windy.calculateTo();
  // Angles and speeds are rounded to whole numbers: -11.537 becomes -12 and 97.98 becomes 98. The
  // time is about 2204 seconds, or 36.7 minutes, and shows as 0:36 because minutes are cut, not
  // rounded. Fuel is 8 * 2204 / 3600, about 4.9.
  EXPECT_EQ(windy.getLog(), (std::vector<std::string>{"KOKC", "KICT", "6500", "0", "0", "0", "270@20", "-12", "348",
                                                      "60", "98", "0:36", "4.9"}));
  DestinationCalculations across(a, b, 100, 8, 150, 90, 6500);
  across.calculateTo();
  auto log = across.getLog();
  // The three cells are wind correction, heading and ground speed. Unknown values still take up
  // their place, so the row keeps its full number of columns.
  EXPECT_EQ(log[7], "-");
  EXPECT_EQ(log[8], "-");
  EXPECT_EQ(log[10], "-");
  EXPECT_EQ(static_cast<int>(log.size()), DestinationCalculations::columns);
}

TEST_F(LegTest, VariationTurnsCoursesAndHeadings) {
  auto a = point("A", {35, -97}, 10);
  auto east = GeoCalculations::instance().calculateOffset(a->coordinate, 60, 5);
  auto b = point("B", east, 10);
  DestinationCalculations leg(a, b, 120, 10, std::nullopt, std::nullopt, 3000);
  leg.calculateTo();
  EXPECT_NEAR(leg.course, 5, 0.05);
  EXPECT_EQ(leg.variation, 10);
  // Variation is subtracted from the course, and the result is brought back into the circle: 5 -
  // 10 = -5 becomes 355.
  EXPECT_NEAR(leg.magneticCourse, 355, 0.05);
  EXPECT_NEAR(*leg.magneticHeading, 355, 0.05);

  // Variation -3 (west) on a northbound leg gives magnetic course 3; a correction of -11.54 takes the
  // heading below 0, to 351.46.
  auto c = point("C", {35, -97}, -3);
  auto d = point("D", {36, -97}, -3);
  DestinationCalculations left(c, d, 100, 10, 20, 270, 3000);
  left.calculateTo();
  EXPECT_NEAR(left.magneticCourse, 3, 1e-9);
  EXPECT_NEAR(*left.magneticHeading, 351.463, kTolerance);
  EXPECT_EQ(left.getLog()[8], "351");
  // Unknown variations count as 0; the two ends are averaged.
  auto e = point("E", {35, -97}, std::nullopt);
  auto f = point("F", {36, -97}, 7);
  DestinationCalculations half(e, f, 100, 10, std::nullopt, std::nullopt, 3000);
  half.calculateTo();
  // The unknown end enters the average as 0, so (0 + 7) / 2 = 3.5; it is not left out, which would
  // give 7.
  EXPECT_EQ(half.variation, 3.5);
}

TEST_F(LegTest, SamePlaceChangesNothing) {
  auto a = point("A", {35, -97});
  auto b = point("B", {35, -97});
  DestinationCalculations leg(a, b, 120, 10, 20, 270, 4500);
  leg.calculateTo();
  // The wind text stays empty although a wind was given, because calculateTo leaves every result
  // at its initial value when both ends coincide. Time and ground speed are then a known 0, not
  // unset, so the row shows zeros and no "-".
  EXPECT_EQ(leg.wind, "");
  EXPECT_EQ(leg.distance, 0);
  EXPECT_EQ(leg.time, 0.0);
  EXPECT_EQ(leg.groundSpeed, 0.0);
  EXPECT_EQ(leg.getLog(), (std::vector<std::string>{"A", "B", "4500", "0", "0", "0", "", "0", "0", "0", "0", "0:00",
                                                    "0.0"}));
}

TEST(DestinationCalculations, TimeText) {
  struct Case {
    double seconds;
    // Seconds are rounded before the minutes are cut: 59.6 becomes 60 and gives 0:01, while 3599.4
    // becomes 3599 and stays at 0:59. Hours are not padded and do not wrap at 24.
    const char* text;
  } cases[] = {{0, "0:00"}, {3900, "1:05"}, {2520, "0:42"}, {43200, "12:00"}, {59.6, "0:01"}, {3599.4, "0:59"},
               {360000, "100:00"}};
  for (const auto& c : cases) EXPECT_EQ(DestinationCalculations::formatTime(c.seconds), c.text) << c.seconds;
}
