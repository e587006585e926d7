// The active route inside a real shared state, driven by its one-second tick with a fake clock and
// positions pushed as fixes: passage and advance along a fixture route, the planning settings in the
// legs, and recent destinations in the user database.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/support/test_folder.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using platform::testing::runUntil;

class RouteTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test::freshTestFolder("route-tick");
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, clock_));
    runTask(storage_->init());
    GeoCalculations::instance().setUnits(storage_->units);
  }
  void TearDown() override {
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    fs::remove_all(root_);
  }

  void flyTo(double lat, double lon) { test::tickAt(*storage_, clock_, lat, lon, 60); }

  std::string currentId() const {
    const auto& w = storage_->route.currentWaypoint;
    return w ? w->destination()->locationID : "";
  }

  fs::path root_;
  platform::FakeClock clock_;
  std::unique_ptr<Storage> storage_;
};

TEST_F(RouteTickTest, PassingEachDestinationMovesOnUntilTheLast) {
  PlanRoute& route = storage_->route;
  for (const auto& [id, lon] : {std::pair{"A", -71.5}, {"B", -71.0}, {"C", -70.5}}) {
    route.addWaypoint(Waypoint(std::make_shared<Destination>(id, "YRNAV-WP", id, Coordinate{42.0, lon})));
  }
  route.setCurrentWaypoint(1);

  // Eastbound along the 42nd parallel, a sixtieth of a degree (about 0.74 mile) a second.
  double lon = -71.1;
  const auto changes = route.change.value();
  int ticks = 0;
  while (currentId() == "B" && ticks < 30) {
    flyTo(42.0, lon += 1.0 / 60);
    ++ticks;
  }
  EXPECT_EQ(currentId(), "C");
  EXPECT_GT(lon, -71.0) << "passed only once B lay behind";
  EXPECT_LT(lon, -71.0 + 2.0 / 45) << "and within two miles of it";
  EXPECT_GE(route.change.value() - changes, ticks) << "every tick recomputes";
  ASSERT_TRUE(route.totals);
  EXPECT_NEAR(route.totals->distance, GeoCalculations::instance().calculateDistance({42.0, lon}, {42.0, -70.5}), 0.05)
      << "the totals now start at the aircraft";

  // Past the last destination nothing changes but a fresh detector.
  while (lon < -70.4) flyTo(42.0, lon += 1.0 / 60);
  EXPECT_EQ(currentId(), "C");
  EXPECT_EQ(route.waypoints.size(), 3u);
}

TEST_F(RouteTickTest, LegsUseThePlanningSettingsAndEntriesBecomeRecent) {
  runTask(storage_->settings.setTas(150));
  runTask(storage_->settings.setFuelBurn(8.5));
  PlanRoute& route = storage_->route;
  route.addWaypoint(Waypoint(std::make_shared<Destination>("KSLN", "AIRPORT", "SALINA RGNL", Coordinate{38.79, -97.65})));
  route.addWaypoint(Waypoint(Destination::fromLatLng({39.5, -97.0})));
  flyTo(38.6, -97.7);
  const auto& leg = route.allDestinations.at(1)->calculations;
  ASSERT_TRUE(leg);
  EXPECT_EQ(leg->trueAirspeed, 150);
  EXPECT_EQ(leg->fuelBurn, 8.5);
  EXPECT_EQ(leg->altitude, 3000);

  ASSERT_TRUE(runUntil([&] { return runTask(storage_->userDatabase().getRecent()).size() == 2; }));
  const auto recent = runTask(storage_->userDatabase().getRecent());
  EXPECT_EQ(platform::db::asText(recent[1], "LocationID"), "KSLN");
}

}  // namespace
}  // namespace brenmoor
