#pragma once
// A route finder over a real navigation database, a real user database and a loopback server, in
// maritime units. Tests add the host, account and answers they need in their own SetUp, after
// this one's.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/plan/route_finder.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/data/user_db_fixture.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

namespace brenmoor::test {

class RouteFinderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime"));
    platform::testing::runTask(settings_.initSettings(userDb_.helper()));
  }

  RouteFinder finder() { return RouteFinder(settings_, http_); }

  testing::TempNavDb navdb_;
  testing::TempUserDb userDb_;
  Secrets secrets_{500};
  AppSettings settings_{platform::RealClock::instance(), secrets_};
  platform::http::testing::TestServer server_;
  platform::http::HttpClient http_{platform::http::ClientConfig{.timeout = std::chrono::seconds(5)}};
};

}  // namespace brenmoor::test
