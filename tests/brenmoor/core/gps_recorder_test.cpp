// The track recorder: which fixes become way-points, the KML text, and the file read back by
// gpsbabel.

#include "brenmoor/core/gps_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"
#include "platform/text/number_text.h"
#include "platform/time/clock.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;

constexpr double kKnot = 0.514444;  // metres per second

// Speed is given in knots and stored in metres per second, so 2.9 knots becomes about 1.49. The
// timestamp keeps its default, because the times the tests expect come from the fixture's clock.
GeoPosition fix(double lat, double lon, double knots, double heading = 0, double altitude = 300) {
  GeoPosition p;
  p.latitude = lat;
  p.longitude = lon;
  p.speed = knots * kKnot;
  p.heading = heading;
  p.altitude = altitude;
  return p;
}

// Gives each test a new recorder, a clock moved by hand and its own folder. The recorder is
// declared last because it is built with the clock and a reference to the fixture, and C++
// initialises members in declaration order.
class GpsRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The units belong to a shared instance, so they are set again before each test. The expected
    // descriptions depend on them, such as "speed=4" for a fix of 4 knots.
    GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime"));
    // The process id keeps parallel runs apart, and the counter keeps the tests of one run apart.
    dir_ = fs::temp_directory_path() / ("recorder-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static inline int counter_ = 0;
  platform::FakeClock clock_;
  fs::path dir_;
  // dir_ is still empty when the recorder is built, since SetUp fills it later. The lambda reads
  // it at the moment of the call, so the recorder gets the finished path.
  GpsRecorder recorder_{clock_, [this] { return dir_.string(); }};
};

// The rows form one continuous flight: each depends on the clock and the reference left by the
// rows before it, so moving or removing one changes what the later ones should give.
TEST_F(GpsRecorderTest, ThinsFixesToWayPoints) {
  struct Step {
    const char* what;
    std::int64_t afterMs;
    GeoPosition fix;
    std::size_t wayPoints;  // after the fix
  };
  // At 100 knots the aircraft covers 51.4444 m in a second, and a degree of latitude is 60
  // nautical miles of 1852 m, or 111120 m. That makes a step of about 0.000463 degrees.
  const double step = 51.4444 / 111120;  // one second at 100 knots, in degrees of latitude
  // Several rows sit on either side of a limit. 999 ms after the last accepted fix adds nothing,
  // but 1 ms more does; 30000 ms without a change adds nothing, but 30001 ms does. The turn from
  // 20 to 6 degrees is too small, while 350 lies 30 degrees from 20 the short way round.
  const std::vector<Step> steps = {
      {"the first fix is the reference whatever its speed", 0, fix(42, -71, 0), 0},
      {"slower than 3 knots", 5000, fix(42.1, -71, 2.9), 0},
      {"a turn of 20 degrees after more than a second", 1000, fix(42, -71, 4, 20), 1},
      {"less than a second later", 999, fix(42.2, -71, 100, 20), 1},
      {"moving on at 100 knots", 1, fix(42 + step, -71, 100, 20), 2},
      {"one second on", 1000, fix(42 + 2 * step, -71, 100, 20), 3},
      {"standing still, no trigger", 1000, fix(42 + 2 * step, -71, 100, 20), 3},
      {"standing still, climbing 31 m", 1000, fix(42 + 2 * step, -71, 100, 20, 331), 4},
      {"standing still, turning 14 degrees", 1000, fix(42 + 2 * step, -71, 100, 6, 331), 4},
      {"standing still, turning across north", 1000, fix(42 + 2 * step, -71, 100, 350, 331), 5},
      {"standing still, 30 s later", 30000, fix(42 + 2 * step, -71, 100, 350, 331), 5},
      {"standing still, 30.001 s later", 1, fix(42 + 2 * step, -71, 100, 350, 331), 6},
      {"speeding up by 6 knots", 1000, fix(42 + 2 * step, -71, 106, 350, 331), 7},
  };
  for (const Step& s : steps) {
    clock_.advanceMs(s.afterMs);
    recorder_.add(s.fix);
    EXPECT_EQ(recorder_.track.wayPoints.size(), s.wayPoints) << s.what;
  }
  // Each way-point is the previous reference, stamped when the next one was taken.
  const auto& first = recorder_.track.wayPoints.front();
  EXPECT_EQ(first.latitude, 42);
  EXPECT_EQ(first.elevation, 300);
  EXPECT_EQ(first.description, "speed=0");
  // The reference was taken at the start, but it became a way-point only with the turn, 5000 +
  // 1000 ms later.
  EXPECT_EQ(first.timeMs, platform::FakeClock::kDefaultStartMs + 6000);
  // The 4 knot fix that completed the first way-point is itself the second, so speeds lag by one
  // accepted fix.
  EXPECT_EQ(recorder_.track.wayPoints[1].description, "speed=4");
  EXPECT_EQ(recorder_.track.wayPoints[2].description, "speed=100");
  EXPECT_EQ(recorder_.getPoints().size(), 7u);
}

TEST_F(GpsRecorderTest, SteadyFlightAddsOnePointPerSecond) {
  const double step = 51.4444 / 111120;
  // The loop adds 61 fixes but expects 60 way-points: the last fix is still the reference, waiting
  // for a successor.
  for (int i = 0; i <= 60; ++i) {
    recorder_.add(fix(42 + i * step, -71, 100, 0));
    clock_.advanceMs(1000);
  }
  EXPECT_EQ(recorder_.track.wayPoints.size(), 60u);
  recorder_.reset();
  EXPECT_TRUE(recorder_.track.wayPoints.empty());
  EXPECT_TRUE(recorder_.last.has_value()) << "the reference point is kept";
}

TEST_F(GpsRecorderTest, EmptyTrackKml) {
  const std::string kml = recorder_.getKml();
  EXPECT_NE(kml.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), std::string::npos);
  EXPECT_NE(kml.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
  EXPECT_NE(kml.find("<name>Tarlow Flight Path</name>"), std::string::npos);
  EXPECT_NE(kml.find("<description>3-D Flight Position Data</description>"), std::string::npos);
  EXPECT_NE(kml.find("<Data name=\"time\">"), std::string::npos);
  EXPECT_EQ(kml.find("<Placemark>"), std::string::npos);
}

std::string runGpsbabel(const fs::path& kml, const fs::path& out) {
  const std::string command = "gpsbabel -i kml -f '" + kml.string() + "' -o unicsv -F '" + out.string() + "'";
  // An empty string stands for a failed run, so the caller checks for it before parsing any rows.
  if (std::system(command.c_str()) != 0) return "";
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(GpsRecorderTest, SavedKmlReadsBackInGpsbabel) {
  if (std::system("gpsbabel -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "gpsbabel is not installed";
  const double step = 51.4444 / 111120;
  for (int i = 0; i <= 3; ++i) {
    recorder_.add(fix(42.25 + i * step, -71.5, 100, 0, 300 + i));
    clock_.advanceMs(1000);
  }
  ASSERT_EQ(recorder_.track.wayPoints.size(), 3u);
  const std::string kml = recorder_.getKml();
  // The first way-point is stamped when the second fix arrives, one second after the clock's start
  // at 09:00:00 UTC.
  EXPECT_NE(kml.find("<when>2024-01-25T09:00:01.000Z</when>"), std::string::npos) << kml;
  EXPECT_NE(kml.find("<timestamp>"), std::string::npos);
  EXPECT_NE(kml.find("<altitudeMode>absolute</altitudeMode>"), std::string::npos);

  runTask(recorder_.saveKml());
  std::vector<fs::path> tracks;
  // The folder is listed before gpsbabel writes out.csv into it; afterwards the count of one would
  // no longer hold.
  for (const auto& e : fs::directory_iterator(dir_)) tracks.push_back(e.path());
  ASSERT_EQ(tracks.size(), 1u);
  const std::string name = tracks[0].filename().string();
  EXPECT_TRUE(name.starts_with("track_2024_January_") && name.ends_with(".kml")) << name;

  const std::string csv = runGpsbabel(tracks[0], dir_ / "out.csv");
  ASSERT_FALSE(csv.empty()) << "gpsbabel could not read the track";
  std::istringstream lines(csv);
  std::string header;
  std::getline(lines, header);
  EXPECT_NE(header.find("Latitude"), std::string::npos) << header;
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 3u) << csv;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Row i must be fix i, with latitude to six decimals: row 1 expects 42.250463 and an altitude
    // of 301.0.
    const std::string expectedLat = platform::text::toFixed(42.25 + static_cast<double>(i) * step, 6);
    EXPECT_NE(rows[i].find(expectedLat), std::string::npos) << rows[i] << " expected " << expectedLat;
    EXPECT_NE(rows[i].find("-71.500000"), std::string::npos) << rows[i];
    EXPECT_NE(rows[i].find(platform::text::intToText(300 + static_cast<int>(i)) + ".0"), std::string::npos) << rows[i];
  }
}

TEST_F(GpsRecorderTest, FailedWriteReachesTheCallerAndKeepsTheTrack) {
  recorder_.add(fix(42, -71, 100));
  clock_.advanceMs(1000);
  recorder_.add(fix(42.01, -71, 100));
  ASSERT_EQ(recorder_.track.wayPoints.size(), 1u);
  fs::remove_all(dir_);
  // A plain file now carries the folder's name, so no track file can be created beneath it,
  // whatever permissions the test runs with.
  std::ofstream(dir_) << "a file, not a folder";
  EXPECT_ANY_THROW(runTask(recorder_.saveKml()));
  EXPECT_EQ(recorder_.track.wayPoints.size(), 1u);
  fs::remove(dir_);
}

}  // namespace
}  // namespace brenmoor
