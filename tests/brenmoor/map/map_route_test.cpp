// The route operations the map's markers use: making a destination current by its index, replacing
// it by a GPS point while dragged and by the nearest database point when released, and the path
// from the aircraft to the current destination.

#include <gtest/gtest.h>

#include <memory>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/plan/plan_route.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "platform/async/testing/run_loop.h"

namespace brenmoor {
namespace {

using platform::testing::runUntil;

class MapRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime"));
    a = Destination::fromLatLng({38, -97});
    b = Destination::fromLatLng({38.5, -97.5});
    route.addDirectTo(Waypoint(a));
    route.addDirectTo(Waypoint(b));
    // An airway entry of two points, flown at its first.
    airwayPoints = {std::make_shared<Destination>("V1", "Airway", "V1", Coordinate{39, -98}),
                    std::make_shared<Destination>("V1", "Airway", "V1", Coordinate{39.5, -98.5})};
    auto airway = std::make_shared<Destination>("V1", "Airway", "V1", Coordinate{39, -98});
    route.waypoints.push_back(std::make_shared<Waypoint>(airway, airwayPoints, 0));
    route.update();
  }

  testing::TempNavDb db;
  PlanRoute route{"Test"};
  DestinationPtr a, b;
  DestinationList airwayPoints;
};

TEST_F(MapRouteTest, CurrentByDestinationIndexIncludingAnAirwaysPoint) {
  ASSERT_EQ(route.allDestinations.size(), 4u);
  route.setCurrentWaypointFromDestinationIndex(0);
  EXPECT_EQ(route.currentWaypoint, route.waypoints[0]);
  route.setCurrentWaypointFromDestinationIndex(3);
  EXPECT_EQ(route.currentWaypoint, route.waypoints[2]);
  EXPECT_EQ(route.waypoints[2]->expansionIndex, 1) << "the airway's point of that index";
  for (int bad : {-1, 4, 100}) {
    route.setCurrentWaypointFromDestinationIndex(bad);
    EXPECT_EQ(route.currentWaypoint, route.waypoints[2]) << bad;
  }
}

TEST_F(MapRouteTest, DragReplacesByAGpsPointAndLeavesAirwayPointsAlone) {
  const auto changes = route.change.value();
  route.replaceDestination(1, {38.6, -97.6});
  ASSERT_EQ(route.waypoints.size(), 3u);
  const auto& moved = route.waypoints[1]->enteredDestination;
  EXPECT_NE(moved, b);
  EXPECT_EQ(moved->type, "GPS");
  EXPECT_EQ(moved->coordinate, (Coordinate{38.6, -97.6}));
  EXPECT_EQ(moved->facilityName, Destination::toSexagesimal({38.6, -97.6}));
  EXPECT_EQ(route.currentWaypoint, route.waypoints[0]) << "the first entry becomes current";
  EXPECT_GT(route.change.value(), changes);

  // The airway's points as the map shows them, restored after the recomputation above.
  route.waypoints[2]->expansion = airwayPoints;
  route.update();
  const auto before = route.waypoints;
  const auto unchanged = route.change.value();
  route.replaceDestination(2, {40, -99});  // a point of the airway
  route.replaceDestination(-1, {40, -99});
  route.replaceDestination(9, {40, -99});
  EXPECT_EQ(route.waypoints, before);
  EXPECT_EQ(route.waypoints[2]->expansion, airwayPoints);
  EXPECT_EQ(route.change.value(), unchanged);
}

TEST_F(MapRouteTest, ReleaseTakesTheNearestDatabasePointOrAGpsPointNamedGps) {
  // Released on Salina: the airport, read in full.
  route.replaceDestinationFromDb(1, {38.7911, -97.6521});
  ASSERT_TRUE(runUntil([&] { return route.waypoints[1]->enteredDestination != b; }));
  const auto airport = std::dynamic_pointer_cast<AirportDestination>(route.waypoints[1]->enteredDestination);
  ASSERT_TRUE(airport);
  EXPECT_EQ(airport->locationID, "KSLN");

  // Released where nothing is near: a GPS point whose facility name is "GPS".
  route.replaceDestinationFromDb(0, {37, -95});
  ASSERT_TRUE(runUntil([&] { return route.waypoints[0]->enteredDestination != a; }));
  EXPECT_EQ(route.waypoints[0]->enteredDestination->type, "GPS");
  EXPECT_EQ(route.waypoints[0]->enteredDestination->facilityName, "GPS");
}

TEST_F(MapRouteTest, PathFromThePositionToTheCurrentDestination) {
  route.setCurrentWaypointFromDestinationIndex(1);
  GeoPosition p;
  p.latitude = 38;
  p.longitude = -97;
  const auto path = route.getPathFromLocation(p);
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path.front(), (Coordinate{38, -97}));
  EXPECT_NEAR(path.back().latitude, 38.5, 1e-6);
  p.latitude = 38.5;
  p.longitude = -97.5;
  EXPECT_TRUE(route.getPathFromLocation(p).empty()) << "at the destination";
  PlanRoute empty("Empty");
  EXPECT_TRUE(empty.getPathFromLocation(p).empty());
}

}  // namespace
}  // namespace brenmoor
