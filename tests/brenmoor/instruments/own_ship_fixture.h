#pragma once
// A started shared state for the instrument tests: over a fresh folder of the test's own and a fake
// clock, the weather downloads of its start-up on a loopback server; and a route flown from a fix
// to an airport.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/destination.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/support/test_folder.h"

namespace brenmoor::test {

class OwnShipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = freshTestFolder("own-ship");
    auto config = testStorageConfig(root_, clock_);
    // The weather downloads of the start-up stay on loopback.
    storeServiceHost(root_ / "docs" / Storage::kDataFolderName, Service::AviationWeather, server_.baseUrl());
    storage_ = std::make_unique<Storage>(std::move(config));
    platform::testing::runTask(storage_->init());
  }
  // A test with screens or states over the shared state lets them go before it calls this.
  void TearDown() override {
    platform::testing::runUntilDatabaseQuiet();  // what they began ends while the shared state lives
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    platform::testing::runTask(data::MainDatabaseHelper::instance().setPath(""));
    std::filesystem::remove_all(root_);
  }

  // A route from a fix to an airport 1,000 ft high, neither with a variation, flown to the airport.
  void routeToAirport(const Coordinate& fixAt, const Coordinate& airportAt) {
    auto fix = std::make_shared<Destination>("FIXA", "YRNAV-WP", "FIXA", fixAt);
    auto airport = std::make_shared<AirportDestination>("KXYZ", "AIRPORT", "Test Field", airportAt);
    airport->elevation = 1000;
    fix->geoVariation = 0;
    airport->geoVariation = 0;
    storage_->route.addWaypoint(Waypoint(fix));
    storage_->route.addWaypoint(Waypoint(airport));
    storage_->route.setCurrentWaypoint(1);
  }

  std::filesystem::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  std::unique_ptr<Storage> storage_;
};

}  // namespace brenmoor::test
