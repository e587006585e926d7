// The routes the plan actions make, over a real navigation database, a real user database and a
// loopback route finder: what is made, and the reason in words when nothing is.

#include "brenmoor/plan/plan_create.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/data/user_db_fixture.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/plan/route_finder_fixture.h"

namespace brenmoor {
namespace {

using platform::http::HttpClient;
using platform::http::testing::TestServer;
using platform::testing::runTask;
using namespace std::chrono_literals;

std::vector<std::string> idsOf(const PlanRoute& route) {
  std::vector<std::string> out;
  for (const auto& w : route.waypoints) out.push_back(w->destination()->locationID);
  return out;
}

// The finder has a user and a working login, but its host is left unset on purpose: the first
// checks for a preferred route rely on that.
class PlanCreateTest : public test::RouteFinderFixture {
 protected:
  void SetUp() override {
    RouteFinderFixture::SetUp();
    runTask(settings_.setRouteFinderUser("pilot"));
    server_.reply(RouteFinder::kLoginPath, 200, "welcome");
  }

  // Runs the request to its end and returns the result. The altitude is the same for every test,
  // since only the text and the server's answers vary.
  MadeRoute preferred(const std::string& text) { return runTask(createPreferred(text, "3000", finder(), {})); }
};

// An unknown word is skipped rather than failing the whole text, and the double space adds no
// empty entry, so three words give two waypoints. Only a text with no known word, or none at all,
// yields a reason instead of a route.
TEST_F(PlanCreateTest, AsEnteredTakesTheKnownWordsOrSaysNoneIsKnown) {
  const MadeRoute made = runTask(createAsEntered("KBOS NOWHERE  LWM", {}));
  ASSERT_TRUE(made.route);
  EXPECT_EQ(made.problem, "");
  EXPECT_EQ(idsOf(*made.route), (std::vector<std::string>{"KBOS", "LWM"}));

  for (const char* text : {"NOWHERE ELSE", ""}) {
    const MadeRoute none = runTask(createAsEntered(text, {}));
    EXPECT_FALSE(none.route) << text;
    EXPECT_EQ(none.problem, kNoKnownWaypoint) << text;
  }
}

// Takes the reasons in the order they are met. The text is checked before the host, so one airport
// gives its own reason even though no host is set yet.
TEST_F(PlanCreateTest, PreferredSaysWhyThereIsNoRoute) {
  EXPECT_EQ(preferred("KBOS").problem, kNeedTwoAirports);

  // No server set: the finder's own words.
  EXPECT_EQ(preferred("KBOS KBED").problem, RouteFinder::kNotSet);
  // Neither attempt got as far as the login.
  EXPECT_TRUE(server_.requests().empty());

  runTask(settings_.setServiceHost(Service::RouteFinder, server_.baseUrl()));
  // A page that arrives properly but holds no coordinates means that nothing was found, which is
  // reported differently from a request that failed.
  server_.reply(RouteFinder::kRoutePath, 200, "<html>No route</html>");
  const MadeRoute none = preferred("KBOS KBED");
  EXPECT_FALSE(none.route);
  EXPECT_EQ(none.problem, kFinderFoundNone);

  server_.reply(RouteFinder::kRoutePath, 500, "down");
  EXPECT_NE(preferred("KBOS KBED").problem, "") << "a failed request is not taken for an empty answer";

  server_.reply(RouteFinder::kRoutePath, 200,
                "<td>N42&deg;21'46.60\" W71&deg;0'22.80\"</td>\n<td>N42&deg;28'11.83\" W71&deg;17'20.51\"</td>\n");
  const MadeRoute made = preferred("KBOS KBED");
  ASSERT_TRUE(made.route) << made.problem;
  EXPECT_EQ(made.route->name, PlanRoute::kNewPlan);
  EXPECT_EQ(idsOf(*made.route), (std::vector<std::string>{"KBOS", "KBED"}));
}

// The plan is stored once and loaded in both directions, so the two results come from the same
// row.
TEST_F(PlanCreateTest, SavedPlansLoadAsStoredOrReversedAndAMissingOneSaysSo) {
  PlanRoute stored("Trip");
  for (const char* id : {"KBOS", "LWM", "KBED"}) {
    auto found = runTask(data::MainDatabaseHelper::instance().findDestinations(id, true));
    ASSERT_FALSE(found.empty()) << id;
    stored.waypoints.push_back(std::make_shared<Waypoint>(found.front()));
  }
  runTask(userDb_.helper().addPlan(stored.toMap("Trip")));

  const MadeRoute forwards = runTask(loadPlan(userDb_.helper(), "Trip", false, {}));
  ASSERT_TRUE(forwards.route) << forwards.problem;
  EXPECT_EQ(idsOf(*forwards.route), (std::vector<std::string>{"KBOS", "LWM", "KBED"}));
  const MadeRoute backwards = runTask(loadPlan(userDb_.helper(), "Trip", true, {}));
  ASSERT_TRUE(backwards.route);
  EXPECT_EQ(backwards.route->name, "Trip");
  EXPECT_EQ(idsOf(*backwards.route), (std::vector<std::string>{"KBED", "LWM", "KBOS"}));

  PlanRoute active("Old");
  // The active route starts with another name and no waypoints, so its name and its current first
  // waypoint both come from the route put in.
  replaceActiveRoute(active, *backwards.route);
  EXPECT_EQ(active.name, "Trip");
  EXPECT_TRUE(active.isCurrent(0));

  const MadeRoute missing = runTask(loadPlan(userDb_.helper(), "Nothing", false, {}));
  EXPECT_FALSE(missing.route);
  // Only the start is compared: it names the plan asked for, and what follows may vary.
  EXPECT_EQ(missing.problem.rfind("The plan Nothing could not be read", 0), 0u) << missing.problem;
}

}  // namespace
}  // namespace brenmoor
