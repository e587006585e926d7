// The relay client against a loopback relay that answers canned JSON per provider operation and
// records every request, over real settings in a temporary user database.

#include "brenmoor/plan/lmfs_interface.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/data/user_database_helper.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/http/testing/test_server.h"

using brenmoor::AppSettings;
using brenmoor::LmfsInterface;
using brenmoor::LmfsPlanList;
using brenmoor::LmfsRoute;
using brenmoor::PlanLmfs;
using brenmoor::Service;
using platform::http::HttpClient;
using platform::http::testing::decodeFormBody;
using platform::http::testing::RecordedRequest;
using platform::http::testing::Reply;
using platform::http::testing::TestServer;
using platform::testing::runTask;
using namespace std::chrono_literals;

namespace {

// The charset is part of what the tests depend on: the client decodes a reply body by it, and a
// content type without one is read as ISO-8859-1.
constexpr const char* kJson = "application/json; charset=utf-8";
// The plus sign puts the form encoding to the test. It has to go out as %2B, because a bare plus
// in a form body reads back as a blank.
constexpr const char* kEmail = "pilot+1@example.com";

const char* kRoutesReply = R"({"returnStatus":true,"atcRecentIFRRoutes":[
    {"route":"KBOS BOS5 MERIT KJFK","count":4,"lastDepartureTime":1714571100000},
    {"route":"KBOS DCT KJFK","count":2,"lastDepartureTime":null}]})";
// The airports sit two levels down and the destination comes first, so a reader has to go by key
// and not by position to get KBOS as the departure.
const char* kPlansReply = R"({"returnStatus":true,"flightPlanSummary":[
    {"flightId":"FP-1","currentState":"ACTIVE","versionStamp":"7","aircraftIdentifier":"N123AB",
     "icaoSummaryFields":{"destination":{"locationIdentifier":"KJFK"},"departure":{"locationIdentifier":"KBOS"}}}]})";

// Gives the first value under the name after form decoding, so callers compare "FP/FP-1/cancel"
// and not "FP%2FFP-1%2Fcancel". A missing field and an empty one both give "", so a test that must
// tell them apart compares the raw body instead.
std::string fieldOf(const RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : decodeFormBody(request.body)) {
    if (key == name) return value;
  }
  return {};
}

// GoogleTest builds a new fixture for each test, so folder, database, settings and recorded
// requests are not shared between tests. A client takes the relay address and the account from
// settings_ and posts through http_ to server_, where the test reads back what was sent.
class LmfsInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GLib replaces the X's with characters that make the name unique and returns a string the
    // caller owns. It is copied into dir_ before g_free releases it.
    char* dir = g_dir_make_tmp("lmfs-test-XXXXXX", nullptr);
    // GoogleTest reports the exception as a fatal failure and skips the test body, which would
    // otherwise run with an empty dir_.
    if (!dir) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    g_free(dir);
    database_ = std::make_unique<brenmoor::data::UserDatabaseHelper>(dir_);
    // The settings have to be loaded before the host and the e-mail are set. A client over
    // settings that were never loaded reports kRelayNotSet.
    runTask(settings_.initSettings(*database_));
    // The test relay speaks plain http, which the client accepts here because the address is a
    // loopback one. The same scheme with another host is refused.
    runTask(settings_.setServiceHost(Service::Relay, server_.baseUrl()));
    runTask(settings_.setEmail(kEmail));

    // The relay: sign-up and sign-off echo a text; every provider operation answers by its name.
    server_.reply(LmfsInterface::kRegisterPath, 200, R"({"returnStatus":true,"returnMessage":"registered"})",
                  {{"Content-Type", kJson}});
    server_.reply(LmfsInterface::kUnregisterPath, 200, R"({"returnStatus":true,"returnMessage":"removed"})",
                  {{"Content-Type", kJson}});
    server_.route(LmfsInterface::kLmfsPath, [](const RecordedRequest& request) {
      const auto operation = fieldOf(request, "kestinMethod");
      if (operation == "util/routeSearch") return Reply{200, {{"Content-Type", kJson}}, kRoutesReply};
      if (operation.ends_with("/retrieveFlightPlanSummaries")) {
        return Reply{200, {{"Content-Type", kJson}}, kPlansReply};
      }
      // Echoing the operation lets a test see from the result alone what reached the relay. The
      // name goes into the JSON unescaped, so it must hold no quote or backslash.
      return Reply{200, {{"Content-Type", kJson}}, R"({"returnStatus":true,"returnMessage":")" + operation + "\"}"};
    });
  }

  // The order matters: database work is drained first, then the helper built on the folder is
  // destroyed, and the folder is removed last.
  void TearDown() override {
    platform::db::DbWorker::drain();
    database_.reset();
    // With an error code remove_all reports a failure instead of throwing, so a folder that cannot
    // be deleted does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Tests take a new client for each operation, so error() and failureReason() speak of that
  // operation alone.
  LmfsInterface client() { return LmfsInterface(settings_, http_); }

  // The one request the server saw.
  RecordedRequest onlyRequest() {
    // ASSERT_EQ needs a function that returns void, so the count is checked with EXPECT_EQ and the
    // next line must cope with zero requests. With more than one the check fails and the last
    // request is returned.
    EXPECT_EQ(server_.requests().size(), 1u);
    return server_.requests().empty() ? RecordedRequest{} : server_.requests().back();
  }

  std::string dir_;
  std::unique_ptr<brenmoor::data::UserDatabaseHelper> database_;
  AppSettings settings_;
  TestServer server_;
  // Long enough for a loopback reply, but finite, so a request that hangs ends in a failed test
  // and does not block the run.
  HttpClient http_{platform::http::ClientConfig{.timeout = 5s}};
};

// The values are picked so that each conversion shows in the body: a time with a blank, durations
// without their "PT", a coordinate word in the route, the text "null" that is to be dropped, and
// "&" and "%" that must be escaped. Fields not set here stay out of the form.
PlanLmfs samplePlan() {
  PlanLmfs plan;
  plan.flightRules = "IFR";
  plan.aircraftIdentifier = "N123AB";
  plan.departure = "KBOS";
  plan.destination = "KJFK";
  plan.departureInstant = "2024-05-01 13:45";
  plan.flightDuration = "1H30M";
  plan.route = "KBOS 0380000N,0973000W KJFK";
  plan.altDestination1 = "null";
  plan.aircraftType = "C172/G";
  plan.aircraftEquipment = "S";
  plan.fuelOnBoard = "4H0M";
  plan.pilotInCommand = "Jane Doe";
  plan.pilotData = "J. Doe & Co 100%";
  return plan;
}

// Order counts, since bodies are compared as whole strings. Blanks become "+", so the plus after
// KJFK is the blank that formatRoute puts behind the last word. altDestination1 is absent because
// its value is "null".
const std::string kSampleFilingForm =
    "type=ICAO&flightRules=IFR&aircraftIdentifier=N123AB&departure=KBOS&destination=KJFK"
    "&departureInstant=2024-05-01T13%3A45%3A00&flightDuration=PT1H30M"
    "&route=KBOS+380000N%2F973000W+KJFK+&aircraftType=C172%2FG&aircraftEquipment=S&fuelOnBoard=PT4H0M"
    "&pilotData=J.+Doe+%26+Co+100%25&pilotInCommand=Jane+Doe";
// For filing and briefing this field follows the filing form; in the other provider operations it
// opens the body.
const std::string kHeadAccount = "webUserName=pilot%2B1%40example.com";

// Each operation on a fresh client: the path, the exact body and the relay's success as "".
TEST_F(LmfsInterfaceTest, EveryOperationSendsItsExactForm) {
  // run makes the call and checks its result, while path and body are compared in the loop below.
  struct Case {
    const char* name;
    std::function<void(LmfsInterface&)> run;
    const char* path;
    std::string body;
  };
  // Sign-up and sign-off have paths of their own and send no webUserName. The provider operations
  // share kLmfsPath and are told apart by kestinMethod. httpMethod is only a field of the form:
  // the request to the relay is a POST even where it says GET.
  const std::vector<Case> cases = {
      {"register", [](LmfsInterface& c) { EXPECT_NE(runTask(c.registerEmail("a b@x.org")), ""); },
       LmfsInterface::kRegisterPath, "email=a+b%40x.org&name=anonynmous&regId="},
      {"unregister", [](LmfsInterface& c) { EXPECT_NE(runTask(c.unregister("a b@x.org")), ""); },
       LmfsInterface::kUnregisterPath, "email=a+b%40x.org&name=anonynmous&regId="},
      {"route search", [](LmfsInterface& c) { EXPECT_EQ(runTask(c.getRoute("KBOS", "KJFK")).size(), 1u); },
       LmfsInterface::kLmfsPath,
       kHeadAccount + "&kestinMethod=util%2FrouteSearch&httpMethod=GET&departure=KBOS&destination=KJFK"
                      "&searchOption=ATC_RECENT_IFR_ROUTES&searchPathOption=LOW_ALTITUDE_ONLY"},
      {"file", [](LmfsInterface& c) { EXPECT_NE(runTask(c.fileFlightPlan(samplePlan())), ""); },
       LmfsInterface::kLmfsPath, kSampleFilingForm + "&" + kHeadAccount + "&kestinMethod=FP%2Ffile&httpMethod=POST"},
      {"brief", [](LmfsInterface& c) { runTask(c.getBriefing(samplePlan())); }, LmfsInterface::kLmfsPath,
       kSampleFilingForm + "&" + kHeadAccount +
           "&kestinMethod=FP%2FrouteBriefing&httpMethod=POST&briefingType=EMAIL"
           "&emailAddress=pilot%2B1%40example.com&routeCorridorWidth=50"
           "&briefingPreferences=%7B%22plainText%22%3Atrue%7D"},
      {"list", [](LmfsInterface& c) { EXPECT_EQ(runTask(c.getFlightPlans()).plans.size(), 1u); },
       LmfsInterface::kLmfsPath,
       kHeadAccount + "&kestinMethod=FP%2Fpilot%2B1%40example.com%2FretrieveFlightPlanSummaries&httpMethod=GET"},
      {"activate",
       [](LmfsInterface& c) { EXPECT_NE(runTask(c.activateFlightPlan("FP-12ab", "v 7", "2024-05-01 14:05")), ""); },
       LmfsInterface::kLmfsPath,
       kHeadAccount + "&kestinMethod=FP%2FFP-12ab%2Factivate&httpMethod=POST"
                      "&actualDepartureInstant=2024-05-01T14%3A05%3A00&versionStamp=v+7"},
      {"close", [](LmfsInterface& c) { EXPECT_NE(runTask(c.closeFlightPlan("FP-12ab")), ""); },
       LmfsInterface::kLmfsPath, kHeadAccount + "&kestinMethod=FP%2FFP-12ab%2Fclose&httpMethod=POST"},
      {"cancel", [](LmfsInterface& c) { EXPECT_NE(runTask(c.cancelFlightPlan("FP-12ab")), ""); },
       LmfsInterface::kLmfsPath, kHeadAccount + "&kestinMethod=FP%2FFP-12ab%2Fcancel&httpMethod=POST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // onlyRequest() expects exactly one entry, so the requests of the earlier cases have to go
    // first.
    server_.clearRequests();
    auto lmfs = client();
    c.run(lmfs);
    const auto request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(request.header("Cookie"), "");
    EXPECT_EQ(lmfs.error(), "");
    EXPECT_EQ(lmfs.failureReason(), "");
  }
}

// registerEmail hands back the reply body as text, while getRoute and getFlightPlans return what
// they read out of it.
TEST_F(LmfsInterfaceTest, ResultsCarryTheReplyAndItsReadings) {
  auto sign = client();
  EXPECT_EQ(runTask(sign.registerEmail(kEmail)), R"({"returnStatus":true,"returnMessage":"registered"})");

  auto search = client();
  const auto routes = runTask(search.getRoute("KBOS", "KJFK"));
  ASSERT_EQ(routes.size(), 1u);  // the second element has no departure time
  EXPECT_EQ(routes[0], (LmfsRoute{"KBOS BOS5 MERIT KJFK", platform::DateTime::fromMsLocal(1714571100000)}));

  auto list = client();
  const auto plans = runTask(list.getFlightPlans());
  ASSERT_EQ(plans.plans.size(), 1u);
  EXPECT_EQ(plans.plans[0].currentState, "ACTIVE");
  EXPECT_EQ(plans.plans[0].departure, "KBOS");
}

// An empty e-mail is sent and not refused. It leaves an empty part between two slashes, hence the
// doubled %2F. An empty flight id, by contrast, stops the request.
TEST_F(LmfsInterfaceTest, WithoutAnAccountTheListAsksForAnEmptyUser) {
  runTask(settings_.setEmail(""));
  auto lmfs = client();
  runTask(lmfs.getFlightPlans());
  EXPECT_EQ(onlyRequest().body, "webUserName=&kestinMethod=FP%2F%2FretrieveFlightPlanSummaries&httpMethod=GET");
}

// error() is set in every case here. failureReason() separates the two kinds: it stays empty when
// a body arrived and could be decoded, even if it is no valid JSON, and is filled when the status
// or the charset made the body unusable.
TEST_F(LmfsInterfaceTest, RefusalsAndUnreadableReplies) {
  struct Case {
    Reply reply;
    std::string error;
    bool failed;  // failureReason set: no readable reply
  };
  // The same word comes as JSON escapes, as UTF-8 bytes and as ISO-8859-1 bytes, and must end up
  // as the same UTF-8 text. Where the status is false and there is no message, the error is the
  // text "null". A returnStatus that is not a boolean gives "Failed".
  const std::vector<Case> cases = {
      {{200, {{"Content-Type", kJson}}, R"({"returnStatus":false,"returnMessage":"Plan d\u00e9j\u00e0 filed"})"},
       "Plan d\xC3\xA9j\xC3\xA0 filed", false},
      {{200, {{"Content-Type", kJson}}, "{\"returnStatus\":false,\"returnMessage\":\"d\xC3\xA9j\xC3\xA0\"}"},
       "d\xC3\xA9j\xC3\xA0", false},
      // no charset: the body is ISO-8859-1
      {{200, {{"Content-Type", "application/json"}}, "{\"returnStatus\":false,\"returnMessage\":\"d\xE9j\xE0\"}"},
       "d\xC3\xA9j\xC3\xA0", false},
      {{200, {{"Content-Type", kJson}}, R"({"returnStatus":false})"}, "null", false},
      {{200, {{"Content-Type", kJson}}, R"({"returnStatus":"true"})"}, "Failed", false},
      {{200, {{"Content-Type", kJson}}, "<html>busy</html>"}, "Failed", false},
      // the body does not decode in its charset
      {{200, {{"Content-Type", kJson}}, "{\"returnStatus\":true,\"x\":\"\xE9\"}"}, "Failed", true},
      // any status but 200: the body is not read
      {{500, {{"Content-Type", kJson}}, R"({"returnStatus":true})"}, "Failed", true},
      {{201, {{"Content-Type", kJson}}, R"({"returnStatus":true})"}, "Failed", true},
      {{404, {}, ""}, "Failed", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body + " status " + std::to_string(c.reply.status));
    // Takes the place of the handler that SetUp put on this path.
    server_.reply(LmfsInterface::kLmfsPath, c.reply);
    auto lmfs = client();
    const auto body = runTask(lmfs.closeFlightPlan("FP-1"));
    EXPECT_EQ(lmfs.error(), c.error);
    EXPECT_EQ(!lmfs.failureReason().empty(), c.failed);
    if (c.failed) {
      EXPECT_EQ(body, "");
    }
  }
  // The 404 of the last case is still in place, so this search meets it and has to give an empty
  // list and not a partial one.
  auto unreadable = client();
  EXPECT_TRUE(runTask(unreadable.getRoute("KBOS", "KJFK")).empty());
  EXPECT_EQ(unreadable.error(), "Failed");
}

// The body claims success, but the status decides. Looking only for "500" leaves the wording of
// the reason free.
TEST_F(LmfsInterfaceTest, StatusOtherThan200InTheFailureReason) {
  server_.reply(LmfsInterface::kLmfsPath, 500, R"({"returnStatus":true})", {{"Content-Type", kJson}});
  auto lmfs = client();
  EXPECT_TRUE(runTask(lmfs.getFlightPlans()).plans.empty());
  EXPECT_EQ(lmfs.error(), "Failed");
  EXPECT_NE(lmfs.failureReason().find("500"), std::string::npos);
}

TEST_F(LmfsInterfaceTest, ARelayThatNeverAnswersEndsInFailureAtTheTimeOut) {
  server_.neverAnswer(LmfsInterface::kLmfsPath);
  // A short limit of its own keeps this test from waiting out the five seconds of http_. It is
  // declared before the client that uses it and so outlives it.
  HttpClient impatient(platform::http::ClientConfig{.timeout = 300ms});
  LmfsInterface lmfs(settings_, impatient);
  const auto plans = runTask(lmfs.getFlightPlans());
  EXPECT_TRUE(plans.plans.empty());
  EXPECT_EQ(lmfs.error(), "Failed");
  EXPECT_FALSE(lmfs.failureReason().empty());
  // One request in total: a time-out is not followed by another try.
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(LmfsInterfaceTest, AnUnsetOrPlainHttpRelayIsNotContacted) {
  struct Case {
    std::string host;
    std::string reason;  // the failure reason, or how it starts
  };
  const std::string refused = LmfsInterface::kAddressRefused;
  // "127.0.0.1:<port>" of the live test relay: a request that slipped through would be recorded.
  const std::string live = server_.baseUrl().substr(std::string("http://").size());
  const Case cases[] = {
      {"", LmfsInterface::kRelayNotSet},
      {"http://relay.example.com", refused},
      {"ftp://127.0.0.1", refused},
      // The authority's user info is not its host: these reach relay.example.com in the clear.
      {"http://127.0.0.1:1@relay.example.com", refused},
      {"http://localhost@relay.example.com", refused},
      {"http://[::1]@relay.example.com/", refused},
      {"127.0.0.1:1@relay.example.com", refused},
      {"http://relay.example.com#@127.0.0.1", refused},
      {"http://127.0.0.1.relay.example.com", refused},
      // User info is refused even in front of the loopback relay itself.
      {"http://pilot@" + live, refused},
      {"http://relay.example.com@" + live, refused},
      {"https://pilot:secret@" + live, refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    runTask(settings_.setServiceHost(Service::Relay, c.host));
    auto signUp = client();
    EXPECT_EQ(runTask(signUp.registerEmail(kEmail)), "");
    EXPECT_EQ(signUp.error(), "Failed");
    // A prefix is enough, so the reason may go on with details after the constant.
    EXPECT_TRUE(signUp.failureReason().starts_with(c.reason)) << signUp.failureReason();
    // One address holds a password, and the reason must not repeat it.
    EXPECT_EQ(signUp.failureReason().find("secret"), std::string::npos);
    auto search = client();
    EXPECT_TRUE(runTask(search.getRoute("KBOS", "KJFK")).empty());
    EXPECT_EQ(search.error(), "Failed");
    auto brief = client();
    runTask(brief.getBriefing(samplePlan()));
    EXPECT_EQ(brief.error(), "Failed");
  }
  // Checked once after the loop: no address and none of the three operations led to a request.
  EXPECT_TRUE(server_.requests().empty());
}

// Settings on which initSettings was never called are treated like an empty relay address, with
// the same reason.
TEST_F(LmfsInterfaceTest, SettingsNotLoadedMeanNoRelay) {
  AppSettings unloaded;
  LmfsInterface lmfs(unloaded, http_);
  EXPECT_EQ(runTask(lmfs.cancelFlightPlan("FP-1")), "");
  EXPECT_EQ(lmfs.error(), "Failed");
  EXPECT_EQ(lmfs.failureReason(), LmfsInterface::kRelayNotSet);
  EXPECT_TRUE(server_.requests().empty());
}

// A flight id becomes part of the operation name, as in "FP/FP-12ab/close", so a slash, dot,
// blank, "?", "%" or non-ASCII byte in it could name something else. Such an id ends in "Failed"
// before anything is sent.
TEST_F(LmfsInterfaceTest, ValuesThatWouldChangeTheProviderOperationAreNotSent) {
  for (const char* id : {"", "FP/../../acct/x", "FP 1", "FP?x=1", "FP%2F1", "FP.1", "FP\xC3\xA9"}) {
    SCOPED_TRACE(id);
    auto activate = client();
    EXPECT_EQ(runTask(activate.activateFlightPlan(id, "7", "2024-05-01 14:05")), "");
    EXPECT_EQ(activate.error(), "Failed");
    auto close = client();
    EXPECT_EQ(runTask(close.closeFlightPlan(id)), "");
    EXPECT_EQ(close.error(), "Failed");
    auto cancel = client();
    EXPECT_EQ(runTask(cancel.cancelFlightPlan(id)), "");
    EXPECT_EQ(cancel.error(), "Failed");
  }
  // The list operation has the e-mail inside its name, so the same rule applies to it there.
  runTask(settings_.setEmail("pilot@example.com/../other"));
  auto list = client();
  EXPECT_TRUE(runTask(list.getFlightPlans()).plans.empty());
  EXPECT_EQ(list.error(), "Failed");
  EXPECT_TRUE(server_.requests().empty());
  // The e-mail goes only into values elsewhere, so filing still goes out.
  auto file = client();
  runTask(file.fileFlightPlan(samplePlan()));
  EXPECT_EQ(file.error(), "");
  EXPECT_EQ(fieldOf(onlyRequest(), "webUserName"), "pilot@example.com/../other");
}

TEST_F(LmfsInterfaceTest, TheResultArrivesAfterTheClientIsGone) {
  auto lmfs = std::make_unique<LmfsInterface>(settings_, http_);
  auto task = lmfs->cancelFlightPlan("FP-1");
  // The client is destroyed while its request is under way, so the task must not touch the
  // client's members when it resumes. settings_ and http_ live on in the fixture.
  lmfs.reset();
  EXPECT_EQ(runTask(task), R"({"returnStatus":true,"returnMessage":"FP/FP-1/cancel"})");
}

TEST_F(LmfsInterfaceTest, ErrorIsEmptyUntilTheRequestCompletes) {
  auto lmfs = client();
  server_.reply(LmfsInterface::kLmfsPath, 200, R"({"returnStatus":false,"returnMessage":"no"})");
  auto task = lmfs.closeFlightPlan("FP-1");
  // The reply is handled when runTask drives the loop, so the task cannot be finished yet. An
  // empty error() therefore means success only once the task is done.
  EXPECT_FALSE(task.done());
  EXPECT_EQ(lmfs.error(), "");
  runTask(task);
  EXPECT_EQ(lmfs.error(), "no");
}

}  // namespace
