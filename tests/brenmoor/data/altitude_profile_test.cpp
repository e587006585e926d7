/*
 * Runs the elevation lookup against a user database on disk and a loopback HTTP server, so
 * caching, request building and reply parsing are tested together. A typical test seeds the cache
 * with insertElevations, sets the server's answer and calls getAltitudeProfile. It then compares
 * the returned list, the requests the server recorded and what getElevations reads back. The
 * service answers in metres while the cache and the result hold feet, hence the factor 3.28084 in
 * the expectations. The profile gets its base address through a callback, so a test can redirect
 * it midway by assigning base_.
 */
#include "brenmoor/data/altitude_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "brenmoor/data/user_database_helper.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/http_client.h"
#include "platform/http/testing/test_server.h"

using namespace brenmoor;
using namespace brenmoor::data;
using platform::http::testing::Reply;
using platform::http::testing::TestServer;
using platform::testing::runTask;

namespace {

namespace fs = std::filesystem;

// A user database in a fresh folder, a loopback elevation service and the profile over both.
class AltitudeProfileTest : public ::testing::Test {
 protected:
  AltitudeProfileTest() {
    static int counter = 0;
    // The process id separates test programs running at once, and the counter separates the tests
    // within one program, so no test starts with elevations cached by another.
    dir_ = fs::temp_directory_path() / ("core3-elev-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = std::make_unique<UserDatabaseHelper>(dir_.string());
    // The callback reads base_ when it is called, not now. That is why base_ can be filled in on
    // the next line and changed later by a test.
    profile_ = std::make_unique<AltitudeProfile>(*db_, client_, [this] { return base_; });
    base_ = server_.baseUrl();
  }
  ~AltitudeProfileTest() override {
    // The profile was built over *db_, so it goes first. The database may still be opening at this
    // point: the wait lets that settle, and a connection that did open is closed before its folder
    // is removed.
    profile_.reset();
    if (db_) {
      auto handle = db_->database();
      platform::testing::runUntil([&] { return handle.done(); });
      if (!handle.failed() && handle.get()) runTask(handle.get()->close());
    }
    fs::remove_all(dir_);
  }

  static std::vector<Coordinate> points(int n) {
    std::vector<Coordinate> out;
    // Each point differs from the others, so each has its own cache entry: point 0 is 35.00,
    // -97.00 and point 9 is 35.09, -97.09.
    for (int i = 0; i < n; ++i) out.push_back({35.0 + i * 0.01, -97.0 - i * 0.01});
    return out;
  }
  // Answers every lookup with elevations 100, 101, ... metres, one per requested location.
  void answerInOrder() {
    server_.route(AltitudeProfile::kLookupPath, [](const platform::http::testing::RecordedRequest& r) {
      auto body = nlohmann::json::parse(r.body);
      nlohmann::json results = nlohmann::json::array();
      // k is the position within the request, not within the caller's list of points, so the
      // elevations shift when some points are cached and left out.
      for (std::size_t k = 0; k < body["locations"].size(); ++k) results.push_back({{"elevation", 100.0 + k}});
      return Reply{200, {{"Content-Type", "application/json"}}, nlohmann::json{{"results", results}}.dump()};
    });
  }
  std::vector<nlohmann::json> requestedLocations() const {
    std::vector<nlohmann::json> out;
    for (const auto& r : server_.requestsTo(AltitudeProfile::kLookupPath)) out.push_back(nlohmann::json::parse(r.body)["locations"]);
    return out;
  }

  fs::path dir_;
  TestServer server_;
  platform::http::HttpClient client_;
  std::unique_ptr<UserDatabaseHelper> db_;
  std::unique_ptr<AltitudeProfile> profile_;
  std::string base_;
};

}  // namespace

TEST_F(AltitudeProfileTest, FetchesTheUncachedPointsInOneRequestAndCachesThem) {
  answerInOrder();
  auto pts = points(10);
  // Three points are known: 1, 4 and 8.
  runTask(db_->insertElevations({pts[1], pts[4], pts[8]}, {11, 44, 88}));

  auto result = runTask(profile_->getAltitudeProfile(pts));
  ASSERT_EQ(result.size(), 10u);
  // Cached values come back exactly as stored, without the metre conversion.
  EXPECT_EQ(result[1], 11);
  EXPECT_EQ(result[4], 44);
  EXPECT_EQ(result[8], 88);
  EXPECT_DOUBLE_EQ(result[0], 100 * 3.28084);  // 100 m is 328.084 ft
  // Points 0, 2, 3, 5, 6, 7 and 9 are sent, so point 9 is the seventh location, k is 6 and the
  // service answers 106 m.
  EXPECT_DOUBLE_EQ(result[9], 106 * 3.28084);

  auto sent = server_.requestsTo(AltitudeProfile::kLookupPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].header("Content-Type"), "text/plain; charset=utf-8");
  auto locations = nlohmann::json::parse(sent[0].body)["locations"];
  ASSERT_EQ(locations.size(), 7u);
  // Exact equality on purpose: the coordinates must survive the trip through JSON text without
  // rounding.
  EXPECT_EQ(locations[0]["latitude"].get<double>(), pts[0].latitude);
  EXPECT_EQ(locations[0]["longitude"].get<double>(), pts[0].longitude);
  EXPECT_EQ(locations[6]["latitude"].get<double>(), pts[9].latitude);

  // All ten are cached now: no second request.
  auto again = runTask(profile_->getAltitudeProfile(pts));
  EXPECT_EQ(again, result);
  EXPECT_EQ(server_.requestsTo(AltitudeProfile::kLookupPath).size(), 1u);
}

TEST_F(AltitudeProfileTest, NoPointsMeansNoRequest) {
  answerInOrder();
  EXPECT_TRUE(runTask(profile_->getAltitudeProfile({})).empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AltitudeProfileTest, ShortAnswerLeavesTheRestUnknown) {
  server_.reply(AltitudeProfile::kLookupPath, 200, R"({"results":[{"elevation":10},{"elevation":20.5}]})");
  auto pts = points(4);
  auto result = runTask(profile_->getAltitudeProfile(pts));
  EXPECT_DOUBLE_EQ(result[0], 10 * 3.28084);
  EXPECT_DOUBLE_EQ(result[1], 20.5 * 3.28084);
  EXPECT_EQ(result[2], AltitudeProfile::kUnknown);
  EXPECT_EQ(result[3], AltitudeProfile::kUnknown);
  // Only the known ones were stored.
  auto stored = runTask(db_->getElevations(pts));
  EXPECT_TRUE(stored[0] && stored[1]);
  EXPECT_FALSE(stored[2] || stored[3]);
}

TEST_F(AltitudeProfileTest, ErrorStatusStoresNothing) {
  // The body would parse as a valid answer, so it is the status alone that must keep its elevation
  // out.
  server_.reply(AltitudeProfile::kLookupPath, 500, R"({"results":[{"elevation":10}]})");
  auto pts = points(10);
  runTask(db_->insertElevations({pts[0], pts[5], pts[9]}, {1, 2, 3}));
  auto result = runTask(profile_->getAltitudeProfile(pts));
  int known = 0;
  // Counting with != works because kUnknown equals itself; a NaN marker would make all ten entries
  // count as known.
  for (double v : result) known += v != AltitudeProfile::kUnknown;
  EXPECT_EQ(known, 3);
  // at(0) throws if no request was recorded, which shows that the service was really asked for the
  // seven uncached points.
  EXPECT_EQ(requestedLocations().at(0).size(), 7u);
  auto stored = runTask(db_->getElevations(pts));
  int storedCount = 0;
  for (const auto& v : stored) storedCount += v.has_value();
  EXPECT_EQ(storedCount, 3);
}

TEST_F(AltitudeProfileTest, AnswersThatAreNotTheJsonFail) {
  // In order: not JSON, results of the wrong type, results missing, an elevation that is text, and
  // JSON cut off. Unlike a list that is merely short, these must throw.
  const char* bodies[] = {"<html>busy</html>", R"({"results":"none"})", R"({"elevations":[]})",
                          R"({"results":[{"elevation":"high"}]})", R"([1,2])"};
  auto pts = points(2);
  for (const char* body : bodies) {
    server_.reply(AltitudeProfile::kLookupPath, 200, body);
    EXPECT_THROW(runTask(profile_->getAltitudeProfile(pts)), std::runtime_error) << body;
  }
  auto stored = runTask(db_->getElevations(pts));
  EXPECT_FALSE(stored[0] || stored[1]);
}

TEST_F(AltitudeProfileTest, UnreachableOrUnsetServiceFails) {
  auto pts = points(2);
  base_ = "http://127.0.0.1:1";  // nothing listens there
  EXPECT_THROW(runTask(profile_->getAltitudeProfile(pts)), std::runtime_error);
  base_ = "";
  EXPECT_THROW(runTask(profile_->getAltitudeProfile(pts)), std::runtime_error);
  // All cached: the service is not needed.
  runTask(db_->insertElevations(pts, {5, 6}));
  EXPECT_EQ(runTask(profile_->getAltitudeProfile(pts)), (std::vector<double>{5, 6}));
}
