// Saved plans through a real user database file, and the text form, over a real navigation
// database: the stored row, loading forwards and reversed, destinations the database no longer has,
// malformed rows, and lines of identifiers and typed coordinates.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/plan/plan_route.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "tests/brenmoor/data/user_db_fixture.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

namespace brenmoor {
namespace {

using platform::db::Row;
using platform::testing::runTask;

// Takes routes out to a stored row or a line of text and back again. toMap() writes a name and a
// JSON list, the user database keeps them, and fromMap() rebuilds the route by looking each
// destination up again, with the stored values to fall back on. fromLine() and toString() do the
// same for plain words. Lookups run against a temporary navigation database that has KJFK added to
// it, and fixture routes are built from the same lookups.
constexpr const char* kMoreAirports =
    "INSERT INTO airports VALUES ('KJFK', 'JOHN F KENNEDY INTL', 'AIRPORT', 40.6398, -73.7789, '13', 'D8', '', '', "
    "'JFK', 'NY');";

class SavedPlanTest : public ::testing::Test {
 protected:
  // GeoCalculations is shared by the whole process, so the units are set for each test and not
  // inherited from one that ran earlier.
  void SetUp() override { GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime")); }

  DestinationPtr lookup(const std::string& word) {
    const auto found = runTask(data::MainDatabaseHelper::instance().findDestinations(word, true));
    // An empty result would make front() undefined, and the exception names the word the test data
    // lacks.
    if (found.empty()) throw std::runtime_error("no " + word + " in the test database");
    return runTask(DestinationFactory::make(found.front()));
  }

  static std::vector<std::string> types(const PlanRoute& route) {
    std::vector<std::string> out;
    for (const auto& w : route.waypoints) out.push_back(w->destination()->type);
    return out;
  }

  testing::TempNavDb navdb_{kMoreAirports};
  testing::TempUserDb userDb_;
  // Declared after userDb_ because members are initialised in order of declaration and this one
  // points into it.
  data::UserDatabaseHelper* user_ = &userDb_.helper();
};

TEST_F(SavedPlanTest, SavedAndLoadedForwardsAndReversedThroughTheUserDatabase) {
  // The route's own name differs from the one given to toMap() below, to show that the argument is
  // what gets stored.
  PlanRoute route("Kept under another name");
  for (const char* word : {"MHT", "V16", "PVD"}) route.addWaypoint(Waypoint(lookup(word)));
  route.addWaypoint(Waypoint(Destination::fromLatLng({42, -71.5})));
  ASSERT_EQ(route.waypoints[1]->expansion.size(), 1u) << "V16 from MHT to PVD passes BOS";
  // V16 becomes the current waypoint before the row is written. Its entry then carries the
  // position of BOS, 42.3574, -70.9896, the one point it expands to.
  route.setCurrentWaypoint(1);

  const Row row = route.toMap("Trip");
  EXPECT_EQ(platform::db::asText(row, "name"), "Trip");
  // An exact text comparison, so the order of the keys and the form of the numbers count too: the
  // latitude given as 42 has to come out as 42.0.
  EXPECT_EQ(platform::db::asText(row, "route"),
            R"([{"LocationID":"MHT","FacilityName":"MANCHESTER","Type":"VOR/DME","ARPLatitude":42.8684,)"
            R"("ARPLongitude":-71.3697},)"
            R"({"LocationID":"V16","FacilityName":"V16","Type":"Airway","ARPLatitude":42.3574,"ARPLongitude":-70.9896},)"
            R"({"LocationID":"PVD","FacilityName":"PROVIDENCE","Type":"VORTAC","ARPLatitude":41.7244,)"
            R"("ARPLongitude":-71.4295},)"
            R"({"LocationID":"0420000N,0713000W","FacilityName":"0420000N,0713000W","Type":"GPS",)"
            R"("ARPLatitude":42.0,"ARPLongitude":-71.5}])")
      << "the airway is stored as its point flown to";

  runTask(user_->addPlan(row));
  EXPECT_EQ(runTask(user_->getPlans()), std::vector<std::string>{"Trip"});
  const Row stored = runTask(user_->getPlan("Trip"));

  const auto forwards = runTask(PlanRoute::fromMap(stored, false));
  EXPECT_EQ(forwards->name, "Trip");
  EXPECT_EQ(forwards->toString(), "MHT V16 PVD 0420000N,0713000W");
  // The stored JSON has only text and numbers, so the specific class shows that the destination
  // was looked up again and not just copied from the row.
  EXPECT_TRUE(std::dynamic_pointer_cast<NavDestination>(forwards->waypoints[0]->destination())) << "read again";
  EXPECT_TRUE(std::dynamic_pointer_cast<AirwayDestination>(forwards->waypoints[1]->enteredDestination));
  EXPECT_TRUE(std::dynamic_pointer_cast<GpsDestination>(forwards->waypoints[3]->destination()));
  // Four waypoints and four destinations: V16 gives way to its single point BOS, between MHT and
  // PVD.
  EXPECT_EQ(forwards->allDestinations.size(), 4u) << "the airway expanded again";
  EXPECT_EQ(forwards->altitude, PlanRoute::kDefaultAltitudeFeet);

  // Uses the same stored row; the flag alone turns the order round, and the airway stays between
  // its two ends.
  const auto backwards = runTask(PlanRoute::fromMap(stored, true));
  EXPECT_EQ(backwards->toString(), "0420000N,0713000W PVD V16 MHT");
  EXPECT_EQ(types(*backwards), (std::vector<std::string>{"GPS", "VORTAC", "Airway", "VOR/DME"}));
}

TEST_F(SavedPlanTest, ADestinationTheDatabaseNoLongerHasComesBackAsStored) {
  const Row row{{"name", "Old"},
                {"route", R"([{"LocationID":"GONE","FacilityName":"Old Field","Type":"AIRPORT",)"
                          R"("ARPLatitude":40.5,"ARPLongitude":-80.25}])"}};
  const auto route = runTask(PlanRoute::fromMap(row, false));
  ASSERT_EQ(route->length(), 1);
  const auto d = route->waypoints[0]->destination();
  EXPECT_EQ(d->locationID, "GONE");
  EXPECT_EQ(d->facilityName, "Old Field");
  EXPECT_EQ(d->type, "AIRPORT");
  EXPECT_EQ(d->coordinate, (Coordinate{40.5, -80.25}));
  // The type text still says AIRPORT, but the object is a plain destination made from the stored
  // values, so the text alone does not prove that airport data is there.
  EXPECT_FALSE(std::dynamic_pointer_cast<AirportDestination>(d));
}

TEST_F(SavedPlanTest, AMalformedRowLoadsNothing) {
  // A complete entry, so that the case with a 7 after it shows one bad entry failing the whole
  // load and not just being skipped.
  const std::string good = R"({"LocationID":"X","FacilityName":"X","Type":"GPS","ARPLatitude":1.5,"ARPLongitude":2.5})";
  const std::vector<std::pair<const char*, Row>> cases = {
      {"no name", {{"route", "[]"}}},
      {"a name that is no text", {{"name", std::int64_t{3}}, {"route", "[]"}}},
      {"no route", {{"name", "P"}}},
      {"a route that is no JSON", {{"name", "P"}, {"route", "[{"}}},
      {"a route that is no array", {{"name", "P"}, {"route", "{}"}}},
      {"an entry that is no object", {{"name", "P"}, {"route", "[" + good + ",7]"}}},
      {"an entry without its type", {{"name", "P"}, {"route", R"([{"LocationID":"X","FacilityName":"X",)"
                                                               R"("ARPLatitude":1.5,"ARPLongitude":2.5}])"}}},
      {"a latitude as text", {{"name", "P"}, {"route", R"([{"LocationID":"X","FacilityName":"X","Type":"GPS",)"
                                                         R"("ARPLatitude":"1.5","ARPLongitude":2.5}])"}}},
  };
  for (const auto& [what, row] : cases) {
    auto loading = PlanRoute::fromMap(row, false);
    // The load is run to its end and then asked whether it failed, so a row that loads by mistake
    // is reported by its case name and the remaining rows are still tried.
    ASSERT_TRUE(platform::testing::runUntil([&] { return loading.done(); })) << what;
    EXPECT_TRUE(loading.failed()) << what;
  }
}

TEST_F(SavedPlanTest, TheTextFormAndALineOfIdentifiers) {
  EXPECT_EQ(PlanRoute("Empty").toString(), "");

  const auto route = runTask(PlanRoute::fromLine("KBOS  NOPE BOS KJFK"));
  EXPECT_EQ(route->name, "New Plan");
  EXPECT_EQ(route->toString(), "KBOS BOS KJFK") << "the unknown word and the empty one are left out";
  EXPECT_TRUE(std::dynamic_pointer_cast<AirportDestination>(route->waypoints[2]->destination()));

  // With no known word left the result is an empty route, not a failure.
  EXPECT_EQ(runTask(PlanRoute::fromLine(" NOPE  "))->length(), 0);
}

TEST_F(SavedPlanTest, TypedCoordinatesKeepEverySecondThroughTheTextForm) {
  // Every second and every minute value once, on both axes and in both hemispheres.
  std::string line;
  auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  for (int i = 0; i < 60; ++i) {
    // 7 and 11 share no factor with 60, so i * 7 and i * 11 modulo 60 each pass through all sixty
    // minute values, while the seconds count up on one axis and down on the other. For i = 1 the
    // word is 0110701N,1011158W: 11 degrees 07 minutes 01 second north, 101 degrees 11 minutes 58
    // seconds west. Latitudes run from 10 to 69 degrees and longitudes from 100 to 159, so each
    // word is a real place.
    const std::string word = "0" + two(10 + i % 70) + two((i * 7) % 60) + two(i) + (i % 2 ? "N" : "S") + ",1" +
                             two(i % 80) + two((i * 11) % 60) + two(59 - i) + (i % 3 ? "W" : "E");
    line += (line.empty() ? "" : " ") + word;
  }
  const auto route = runTask(PlanRoute::fromLine(line));
  EXPECT_EQ(route->length(), 60);
  // The coordinates are held as decimal degrees in between, where 11 07'01" is 11.116944 and a
  // bit. Cutting off instead of rounding on the way back could lose a second, and this comparison
  // would show it.
  EXPECT_EQ(route->toString(), line);
}

}  // namespace
}  // namespace brenmoor
