// The pilot report and AIRMET/SIGMET caches over a real weather database file and a loopback data
// service serving gzip CSV files made here: keys, positions and outlines, rows that do not fit, two
// advisories over one outline, a body that is not gzip data, and the advisory text for the map.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "brenmoor/weather/airep_cache.h"
#include "brenmoor/weather/airsigmet_cache.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/http/testing/gzip_file.h"
#include "tests/brenmoor/weather/weather_files.h"
#include "tests/brenmoor/weather/weather_fixture.h"

namespace brenmoor {
namespace {

using platform::http::testing::packGzip;
using platform::testing::runTask;
using namespace std::chrono_literals;

// The loopback server has a reply only where a test registers one, so these paths must equal the
// ones the caches request.
constexpr const char* kAirepPath = "/data/cache/aircraftreports.cache.csv.gz";
constexpr const char* kAirSigmetPath = "/data/cache/airsigmets.cache.csv.gz";

// Columns 0 to 43 of the reports file: the aircraft type in 8, the position in 9 and 10, the report
// text in 43.
std::string airepFile(const std::vector<std::array<std::string, 4>>& rows) {
  std::string out = test::notes("aircraftreports", rows.size());
  // The header names are just c0 to c43, so a reader cannot find a column by its name here and has
  // to go by position.
  for (int c = 0; c < 44; ++c) out += (c ? ",c" : "c") + std::to_string(c);
  out += "\n";
  for (const auto& [type, latitude, longitude, raw] : rows) {
    for (int c = 0; c < 44; ++c) {
      if (c) out += ",";
      if (c == 8) out += type;
      if (c == 9) out += latitude;
      if (c == 10) out += longitude;
      if (c == 43) out += test::csvField(raw);
      if (c == 1) out += "2024-01-25T08:50:00Z";
    }
    out += "\n";
  }
  return out;
}

// The coordinates field lists "longitude:latitude" pairs split by semicolons, longitude first.
struct Advisory {
  std::string raw, coordinates, hazard, severity, type;
};

std::string airSigmetFile(const std::vector<Advisory>& rows) {
  std::string out = test::notes("airsigmets", rows.size());
  out += "raw_text,valid_time_from,valid_time_to,points,min_ft_msl,max_ft_msl,movement_dir_degrees,movement_speed_kt,"
         "hazard,severity,airsigmet_type\n";
  for (const auto& a : rows) {
    // The five commas after the outline leave the two altitude and two movement columns empty,
    // which keeps hazard, severity and type under their headings.
    out += test::csvField(a.raw) + ",2024-01-25T08:00:00Z,2024-01-25T14:00:00Z," + test::csvField(a.coordinates) +
           ",,,,," + a.hazard + "," + a.severity + "," + a.type + "\n";
  }
  return out;
}

class ReportsCacheTest : public test::WeatherCacheFixture {};

TEST_F(ReportsCacheTest, PilotReportsAreKeyedByTypeAndPosition) {
  server_.reply(kAirepPath, 200,
                packGzip(airepFile({
                    {"B738", "40.5", "-100.25", "DEN UA /OV DEN/TM 0850/FL350/TP B738/TB LGT-MOD"},
                    {"C172", "40", "-71", "BOS UA /OV BOS/TM 0851/FL045/TP C172/SK OVC050"},
                    {"PA28", "", "-80.5", "XXX UA /OV XXX/TM 0852"},  // no latitude
                    {"PA28", "north", "-80.5", "YYY UA"},             // position does not read
                    {"PA28", "41.5", "-80.5", "CLE UA /OV CLE/TM 0853"},
                })));
  auto& cache = make(WeatherCacheType::airep);
  runTask(cache.download());
  const auto reports = all<Airep>(cache);
  // Five rows go in and three come out, in file order. The size is asserted first because the
  // lines below index into the list.
  ASSERT_EQ(reports.size(), 3u);
  ASSERT_TRUE(reports[0] && reports[1] && reports[2]);
  // The key keeps the coordinates as the file spells them: "40" and "-71" give "C172@40,-71", with
  // no decimals added.
  EXPECT_EQ(reports[0]->station, "B738@40.5,-100.25");
  EXPECT_EQ(reports[0]->raw, "DEN UA /OV DEN/TM 0850/FL350/TP B738/TB LGT-MOD");
  EXPECT_DOUBLE_EQ(reports[0]->location.latitude, 40.5);
  EXPECT_DOUBLE_EQ(reports[0]->location.longitude, -100.25);
  // Expiry is ten minutes in milliseconds, counted from the test clock.
  EXPECT_EQ(reports[0]->expiresMs, clock_.nowMs() + 600000);
  EXPECT_EQ(reports[1]->station, "C172@40,-71");
  EXPECT_EQ(reports[2]->station, "PA28@41.5,-80.5");

  // The stored rows read back at the next start.
  auto& again = make(WeatherCacheType::airep);
  // Nothing is downloaded into this second cache, so its three rows must come from the database
  // that the first one filled.
  ASSERT_EQ(again.getAll().size(), 3u);
  EXPECT_EQ(all<Airep>(again)[1]->location.latitude, 40);

  // A body that is not gzip data fails the download and keeps the table.
  server_.reply(kAirepPath, 200, "<html>maintenance</html>");
  // The first cache is used again after the second was made, so the fixture has to keep both
  // alive.
  runTask(cache.download());
  // This asks the database itself, since a list held in memory could hide an emptied table.
  EXPECT_EQ(runTask(db_->getAllAirep()).size(), 3u);
}

TEST_F(ReportsCacheTest, AdvisoriesWithOutlines) {
  // The outline is closed by repeating its first point. That point is kept when read, which is why
  // the polygons below have three points.
  const std::string outline = "-100.5:40.25;-101:41;-100.5:40.25";
  server_.reply(kAirSigmetPath, 200,
                packGzip(airSigmetFile({
                    {"AIRMET TANGO FOR TURB...", outline, "TURB", "MOD", "AIRMET"},
                    {"AIRMET ZULU FOR ICE", outline, "ICE", "MOD", "AIRMET"},  // same outline, both stay
                    {"AIRMET SIERRA", outline + ";", "IFR", "", "AIRMET"},     // trailing ";": skipped
                    {"SIGMET A", "-90:30;-91:31;x:32", "TS", "SEV", "SIGMET"},  // a number that does not read
                    {"AIRMET TANGO AMENDED", outline, "TURB", "SEV", "AIRMET"},  // replaces the first
                })));
  auto& cache = make(WeatherCacheType::airSigmet);
  runTask(cache.download());
  const auto advisories = all<AirSigmet>(cache);
  // The first and last rows share outline and hazard, so the later one wins although its text and
  // severity differ. ICE over the same outline is a separate entry, so the hazard counts towards
  // the key.
  ASSERT_EQ(advisories.size(), 2u);
  // The entries are looked up by hazard, so the test does not depend on the order the cache
  // returns.
  const auto turb = std::find_if(advisories.begin(), advisories.end(), [](const auto& a) { return a->hazard == "TURB"; });
  const auto ice = std::find_if(advisories.begin(), advisories.end(), [](const auto& a) { return a->hazard == "ICE"; });
  ASSERT_NE(turb, advisories.end());
  ASSERT_NE(ice, advisories.end());
  EXPECT_EQ((*turb)->raw, "AIRMET TANGO AMENDED");
  EXPECT_EQ((*turb)->severity, "SEV");
  EXPECT_EQ((*turb)->type, "AIRMET");
  EXPECT_FALSE((*turb)->showShape);
  ASSERT_EQ((*turb)->polygon.size(), 3u);
  // The pair "-100.5:40.25" must come out swapped, as latitude 40.25 and longitude -100.5.
  EXPECT_DOUBLE_EQ((*turb)->polygon[0].latitude, 40.25);
  EXPECT_DOUBLE_EQ((*turb)->polygon[0].longitude, -100.5);
  EXPECT_DOUBLE_EQ((*turb)->polygon[1].latitude, 41);
  EXPECT_DOUBLE_EQ((*turb)->polygon[1].longitude, -101);
  EXPECT_EQ((*ice)->polygon.size(), 3u);

  // Outlines straight.
  EXPECT_FALSE(AirSigmetCache::readOutline(""));
  // One bad pair refuses the whole outline: here the empty one between two semicolons, below one
  // without a colon. There is no minimum size, as a single good pair gives a one-point outline.
  EXPECT_FALSE(AirSigmetCache::readOutline("-100:40;;-101:41"));
  EXPECT_FALSE(AirSigmetCache::readOutline("-100"));
  EXPECT_EQ(AirSigmetCache::readOutline("-100:40")->size(), 1u);
}

TEST(AirSigmetTest, TextForTheMap) {
  AirSigmet a;
  a.raw = "TURB...MOD BLW FL180\nFROM 20NW ABQ-30SE DEN; BTN_FL240";
  // A run of dots becomes one blank, and so does a dash or semicolon. The blank already after the
  // semicolon stays, hence two before BTN_FL240. Line feeds and underscores are untouched.
  EXPECT_EQ(a.toString(), "TURB MOD BLW FL180\nFROM 20NW ABQ 30SE DEN  BTN_FL240");
  a.raw = "ICE...";
  // A blank left at the end is not trimmed.
  EXPECT_EQ(a.toString(), "ICE ");
}

TEST(AirSigmetTest, RowsNeedEveryColumn) {
  AirSigmet a;
  a.station = "k";
  a.raw = "r";
  a.polygon = {{40, -100}, {41.5, -101}};
  a.hazard = "IFR";
  const auto row = a.toMap();
  // Stored outlines are JSON with latitude first, the reverse of the download file, and whole
  // degrees are written with a decimal, so 40 becomes 40.0.
  EXPECT_EQ(std::get<std::string>(row.at("coordinates")), "[[40.0,-100.0],[41.5,-101.0]]");
  const auto back = AirSigmet::fromMap(row);
  EXPECT_EQ(back->polygon.size(), 2u);
  EXPECT_EQ(back->hazard, "IFR");
  auto broken = row;
  // Severity was never set above, and the row still read back. An empty value is therefore
  // accepted while a missing column throws.
  broken.erase("severity");
  EXPECT_ANY_THROW(AirSigmet::fromMap(broken));
  // Starting again from the good row leaves the coordinates as the only defect. They are valid
  // JSON, but a string stands where a number belongs.
  broken = row;
  broken["coordinates"] = std::string("[[40,\"x\"]]");
  EXPECT_ANY_THROW(AirSigmet::fromMap(broken));

  Airep p("B738@1,2", 5, "UA", {1, 2});
  // A report has one position, stored as a flat pair and not as a list of pairs.
  EXPECT_EQ(std::get<std::string>(p.toMap().at("coordinates")), "[1.0,2.0]");
  auto bad = p.toMap();
  bad["coordinates"] = std::string("not json");
  EXPECT_ANY_THROW(Airep::fromMap(bad));
}

}  // namespace
}  // namespace brenmoor
