// The route finder client against a loopback server: login and route request as they reach the
// server, canned answers in ISO-8859-1, a refused login, a server that never answers, an account
// with form-special characters; the answer reader's line rules; and the route built from an answer
// over a real navigation database.

#include "brenmoor/plan/route_finder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/plan/plan_route.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/data/user_db_fixture.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/plan/route_finder_fixture.h"

namespace brenmoor {
namespace {

using platform::http::FormFields;
using platform::http::HttpClient;
using platform::http::testing::decodeFormBody;
using platform::http::testing::TestServer;
using platform::testing::runTask;
using namespace std::chrono_literals;

// Drives PlanRoute::fromPreferred and RouteFinder against a loopback server whose canned replies
// are set per path, then reads back the requests it recorded. SetUp points the service at that
// server and stores an account, so a fixture test starts from a working login and answer and
// replaces just the part it examines. The base fixture owns the settings, the databases and the
// server, and its SetUp has to run first because it initialises the settings written here. The
// answer reader is tested apart, on plain text without a server.
constexpr const char* kCookie = "PHPSESSID=8f2c1; path=/; HttpOnly";
// Logan (KBOS) and a point with nothing near, with Latin-1 text around them ("Départ", "°").
const std::string kAnswer =
    "<html><body>D\xE9part KBOS \xB0<br>\r\n"
    "<td>BOS</td><td>N42&deg;21'46.60\" W71&deg;0'22.80\"</td>\r\n"
    "<td>CROSS</td><td>N41&deg;30'0.00\"\tW72&deg;15'0.00\"</td>\n"
    "</body></html>\n";

class RouteFinderTest : public test::RouteFinderFixture {
 protected:
  void SetUp() override {
    RouteFinderFixture::SetUp();
    runTask(settings_.setServiceHost(Service::RouteFinder, server_.baseUrl()));
    runTask(settings_.setRouteFinderUser("pilot one"));
    runTask(settings_.setRouteFinderPassword("s3cret"));
    // Both replies are defaults: a test that calls reply() again for the same path, as the 403 and
    // 500 cases do, gets its own answer instead.
    server_.reply(RouteFinder::kLoginPath, 200, "welcome", {{"Set-Cookie", kCookie}});
    server_.reply(RouteFinder::kRoutePath, 200, kAnswer, {{"Content-Type", "text/html; charset=ISO-8859-1"}});
  }

  // Runs the whole path from text to route and waits for it. The two "3000" values are the lowest
  // and highest altitude and reach the server as minalt and maxalt.
  std::shared_ptr<PlanRoute> preferred(const std::string& text) {
    return runTask(PlanRoute::fromPreferred(text, "3000", "3000", finder()));
  }
};

TEST_F(RouteFinderTest, LogsInThenAsksAndBuildsTheRouteFromTheAnswersCoordinates) {
  const auto route = preferred("KBOS KJFK");
  EXPECT_EQ(route->name, "New Plan");
  ASSERT_EQ(route->length(), 2);
  // The reader goes by position, not by the names in the answer: N42 21'46.60" W71 0'22.80"
  // becomes 42.362944, -71.006333, and the airport found there gives the waypoint its identifier.
  EXPECT_EQ(route->waypoints[0]->destination()->locationID, "KBOS") << "the airport at the point";
  const auto far = route->waypoints[1]->destination();
  EXPECT_EQ(far->type, "GPS") << "nothing near: a GPS point";
  // 41 + 30/60 is 41.5 and 72 + 15/60 is 72.25, negative for west. This line of the answer has a
  // tab between its two halves.
  EXPECT_NEAR(far->coordinate.latitude, 41.5, 1e-9);
  EXPECT_NEAR(far->coordinate.longitude, -72.25, 1e-9);

  const auto logins = server_.requestsTo(RouteFinder::kLoginPath);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].method, "POST");
  EXPECT_EQ(logins[0].query, "cmd=login");
  // Compared after decoding, so the fields and their order are fixed here, but not how the blank
  // in the user name is escaped.
  EXPECT_EQ(decodeFormBody(logins[0].body), (FormFields{{"uid", "pilot one"}, {"pwd", "s3cret"}}));

  const auto asks = server_.requestsTo(RouteFinder::kRoutePath);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].method, "POST");
  // The entire Set-Cookie value goes back, path and HttpOnly included, not just the name and value
  // pair.
  EXPECT_EQ(asks[0].header("Cookie"), kCookie) << "the login's cookie as received";
  // The expected dbid is computed at run time, because a literal cycle would go stale.
  EXPECT_EQ(decodeFormBody(asks[0].body),
            (FormFields{{"id1", "KBOS"}, {"id2", "KJFK"}, {"nats", "R"}, {"rnav", "Y"},
                        {"dbid", FaaDates::getCurrentCycle()}, {"easet", "Y"}, {"lvl", "L"}, {"minalt", "3000"},
                        {"maxalt", "3000"}}));
}

TEST_F(RouteFinderTest, TheAccountTravelsOnlyInTheBodyWhateverItsCharacters) {
  // Sent raw, these characters would change the form: & separates fields, = ends a name, and + and
  // % are themselves part of the escaping.
  const std::string password = "p&ss#w=rd +%";
  runTask(settings_.setRouteFinderPassword(password));
  runTask(settings_.setRouteFinderUser("a=b&c"));
  preferred("KBOS KJFK");
  const auto logins = server_.requestsTo(RouteFinder::kLoginPath);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(decodeFormBody(logins[0].body), (FormFields{{"uid", "a=b&c"}, {"pwd", password}}));
  EXPECT_EQ(logins[0].body.find('#'), std::string::npos);
  // The query still holds the command alone, so neither the user nor the password has leaked into
  // the address.
  EXPECT_EQ(logins[0].path + "?" + logins[0].query, std::string(RouteFinder::kLoginPath) + "?cmd=login");
}

TEST_F(RouteFinderTest, ARefusedLoginStillAsksWithoutASession) {
  // The refusal carries the same cookie as a good login, so the empty Cookie header below shows
  // that the status decides, not the presence of a cookie.
  server_.reply(RouteFinder::kLoginPath, 403, "no", {{"Set-Cookie", kCookie}});
  const auto route = preferred("KBOS KJFK");
  const auto asks = server_.requestsTo(RouteFinder::kRoutePath);
  ASSERT_EQ(asks.size(), 1u);
  EXPECT_EQ(asks[0].header("Cookie"), "");
  EXPECT_EQ(route->length(), 2);
}

TEST_F(RouteFinderTest, WordsAndAnswersThatGiveNoRoute) {
  EXPECT_EQ(preferred("KBOS")->length(), 0);
  EXPECT_EQ(preferred("")->length(), 0);
  EXPECT_TRUE(server_.requests().empty()) << "fewer than two words send nothing";

  // The double blank yields an empty word between the airports. The ids are the first two words
  // with text in them, so KLGA is neither of them.
  preferred("KBOS  KJFK KLGA");
  const auto asks = server_.requestsTo(RouteFinder::kRoutePath);
  ASSERT_EQ(asks.size(), 1u);
  const auto form = decodeFormBody(asks[0].body);
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"id1", "KBOS"}));
  EXPECT_EQ(form[1], (std::pair<std::string, std::string>{"id2", "KJFK"})) << "the empty word is no airport";

  // The body is still the readable answer with two points, so only the status can make this
  // request come back empty.
  server_.reply(RouteFinder::kRoutePath, 500, kAnswer);
  const auto failed = runTask(finder().findRoute("KBOS", "KJFK", "3000", "3000"));
  EXPECT_TRUE(failed.points.empty());
  EXPECT_NE(failed.failure.find("500"), std::string::npos) << failed.failure;
  // Through PlanRoute the same failure shows up as a route of length 0, not as an exception.
  EXPECT_EQ(preferred("KBOS KJFK")->length(), 0);
}

TEST_F(RouteFinderTest, AServerThatNeverAnswersEndsAtTheTimeOut) {
  // A client of its own, since the fixture's would wait five seconds for each silent path.
  HttpClient impatient(platform::http::ClientConfig{.timeout = 300ms});
  // The route path goes silent first, while the login still answers. That setting is not taken
  // back, so in the second round both paths are silent.
  for (const char* hung : {RouteFinder::kRoutePath, RouteFinder::kLoginPath}) {
    SCOPED_TRACE(hung);
    server_.neverAnswer(hung);
    const auto answer = runTask(RouteFinder(settings_, impatient).findRoute("KBOS", "KJFK", "3000", "3000"));
    EXPECT_TRUE(answer.points.empty());
    EXPECT_FALSE(answer.failure.empty());
  }
}

TEST_F(RouteFinderTest, OnlyHttpsOrALoopbackServerIsAsked) {
  struct Case {
    std::string host;
    std::string failure;  // the failure, or how it starts
  };
  const std::string refused = RouteFinder::kAddressRefused;
  // "127.0.0.1:<port>" of the live test server: a request that slipped through would be recorded.
  const std::string live = server_.baseUrl().substr(std::string("http://").size());
  const Case cases[] = {{"", RouteFinder::kNotSet},
                        {"http://routes.example.com", refused},
                        {"ftp://127.0.0.1", refused},
                        {"http://127.0.0.1:1@routes.example.com", refused},
                        {"http://pilot@" + live, refused},
                        {"http://routes.example.com@" + live, refused}};
  for (const auto& c : cases) {
    runTask(settings_.setServiceHost(Service::RouteFinder, c.host));
    const auto answer = runTask(finder().findRoute("KBOS", "KJFK", "3000", "3000"));
    EXPECT_TRUE(answer.failure.starts_with(c.failure)) << c.host << ": " << answer.failure;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST(RouteFinderAnswer, OneCoordinatePerLineUntilOneCannotBeRead) {
  const auto boston = Coordinate{42 + 21 / 60.0 + 47.5 / 3600, -(71 + 20.0 / 3600)};
  struct Case {
    const char* what;
    std::string text;
    std::vector<Coordinate> points;
  };
  const std::string line = "N42&deg;21'47.50\" W71&deg;0'20.00\"";
  // Two outcomes are easy to confuse. A line that does not match, or whose point is south, east or
  // beyond the poles, is skipped and reading goes on. A line that matches but holds a number that
  // cannot be read, such as no degrees or seconds of only a point, ends the reading and keeps the
  // points before it. Digits may be missing on one side of the point: ".5" is 0.5 and "20." is 20.
  const std::vector<Case> cases = {
      {"one point", line, {boston}},
      {"text around it, the second on the line ignored", "fix " + line + " N1&deg;0'0.0\" W1&deg;0'0.0\" end", {boston}},
      {"south or east skipped", "S42&deg;21'47.50\" W71&deg;0'20.00\"\nN42&deg;21'47.50\" E71&deg;0'20.00\"\n" + line,
       {boston}},
      {"every line ending", line + "\r\n" + line + "\r" + line + "\n" + line, {boston, boston, boston, boston}},
      {"no blank between, or tabs", "N42&deg;21'47.50\"W71&deg;0'20.00\"\nN42&deg;21'47.50\" \t W71&deg;0'20.00\"",
       {boston, boston}},
      {"half a second number", "N42&deg;21'.5\" W71&deg;0'20.\"", {{42 + 21 / 60.0 + 0.5 / 3600, -(71 + 20.0 / 3600)}}},
      {"an empty degree ends the reading", line + "\nN&deg;21'47.50\" W71&deg;0'20.00\"\n" + line, {boston}},
      {"a seconds value of only a point ends it", line + "\nN42&deg;21'.\" W71&deg;0'20.00\"\n" + line, {boston}},
      {"off the earth skipped", "N95&deg;0'0.0\" W71&deg;0'0.0\"\n" + line, {boston}},
      {"no seconds point: no match", "N42&deg;21'47\" W71&deg;0'20\"", {}},
  };
  for (const auto& c : cases) {
    const auto got = RouteFinder::parseAnswer(c.text);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(got.size(), c.points.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].latitude, c.points[i].latitude, 1e-12) << c.what;
      EXPECT_NEAR(got[i].longitude, c.points[i].longitude, 1e-12) << c.what;
    }
  }
  // Checks the expected point itself against decimals worked out separately: 42 + 0.35 + 0.013194
  // is 42.363194.
  EXPECT_NEAR(boston.latitude, 42.363194, 1e-6);
  EXPECT_NEAR(boston.longitude, -71.005556, 1e-6);
}

}  // namespace
}  // namespace brenmoor
