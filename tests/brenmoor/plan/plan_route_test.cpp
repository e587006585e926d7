// The route model over plain destinations and scripted sources (position, airspeed, winds): the
// split into passed, current and next, legs and totals, expansion of airways and procedures,
// passage, insertion, index checks and copying. The magnetic variation of the aircraft's point is
// read from a real navigation database file.

#include "brenmoor/plan/plan_route.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

namespace brenmoor {
namespace {

using platform::testing::runUntil;

// The id is also what locationID returns, so the expected lists in the tests can be written as
// plain ids.
DestinationPtr point(const std::string& id, double lat, double lon, const std::string& type = "YRNAV-WP") {
  return std::make_shared<Destination>(id, type, id, Coordinate{lat, lon});
}

GeoPosition at(double lat, double lon) {
  GeoPosition p;
  p.latitude = lat;
  p.longitude = lon;
  return p;
}

// The sources read the fixture's members each time they are called, so a test steers the route by
// assigning position, tas or wind and then causing a recomputation. They capture the fixture
// itself, so a route given these sources must not outlive it.
class PlanRouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GeoCalculations is one instance for the whole process. The units are set before each test so
    // that distances and speeds don't depend on what ran earlier.
    GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime"));
    route.setSources(sources());
  }

  PlanRoute::Sources sources() {
    PlanRoute::Sources s;
    s.position = [this] { return position; };
    s.trueAirspeed = [this] { return tas; };
    s.fuelBurn = [] { return 12.0; };
    s.winds = [this](const Coordinate& c, int hour, double altitude) {
      // Each request is noted before it is answered, so a test can check for which point, hour and
      // altitude the route wanted a wind.
      windAsks.push_back({c, hour, altitude});
      return wind;
    };
    s.recordRecent = [this](const Destination& d) { recent.push_back(d.locationID); };
    return s;
  }

  // Entries of plain waypoints, in order.
  void fill(const DestinationList& destinations) {
    // Each append recomputes the route, so filling three entries already leaves requests in
    // windAsks. The first entry added becomes the current one and stays so while the others
    // follow.
    for (const auto& d : destinations) route.addWaypoint(Waypoint(d));
  }

  std::vector<std::string> ids(const DestinationList& list) const {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d->locationID);
    return out;
  }
  std::vector<std::string> entryIds() const {
    std::vector<std::string> out;
    for (const auto& w : route.waypoints) out.push_back(w->destination()->locationID);
    return out;
  }
  double distance(const Coordinate& a, const Coordinate& b) const {
    return GeoCalculations::instance().calculateDistance(a, b);
  }

  struct Ask {
    Coordinate point;
    int hour;
    double altitude;
  };

  PlanRoute route{"Test"};
  // South-west of A and not on any entry, so a leg from the aircraft has another length than the
  // leg between the two entries.
  GeoPosition position = at(41.9, -71.6);
  double tas = 120;
  PlanRoute::Wind wind;
  std::vector<Ask> windAsks;
  std::vector<std::string> recent;
  // A and B lie on one parallel, half a degree apart: about 30 × cos 42° = 22 nautical miles. C is
  // north-east of B, so the two legs differ in course and length.
  DestinationPtr a = point("A", 42.0, -71.5);
  DestinationPtr b = point("B", 42.0, -71.0);
  DestinationPtr c = point("C", 42.5, -70.5);
};

TEST_F(PlanRouteTest, AnEmptyRouteHasNothingButStillCounts) {
  // The counter is how listeners learn of a recomputation. It moves by one even with no entries,
  // so a view is also told when a route has become empty.
  const auto before = route.change.value();
  route.update();
  EXPECT_EQ(route.change.value(), before + 1);
  EXPECT_TRUE(route.allDestinations.empty());
  EXPECT_TRUE(route.nextDestinations.empty());
  EXPECT_TRUE(route.pathPassed.empty() && route.pathCurrent.empty() && route.pathNext.empty() &&
              route.pathNextFine.empty());
  EXPECT_FALSE(route.totals);
  EXPECT_FALSE(route.currentWaypoint);
  EXPECT_TRUE(route.getPathFromLocation(position).empty());
  EXPECT_FALSE(route.getLastWaypoint());
  EXPECT_FALSE(route.isNotEmpty());
}

TEST_F(PlanRouteTest, OneEntryHasNoLegNoTotalsAndNoLines) {
  const auto before = route.change.value();
  route.addDirectTo(Waypoint(a));
  EXPECT_EQ(route.change.value(), before + 2) << "addDirectTo recomputes in its append and again";
  EXPECT_EQ(route.currentWaypoint, route.waypoints[0]);
  // The figures of a leg are stored on the destination it ends at. Nothing comes before A and it
  // isn't flown to from the aircraft, so it has none.
  EXPECT_FALSE(a->calculations);
  EXPECT_FALSE(route.totals);
  EXPECT_TRUE(route.pathPassed.empty() && route.pathCurrent.empty() && route.pathNext.empty());
  // Noted once, although the route was recomputed twice: the recent list follows the call and not
  // the recomputations.
  EXPECT_EQ(recent, (std::vector<std::string>{"A"}));

  // A totals record made earlier stays, all zero.
  route.addWaypoint(Waypoint(b));
  ASSERT_TRUE(route.totals);
  route.removeWaypointAt(1);
  ASSERT_TRUE(route.totals);
  EXPECT_EQ(route.totals->distance, 0);
  EXPECT_EQ(route.totals->time, 0.0);
}

TEST_F(PlanRouteTest, FirstEntryCurrentTotalsCoverTheWholeRoute) {
  fill({a, b, c});
  ASSERT_EQ(route.currentWaypoint, route.waypoints[0]);
  EXPECT_FALSE(a->calculations);
  ASSERT_TRUE(b->calculations && c->calculations);
  EXPECT_EQ(b->calculations->from, a) << "no leg starts at the aircraft";
  EXPECT_EQ(c->calculations->from, b);
  ASSERT_TRUE(route.totals);
  EXPECT_DOUBLE_EQ(route.totals->distance, b->calculations->distance + c->calculations->distance);
  EXPECT_DOUBLE_EQ(*route.totals->time, *b->calculations->time + *c->calculations->time);
  EXPECT_DOUBLE_EQ(*route.totals->fuel, *b->calculations->fuel + *c->calculations->fuel);
  // The total ground speed is the plain mean of the legs and is not weighted by their length: legs
  // at 100 and 140 give 120 however long each is.
  EXPECT_DOUBLE_EQ(*route.totals->groundSpeed, (*b->calculations->groundSpeed + *c->calculations->groundSpeed) / 2);
  // The heading in the totals is that of the leg being flown. With the first entry current there
  // is no such leg, so it is zero.
  EXPECT_EQ(route.totals->magneticHeading, 0.0);
  EXPECT_TRUE(route.pathCurrent.empty());
  // The line ahead starts at A, which is current, while the list of next destinations leaves A
  // out: a line needs both ends of its first leg.
  EXPECT_EQ(route.pathNext.front(), a->coordinate);
  EXPECT_EQ(route.pathNext.back(), c->coordinate);
  EXPECT_EQ(ids(route.nextDestinations), (std::vector<std::string>{"B", "C"}));
}

TEST_F(PlanRouteTest, TheLegFlownStartsAtTheAircraftWithTheWindOfItsFirstPoint) {
  fill({a, b, c});
  // Altitude and forecast hour are set before setCurrentWaypoint, whose recomputation passes them
  // on to the wind source and the legs.
  route.altitude = 5500;
  route.fore = 12;
  wind = {270.0, 20.0};
  // Drops the requests made while the route was filled, so that the count below covers the single
  // recomputation of setCurrentWaypoint.
  windAsks.clear();
  route.setCurrentWaypoint(1);

  EXPECT_EQ(ids(route.allDestinations), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(ids(route.nextDestinations), (std::vector<std::string>{"C"}));
  ASSERT_TRUE(b->calculations);
  const auto& flown = *b->calculations;
  // The start of the flown leg is a destination made up from the aircraft's position, with the
  // coordinate's text as its id, since no entry stands there.
  EXPECT_EQ(flown.from->type, "GPS");
  EXPECT_EQ(flown.from->coordinate, position.coordinate());
  EXPECT_EQ(flown.from->locationID, Destination::toSexagesimal(position.coordinate()));
  EXPECT_NEAR(flown.distance, distance(position.coordinate(), b->coordinate), 0.05);
  EXPECT_EQ(flown.trueAirspeed, 120);
  EXPECT_EQ(flown.fuelBurn, 12);
  EXPECT_EQ(flown.altitude, 5500);
  EXPECT_EQ(flown.wind, "270@20");
  ASSERT_EQ(windAsks.size(), 2u) << "one wind per leg";
  EXPECT_EQ(windAsks[0].point, a->coordinate) << "the wind of the leg's first destination, not the aircraft's";
  EXPECT_EQ(windAsks[0].hour, 12);
  EXPECT_EQ(windAsks[0].altitude, 5500);
  EXPECT_EQ(c->calculations->from, b);

  ASSERT_TRUE(route.totals);
  EXPECT_DOUBLE_EQ(route.totals->distance, flown.distance + c->calculations->distance);
  EXPECT_EQ(route.totals->magneticHeading, flown.magneticHeading);
  EXPECT_TRUE(route.pathPassed.empty()) << "one passed destination is no line";
  // The line drawn for the current leg runs from entry to entry, A to B, although the figures of
  // that leg start at the aircraft.
  EXPECT_EQ(route.pathCurrent.front(), a->coordinate);
  EXPECT_EQ(route.pathCurrent.back(), b->coordinate);
  EXPECT_EQ(route.pathNext.front(), b->coordinate);
  EXPECT_EQ(route.pathNext.back(), c->coordinate);
  EXPECT_GT(route.pathNextFine.size(), route.pathNext.size()) << "about one point per mile";
  // The last waypoint is the one before the current entry, the last one passed, and not the end of
  // the route: B is current, so it is A.
  EXPECT_EQ(route.getLastWaypoint(), route.waypoints[0]);
  EXPECT_TRUE(route.isCurrent(1));
}

TEST_F(PlanRouteTest, PassageIsAGrowingDistanceUnderTwoMiles) {
  struct Case {
    std::vector<double> distances;
    int passedAt;  // -1: never
  };
  // In the first case the distance falls to 1.7 and then grows to 1.75, still under 2, so the
  // fourth reading, index 3, reports the passage. A single reading can't report one, as there is
  // nothing to compare it with: 0.5 then 0.6 passes at index 1.
  const Case cases[] = {
      {{1.9, 1.8, 1.7, 1.75}, 3},
      {{2.5, 2.4, 2.6}, -1},
      {{1.5, 2.0, 2.1}, -1},  // grows, but not under 2
      {{1.0, 1.0, 1.0}, -1},  // hovering over it
      {{0.5, 0.6}, 1},
  };
  for (const auto& c : cases) {
    // A new Passage for each case, because it remembers the previous distance. Its target plays no
    // part, since the distances are handed in directly.
    Passage p({0, 0});
    int passedAt = -1;
    for (std::size_t i = 0; i < c.distances.size() && passedAt < 0; ++i) {
      if (p.updateDistance(c.distances[i])) passedAt = static_cast<int>(i);
    }
    EXPECT_EQ(passedAt, c.passedAt) << ::testing::PrintToString(c.distances);
  }
}

TEST_F(PlanRouteTest, GroundSpeedZeroLeavesTimeAndFuelUnknownAheadToo) {
  // Set before the entries go in, because each append computes the legs with the airspeed of that
  // moment.
  tas = 0;
  fill({a, b, c});
  ASSERT_TRUE(b->calculations && route.totals);
  EXPECT_FALSE(b->calculations->time);
  EXPECT_FALSE(b->calculations->fuel);
  // One leg with unknown time makes the sum unknown, where counting it as zero would show too
  // short a flight. The distance doesn't depend on speed and is still added up.
  EXPECT_FALSE(route.totals->time);
  EXPECT_FALSE(route.totals->fuel);
  EXPECT_GT(route.totals->distance, 0);
}

TEST_F(PlanRouteTest, OneDestinationTwiceIsFlownFromTheAircraftAndKeepsTheLaterLeg) {
  const auto y = point("Y", 42.3, -70.7);
  fill({c, a, y, a});
  route.setCurrentWaypoint(1);
  ASSERT_TRUE(a->calculations);
  // A is one object with one set of figures, but two legs end at it: the flown one and the one
  // from Y. What remains is the leg from the aircraft, so the current row shows the distance still
  // to fly.
  EXPECT_EQ(a->calculations->from->type, "GPS");
  EXPECT_EQ(y->calculations->from, a);
  EXPECT_NEAR(a->calculations->distance, distance(position.coordinate(), a->coordinate), 0.05);
}

// An airway V1 of five points p0..p4 on a line east, and its entry between two points on it.
class AirwayRouteTest : public PlanRouteTest {
 protected:
  // The base SetUp comes first, since it sets the units and gives the route its sources. Each
  // point in ends has the coordinate of the airway point with the same index but is another object
  // with another id, so an entry can be matched to the airway only by position.
  void SetUp() override {
    PlanRouteTest::SetUp();
    airway = std::make_shared<AirwayDestination>("V1", "Airway", "V1", Coordinate{40, -75});
    for (int i = 0; i < 5; ++i) {
      airway->points.push_back(point("V1", 40, -75 + i * 0.5, "Airway"));
      ends.push_back(point("E" + std::to_string(i), 40, -75 + i * 0.5));
    }
  }
  std::shared_ptr<AirwayDestination> airway;
  DestinationList ends;
};

TEST_F(AirwayRouteTest, AnAirwayBetweenTwoOfItsPointsIsFlownPointByPointAndRestartsOnEdit) {
  const auto after = point("Z", 40.5, -72);
  fill({ends[0], airway, ends[4], after});
  const auto& entry = *route.waypoints[1];
  // E0 and E4 are entries themselves, so only p1, p2 and p3 go into the expansion. With E0, E4 and
  // Z that makes the six destinations checked below.
  ASSERT_EQ(entry.expansion.size(), 3u) << "the points strictly between";
  EXPECT_EQ(entry.expansion[0]->coordinate, airway->points[1]->coordinate);
  EXPECT_EQ(entry.expansion[0]->type, "Airway");
  EXPECT_EQ(route.allDestinations.size(), 6u);

  route.setCurrentWaypoint(1);
  EXPECT_EQ(route.currentWaypoint->destination(), entry.expansion[0]);
  EXPECT_NEAR(route.pathCurrent.front().latitude, ends[0]->coordinate.latitude, 1e-9);
  EXPECT_NEAR(route.pathCurrent.front().longitude, ends[0]->coordinate.longitude, 1e-9);
  // Inside an expanded airway, advance moves the index of the entry and leaves the entry current.
  // From index 1, the next two calls reach index 2 and then leave the airway for entry 2.
  route.advance();
  EXPECT_EQ(entry.expansionIndex, 1);
  EXPECT_EQ(route.currentWaypoint, route.waypoints[1]);
  route.advance();
  route.advance();
  EXPECT_EQ(route.currentWaypoint, route.waypoints[2]) << "after the last point, the next entry";

  // Picks the entry and the point within it in one call. It also makes the index 2, so that the
  // return to 0 after the edit can be seen.
  route.setCurrentWaypointFromDestination(entry.expansion[2]);
  EXPECT_EQ(entry.expansionIndex, 2);
  route.addWaypoint(Waypoint(point("W", 41, -71)));
  EXPECT_EQ(route.waypoints[1]->expansionIndex, 0) << "an edit starts the airway over";
}

TEST_F(AirwayRouteTest, AnAirwayFirstLastOrOffItsPointsIsNotExpandedAndIsStepppedOver) {
  const auto off = point("OFF", 45, -60);
  // Each route lacks one end of the stretch to fly: no entry before the airway, none after it, or
  // a next entry that isn't one of its points.
  const std::vector<DestinationList> routes = {{airway, ends[4]}, {ends[0], airway}, {ends[0], airway, off}};
  for (const auto& r : routes) {
    PlanRoute other("Other", sources());
    for (const auto& d : r) other.addWaypoint(Waypoint(d));
    for (const auto& w : other.waypoints) EXPECT_TRUE(w->expansion.empty());
    EXPECT_EQ(other.allDestinations.size(), r.size() - 1) << "the airway adds no destination";
  }
  // Current, it has nothing to fly to but its own first point, and advance goes past it.
  PlanRoute other("Other", sources());
  // The airway is added first and so becomes the current entry, which the checks below depend on.
  for (const auto& d : routes[0]) other.addWaypoint(Waypoint(d));
  EXPECT_TRUE(other.pathCurrent.empty());
  ASSERT_TRUE(other.passage);
  EXPECT_EQ(other.passage->target, airway->coordinate);
  other.advance();
  EXPECT_EQ(other.currentWaypoint, other.waypoints[1]);
}

TEST_F(PlanRouteTest, AProcedureStandsForItsFixesNamedAfterIt) {
  auto procedure = std::make_shared<ProcedureDestination>("KBOS.ILS04R", "Procedure", "KBOS.ILS04R",
                                                          Coordinate{42.2, -71.3});
  procedure->points = {point("CELTK", 42.2, -71.3, "Procedure"), point("LUCOS", 42.25, -71.15, "Procedure")};
  fill({a, procedure});
  const auto& expansion = route.waypoints[1]->expansion;
  // All the fixes of a procedure are taken, even with no entry after it, where an airway needs a
  // neighbour on both sides to know which points to fly.
  ASSERT_EQ(expansion.size(), 2u);
  EXPECT_EQ(expansion[1]->locationID, "KBOS.ILS04R");
  EXPECT_EQ(expansion[1]->secondaryName, "LUCOS");
  EXPECT_EQ(expansion[1]->coordinate, procedure->points[1]->coordinate);
  // The expansion renames its fixes after the procedure. On shared objects that would also rename
  // the procedure's own points.
  EXPECT_NE(expansion[1], procedure->points[1]) << "new destinations";
  EXPECT_EQ(route.allDestinations.size(), 3u);
}

TEST_F(PlanRouteTest, InsertionGoesWhereThePointFitsBest) {
  // One degree apart along the equator, so the place where a point belongs can be read from its
  // longitude.
  const auto e0 = point("E0", 0, 0), e1 = point("E1", 0, 1), e2 = point("E2", 0, 2), e3 = point("E3", 0, 3);
  struct Case {
    const char* what;
    DestinationList entries;
    Coordinate inserted;
    std::vector<std::string> expected;
  };
  // In the fourth case the point is 0.1 degrees off the middle of the leg from E1 to E2 and goes
  // between them. In the fifth the route goes out and back over the same line, so both legs are
  // equally near and the first wins.
  const Case cases[] = {
      {"one entry: in front", {e0}, {0, 1}, {"N", "E0"}},
      {"beyond the last", {e0, e1, e2, e3}, {0, 4}, {"E0", "E1", "E2", "E3", "N"}},
      {"beyond the first", {e0, e1, e2, e3}, {0, -1}, {"N", "E0", "E1", "E2", "E3"}},
      {"beside leg 2", {e0, e1, e2, e3}, {0.1, 1.5}, {"E0", "E1", "N", "E2", "E3"}},
      {"two legs as near: the earlier", {e0, e2, point("E0b", 0, 0)}, {0.1, 1}, {"E0", "N", "E2", "E0b"}},
  };
  for (const auto& c : cases) {
    PlanRoute r("Insert", sources());
    for (const auto& d : c.entries) r.addWaypoint(Waypoint(d));
    // The last entry is made current first, so that the checks can see insertWaypoint set the
    // first entry as current again.
    r.setCurrentWaypoint(static_cast<int>(c.entries.size()) - 1);
    r.insertWaypoint(Waypoint(point("N", c.inserted.latitude, c.inserted.longitude)));
    std::vector<std::string> got;
    for (const auto& w : r.waypoints) got.push_back(w->destination()->locationID);
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(r.currentWaypoint, r.waypoints[0]) << c.what;
  }
}

TEST_F(PlanRouteTest, IndexesOutOfRangeChangeNothingAlsoWhileACopyGrowsTheRoute) {
  fill({a, b, c});
  route.setCurrentWaypoint(1);
  // The list holds shared pointers, so comparing it later also detects an entry replaced by an
  // equal one. Of the bad indexes, 3 is the length itself, the first one past the end.
  const auto entries = route.waypoints;
  const auto current = route.currentWaypoint;
  for (int bad : {-1, 3, 99}) {
    EXPECT_FALSE(route.removeWaypointAt(bad)) << bad;
    route.moveWaypoint(bad, 0);
    route.moveWaypoint(0, bad);
    route.setCurrentWaypoint(bad);
    route.setCurrentWaypointFromDestinationIndex(bad);
    route.replaceDestination(bad, {0, 0});
    EXPECT_FALSE(route.isCurrent(bad));
  }
  EXPECT_EQ(route.waypoints, entries);
  EXPECT_EQ(route.currentWaypoint, current);

  // A listener that holds the row it last saw while another route is copied in entry by entry.
  PlanRoute other("Other", sources());
  for (const auto& d : {c, b, a, point("D", 43, -70), point("F", 43.5, -69)}) other.addWaypoint(Waypoint(d));
  std::vector<int> lengths;
  // Holds 2 when the copy starts. The first notice comes at length 1, so the listener asks for row
  // 2 of a one-entry route, and its second request, at lastRow + 3, lies past the end at each of
  // the five steps.
  int lastRow = route.length() - 1;
  auto listener = route.change.addListener([&] {
    lengths.push_back(route.length());
    route.isCurrent(lastRow);
    route.setCurrentWaypointFromDestinationIndex(lastRow + 3);
    lastRow = route.length() - 1;
  });
  route.altitude = 7000;
  route.fore = 24;
  route.copyFrom(other);
  // The old entries are gone before the first notice, and each append sends one. No notice comes
  // at length zero.
  EXPECT_EQ(lengths, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(route.name, "Other");
  // A copy takes the name and the entries but keeps the altitude and forecast hour of the
  // receiving route, hence values set just before.
  EXPECT_EQ(route.altitude, 7000);
  EXPECT_EQ(route.fore, 24);
  // Sharing the entries means that a change to one, such as its expansion index, shows in both
  // routes.
  EXPECT_EQ(route.waypoints, other.waypoints) << "the same entry objects";
  route.setCurrentWaypoint(0);
  EXPECT_EQ(entryIds(), (std::vector<std::string>{"C", "B", "A", "D", "F"}));

  // Clearing the entries before reading the source would lose them here, as source and target are
  // the same list.
  route.copyFrom(route);
  EXPECT_EQ(route.length(), 5) << "a route copied into itself keeps its entries";
  route.copyFrom(PlanRoute("Empty"));
  EXPECT_TRUE(route.allDestinations.empty() && route.pathNext.empty()) << "and one copied from nothing shows nothing";
}

TEST_F(PlanRouteTest, ADestinationThatLeftTheRouteIsNotKeptAliveByItsFigures) {
  std::weak_ptr<Destination> gone, withBuilder;
  {
    // The local pointer ends with this block, so afterwards only the route and the figures of its
    // legs can keep D alive. The weak pointer watches this without taking part.
    auto d = point("D", 42.2, -70.9);
    gone = d;
    fill({a, d, b, d});  // the same object twice: its legs refer to each other
    route.setCurrentWaypoint(1);
  }
  // The higher index goes first, so that index 1 still means the other occurrence of D.
  route.removeWaypointAt(3);
  route.removeWaypointAt(1);
  EXPECT_TRUE(gone.expired());

  {
    // The builder is destroyed at the end of this block, while the route goes on using the same
    // entries and has computed its own figures for them.
    PlanRoute builder("Builder", sources());
    auto e = point("E", 42.3, -70.8);
    withBuilder = e;
    builder.addWaypoint(Waypoint(c));
    builder.addWaypoint(Waypoint(e));
    route.copyFrom(builder);
  }
  ASSERT_FALSE(withBuilder.expired());
  EXPECT_TRUE(withBuilder.lock()->calculations) << "the builder takes back only its own figures";
  route.copyFrom(PlanRoute("Empty"));
  EXPECT_TRUE(withBuilder.expired());
}

TEST_F(PlanRouteTest, TheAircraftsPointHasTheVariationOfItsPlace) {
  // Made before the points, because a destination starts looking up its variation when it is
  // created, and the wait below relies on that lookup finding this database.
  testing::TempNavDb db;  // geo cell 42 N 71 W: variation 14.5 W
  position = at(42.1, -71.1);
  const auto from = point("LUCOS", 42.25, -71.15);
  const auto to = point("BOSOX", 42.4, -70.8);
  ASSERT_TRUE(runUntil([&] { return from->geoVariation && to->geoVariation; }));
  fill({from, to});
  route.setCurrentWaypoint(1);
  // The aircraft's point gets its variation later than the leg is first computed, so the test runs
  // the loop until the leg has been computed again with it.
  ASSERT_TRUE(runUntil([&] { return to->calculations && to->calculations->variation < -14; }))
      << "variation " << to->calculations->variation;
  EXPECT_DOUBLE_EQ(to->calculations->variation, -14.5);
  const double course = to->calculations->course;
  // West variation is negative and is subtracted, so the magnetic course is larger than the true
  // one. The remainder keeps it below 360: a course of 350 gives 364.5, which is 4.5.
  EXPECT_NEAR(to->calculations->magneticCourse, std::fmod(course + 14.5, 360.0), 1e-9);
  // No waiting after this call: the recomputation makes a new aircraft point, and its variation
  // must be there at once, or the figures would jump with each tick.
  route.update();
  EXPECT_DOUBLE_EQ(to->calculations->variation, -14.5) << "the next second's new point has it at once";
}

}  // namespace
}  // namespace brenmoor
