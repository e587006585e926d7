// Sounding charts: the nearest upper-air station for points across the table's area, the chart time
// around the launch hours and the month's end, and the picture fetched through the file cache from a
// loopback chart service.

#include "brenmoor/weather/sounding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "brenmoor/core/file_cache_manager.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::http::testing::TestServer;
using platform::testing::runTask;

std::int64_t utc(int year, int month, int day, int hour, int minute = 0) {
  // The result is dereferenced unchecked, so the fields must form a real date and time.
  return platform::DateTime::fromUtcFields(year, month, day, hour, minute)->ms();
}

class SoundingStations : public ::testing::Test {
 protected:
  // GeoCalculations is one instance for the whole process. TearDown takes the units away again, so
  // later tests do not inherit them.
  void SetUp() override { GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime")); }
  void TearDown() override { GeoCalculations::instance().setUnitsSource({}); }
};

TEST_F(SoundingStations, TheTableHoldsEachStationOnce) {
  const auto& table = Sounding::soundingStationTable();
  // ASSERT, because front() and back() below need a table that is not empty.
  ASSERT_EQ(table.size(), 102u);
  EXPECT_EQ(table.front().first, "WPL");
  EXPECT_EQ(table.back().first, "TNCC");
  std::set<std::string> codes;
  for (const auto& [code, position] : table) {
    // insert() reports false in `second` for a code already in the set, which is how a duplicate
    // shows.
    EXPECT_TRUE(codes.insert(code).second) << code << " twice";
    EXPECT_TRUE(position.latitude >= -90 && position.latitude <= 90) << code;
    EXPECT_TRUE(position.longitude >= -180 && position.longitude < 0) << code << ": all lie west";
  }
}

TEST_F(SoundingStations, NearestStationOfAPoint) {
  struct Case {
    const char* where;
    Coordinate point;
    const char* station;
  };
  // The last case is a tie, and the station that comes first in the table wins. The order of the
  // table is thus part of the result, and sorting it anew could change this answer.
  const Case cases[] = {
      {"on a station", {35.18, -97.44}, "OUN"},
      {"Boston", {42.36, -71.01}, "GYX"},
      {"Denver", {39.86, -104.67}, "GJT"},
      {"the Keys", {24.55, -81.78}, "KEY"},
      {"Honolulu", {21.32, -157.92}, "PHLI"},
      {"Pago Pago, south of the equator", {-14.33, -170.71}, "NSTU"},
      {"Anchorage", {61.17, -149.99}, "PANC"},
      {"Mazatlan, a numbered station", {23.16, -106.27}, "76458"},
      {"north of Alaska", {80, -150}, "PABR"},
      {"Labrador", {53.3, -60.4}, "YYR"},
      {"halfway between two stations on one parallel keeps the earlier", {18.43, -67.94}, "TJSJ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sounding::locateNearestStation(c.point), std::optional<std::string>(c.station)) << c.where;
  }
}

TEST(SoundingChart, TimeIsTheLatestLaunchAtLeastAnHourAgo) {
  struct Case {
    std::int64_t now;
    const char* time;
  };
  // Worked by taking an hour off and going back to 00 or 12. At 12:59 that gives 11:59, so the 00
  // chart; at 13:00 it gives 12:00, so the 12 chart. At 00:59 on New Year's Day it lands in the
  // old year, whose digits the name must then carry.
  const Case cases[] = {
      {utc(2024, 3, 1, 0, 30), "24022912"},  // the previous day's 12 chart, across a leap day
      {utc(2024, 3, 1, 1, 0), "24030100"},
      {utc(2024, 3, 1, 12, 59), "24030100"},
      {utc(2024, 3, 1, 13, 0), "24030112"},
      {utc(2024, 3, 1, 23, 59), "24030112"},
      {utc(2025, 1, 1, 0, 59), "24123112"},
      {utc(2009, 10, 5, 6, 0), "09100500"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sounding::chartTime(c.now), c.time) << platform::toIso8601(platform::DateTime::fromMsUtc(c.now));
  }
  EXPECT_EQ(Sounding::chartPath("OUN", utc(2024, 3, 1, 13, 0)), "/exper/soundings/24030112_OBS/OUN.gif");
}

class SoundingFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together give each test its own folder, even when several processes
    // run at once.
    dir_ = fs::temp_directory_path() / ("sounding-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left, since an old file
    // could pass for a cached chart.
    fs::remove_all(dir_);
    cache_ = std::make_unique<FileCacheManager>(dir_.string(), clock_);
  }
  void TearDown() override {
    // The cache goes first, so that it no longer works in the folder when that is deleted.
    cache_.reset();
    fs::remove_all(dir_);
  }

  static std::string contentOf(const std::string& path) {
    // Binary mode, so that no platform translates line ends and the bytes compare exactly.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::optional<std::string> fetch(const std::string& base, const std::string& station) {
    // The chart time comes from the same clock that the cache was given, so advancing it moves
    // both together.
    return runTask(Sounding::fetchChart(*cache_, base, station, clock_.nowMs()));
  }

  fs::path dir_;
  // At 14:10 the latest launch at least an hour old is 12, hence the 24012512 in the paths below.
  // Declared before cache_, the clock is also destroyed after it.
  platform::FakeClock clock_{utc(2024, 1, 25, 14, 10)};
  TestServer server_;
  std::unique_ptr<FileCacheManager> cache_;
};

TEST_F(SoundingFetch, ThePictureComesThroughTheFileCache) {
  const std::string path = "/exper/soundings/24012512_OBS/OUN.gif";
  // Only the first six bytes look like a GIF; the rest is filler, as the test compares bytes and
  // does not decode a picture.
  const std::string picture = std::string("GIF89a") + std::string(64, '\x01');
  server_.reply(path, 200, picture, {{"Content-Type", "image/gif"}});
  const auto file = fetch(server_.baseUrl(), "OUN");
  ASSERT_TRUE(file);
  EXPECT_EQ(contentOf(*file), picture);
  EXPECT_TRUE(fs::path(*file).string().starts_with(cache_->folder()));
  ASSERT_EQ(server_.requestsTo(path).size(), 1u);

  // Fresh for a minute: the cached file, no second request.
  clock_.advanceMs(30000);
  // Compares the paths, so the second fetch must name the same file. Thirty seconds later the
  // chart time is still 12, so the address asked for has not changed either.
  EXPECT_EQ(fetch(server_.baseUrl(), "OUN"), file);
  EXPECT_EQ(server_.requestsTo(path).size(), 1u);
}

TEST_F(SoundingFetch, AChartThatCannotBeHadGivesNone) {
  // The 404 comes with a body, which must not be handed out as if it were the picture.
  server_.reply("/exper/soundings/24012512_OBS/OUN.gif", 404, "<html>Not Found</html>");
  EXPECT_FALSE(fetch(server_.baseUrl(), "OUN"));
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_FALSE(fetch("", "OUN")) << "no service host";
  // Still one request, the one from the 404 above: an empty base ends the fetch before anything is
  // sent.
  EXPECT_EQ(server_.requests().size(), 1u);
}

}  // namespace
}  // namespace brenmoor
