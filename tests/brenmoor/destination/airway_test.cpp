/*
 * Checks how a route along an airway is expanded into the points between entry and exit, and how
 * entry, exit and crossing points are located. Airways are built in memory from coordinate lists,
 * and Airway::find returns new destinations whose secondary names are filled in later. Distances
 * come from the GeoCalculations singleton, so its units are set before each test.
 */
#include "brenmoor/destination/airway.h"

#include <gtest/gtest.h>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"

using namespace brenmoor;

namespace {

// Every point carries the airway's own name and type. An empty list is allowed and leaves the
// airway itself at a default coordinate.
std::shared_ptr<AirwayDestination> airway(const std::string& name, const std::vector<Coordinate>& coordinates) {
  auto first = coordinates.empty() ? Coordinate{} : coordinates.front();
  auto a = std::make_shared<AirwayDestination>(name, "Airway", name, first);
  for (const auto& c : coordinates) a->points.push_back(std::make_shared<Destination>(name, "Airway", name, c));
  return a;
}

DestinationPtr at(Coordinate c) { return std::make_shared<Destination>("P", "YREP-PT", "P", c); }

std::vector<Coordinate> coordinatesOf(const DestinationList& list) {
  std::vector<Coordinate> out;
  for (const auto& d : list) out.push_back(d->coordinate);
  return out;
}

class AirwayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>(UnitConversion::kMaritime));
  }
  // Neighbours are one degree of longitude apart, about 49 nautical miles at this latitude, well
  // inside the 500 mile limit on a step.
  const Coordinate A{35, -100}, B{35, -99}, C{35, -98}, D{35, -97}, E{35, -96};
};

}  // namespace

TEST_F(AirwayTest, ExpansionBetweenEntryAndExit) {
  auto v = airway("V4", {A, B, C, D, E});
  struct Case {
    Coordinate from, to;
    // Entry and exit themselves are left out, and the points come in the direction of travel: C to
    // A steps back from index 2 to 0 and yields only B.
    std::vector<Coordinate> expected;
  } cases[] = {
      {C, A, {B}},
      {A, E, {B, C, D}},
      {E, A, {D, C, B}},
      {A, B, {}},
      {C, C, {}},
      {A, {40, -90}, {}},  // exit not on the airway
  };
  for (const auto& c : cases) {
    auto points = Airway::find(at(c.from), *v, at(c.to));
    EXPECT_EQ(coordinatesOf(points), c.expected);
    for (const auto& p : points) {
      EXPECT_EQ(p->locationID, "V4");
      EXPECT_EQ(p->type, "Airway");
      EXPECT_EQ(p->facilityName, "V4");
    }
  }
  EXPECT_TRUE(Airway::find(at(A), *airway("EMPTY", {}), at(E)).empty());
}

TEST_F(AirwayTest, FarPointsAreDroppedAndNotMeasuredFrom) {
  const Coordinate far{60, -60};  // far more than 500 nautical miles from B
  auto v = airway("J1", {A, B, far, C, D});
  // C is measured from B, the last point kept. Measured from the dropped point it would be too far
  // and be lost as well.
  EXPECT_EQ(coordinatesOf(Airway::find(at(A), *v, at(D))), (std::vector<Coordinate>{B, C}));
  EXPECT_EQ(coordinatesOf(Airway::find(at(D), *v, at(A))), (std::vector<Coordinate>{C, B}));
}

TEST_F(AirwayTest, PointsAreNamedFromTheNavigationDatabase) {
  // Without a navigation database every point is named by its coordinate text.
  auto v = airway("V4", {A, B, C, D});
  auto points = Airway::find(at(A), *v, at(D));
  ASSERT_EQ(points.size(), 2u);
  // Names arrive after find has returned, so the loop has to run before they can be read.
  ASSERT_TRUE(platform::testing::runUntil([&] { return points[1]->secondaryName.has_value(); }));
  EXPECT_EQ(*points[0]->secondaryName, Destination::toSexagesimal(B));
  EXPECT_EQ(*points[1]->secondaryName, Destination::toSexagesimal(C));
}

TEST_F(AirwayTest, CrossingAirways) {
  auto v4 = airway("V4", {A, B, C, D, E});
  auto v77 = airway("V77", {{36, -98}, C, {34, -98}});
  auto j2 = airway("J2", {{40, -100}, {40, -99}});
  EXPECT_EQ(Airway::findIntersectionOfAirways(*v4, *v77), C);
  EXPECT_FALSE(Airway::findIntersectionOfAirways(*v4, *j2));
  // An airway passed as the entry resolves to the point it shares with the other one, while a
  // plain destination resolves to its own coordinate.
  EXPECT_EQ(Airway::findPoint(*v77, *v4), C);
  EXPECT_EQ(Airway::findPoint(*at(D), *v4), D);
  // A plain destination of type "Airway" is just a point.
  Destination plain("V77", "Airway", "V77", {36, -98});
  EXPECT_EQ(Airway::findPoint(plain, *v4), (Coordinate{36, -98}));

  // Entering V4 from the airway V77 (at C) and leaving at E.
  EXPECT_EQ(coordinatesOf(Airway::find(v77, *v4, at(E))), (std::vector<Coordinate>{D}));
  // From an airway with no point in common: nothing.
  EXPECT_TRUE(Airway::find(j2, *v4, at(E)).empty());
}

TEST_F(AirwayTest, IndexOfACoincidingPoint) {
  auto v = airway("V4", {A, B, C, B});
  EXPECT_EQ(Airway::findIndex(*v, B), 1);  // the first of equal distances
  EXPECT_EQ(Airway::findIndex(*v, C), 2);
  // The shift of 0.0000001 degrees is about 1 cm, while the 0.001 degrees in the next check is
  // about 111 m and no longer counts as the same point.
  EXPECT_EQ(Airway::findIndex(*v, {35.0000001, -98}), 2);  // a centimetre off rounds to 0 m
  EXPECT_EQ(Airway::findIndex(*v, {35.001, -98}), -1);
  EXPECT_EQ(Airway::findIndex(*airway("EMPTY", {}), A), -1);
}
