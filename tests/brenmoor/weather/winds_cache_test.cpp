// The winds-aloft cache over a real weather database file and a loopback data service serving the
// twelve bulletins: kinds by heading, the column header, continental and Pacific columns, lines that
// do not fit, the surface group from the nearest METAR, malformed text, and the lookups by position.

#include "brenmoor/weather/winds_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/weather/metar_cache.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"
#include "tests/brenmoor/weather/weather_fixture.h"
#include "tests/brenmoor/weather/winds_bulletins.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using namespace std::chrono_literals;
using test::continentalLine;
using test::pacificLine;
using test::windsBulletin;

// The query of one bulletin's address.
std::string path(const char* region, const char* hour) {
  // The server looks a reply up by the whole query string, so this must match what the cache
  // sends, parameter order included: path("all", "06") gives region=all&fcst=06&level=low.
  return std::string("region=") + region + "&fcst=" + hour + "&level=low";
}

// The three BHM sets differ at every level, so a comparison shows which bulletin, or which of two
// lines, a record was read from.
const test::Groups kBhm = {"2715", "2420+05", "2530+00", "2535-05", "2545-18", "2555-30", "256044", "257052", "257557"};
const test::Groups kBhm12 = {"3010", "3020+04", "3030-01", "3040-06", "3050-19", "3060-31", "306545", "307053", "307558"};
const test::Groups kBhm24 = {"0510", "0520+04", "0530-01", "0540-06", "0550-19", "0560-31", "056545", "057053", "057558"};
// The first two levels are empty, so a surface lookup has to climb to the 9,000 ft group, 2321+03.
const test::Groups kDen = {"", "", "2321+03", "2428-02", "2540-15", "2652-27", "266542", "267550", "268058"};
const test::Groups kAnc = {"1505", "1610+02", "1715-03", "1820-08", "1930-20", "2040-32", "214546", "225054", "235559"};
// A Pacific line places six groups; the last three stay empty here so that expectGroups also
// checks that nothing was read into 30,000 ft and up.
const test::Groups kHnl = {"0715", "0712+14", "0710+09", "0608+04", "9900-08", "2510-20", "", "", ""};
const test::Groups kGum = {"0920", "0918+16", "0915+10", "0912+05", "0910-07", "0905-18", "", "", ""};

std::shared_ptr<const Metar> metarAt(const std::string& raw, Coordinate at, const std::string& station = "KTST") {
  return std::make_shared<const Metar>(station, platform::FakeClock::kDefaultStartMs + 600000, raw, "VFR", at);
}

class WindsCacheTest : public test::WeatherCacheFixture {
 protected:
  // The base fixture goes first, then the units, then the caches, because the distance limit for
  // the nearest METAR is tested in nautical miles.
  void SetUp() override {
    WeatherCacheFixture::SetUp();
    GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
    metar_ = open(WeatherCacheType::metar);
    winds_ = open(WeatherCacheType::winds);
    SetUpServer();
    // The lambda reads metar_ at the moment it is called and hands out a bare pointer, so the
    // winds cache does not own the METAR cache.
    static_cast<WindsCache&>(*winds_).setMetarSource([this]() -> const WeatherCache* { return metar_.get(); });
  }
  // The winds cache goes first because its METAR source points into metar_. The units are a
  // process-wide setting and are reset so that they do not leak into other tests.
  void TearDown() override {
    winds_.reset();
    metar_.reset();
    WeatherCacheFixture::TearDown();
    GeoCalculations::instance().setUnitsSource({});
  }

  void SetUpServer() {
    // The map is searched when a request arrives, so a test can change a bulletin between two
    // downloads. A query without an entry gets a 404.
    server_.route("/cgi-bin/data/windtemp.php", [this](const platform::http::testing::RecordedRequest& request) {
      const auto it = bulletins_.find(request.query);
      return it == bulletins_.end() ? platform::http::testing::Reply{404, {}, "not here"} : it->second;
    });
  }
  // The answer to one bulletin's query.
  void reply(const std::string& query, int status, std::string body) {
    bulletins_[query] = platform::http::testing::Reply{status, {}, std::move(body)};
  }

  // Four regions times three forecast hours make the twelve bulletins, which should give eleven
  // records. The cut BHM line would be 69 characters long; at 66 its last group shrinks from
  // 307558 to 307. Were it accepted, it would replace the good BHM line before it, and BHM06H
  // would hold kBhm12.
  void serveAll() {
    // The 6-hour continental bulletin: a line that looks like data before the column header, a
    // station not in the table, a line cut short, and a high station without low levels.
    reply(path("all", "06"), 200,
                  windsBulletin("FBUS31 KWNO 251358", test::kContinentalHeader,
                                {continentalLine("ZZZ", kBhm), continentalLine("BHM", kBhm),
                                 continentalLine("DEN", kDen), "HSV 2715 2420+05 2530+00",
                                 continentalLine("BHM", kBhm12).substr(0, 66)},
                                {continentalLine("BHM", kBhm24)}));
    reply(path("alaska", "06"), 200,
                  windsBulletin("FBAK31 KWNO 251358", test::kContinentalHeader, {continentalLine("ANC", kAnc)}));
    reply(path("hawaii", "06"), 200,
                  windsBulletin("FBHW31 KWNO 251358", test::kPacificHeader, {pacificLine("HNL", kHnl)}));
    reply(path("other_pac", "06"), 200,
                  windsBulletin("FBOC31 KWNO 251358", test::kPacificHeader, {pacificLine("GUM", kGum)}));
    reply(path("all", "12"), 200,
                  windsBulletin("FBUS33 KWNO 251358", test::kContinentalHeader, {continentalLine("BHM", kBhm12)}));
    // A failed request costs just its own records: ANC12H is missing later while the other
    // bulletins are still stored.
    reply(path("alaska", "12"), 500, "<html><body>Service unavailable</body></html>");
    reply(path("hawaii", "12"), 200,
                  windsBulletin("FBHW33 KWNO 251358", test::kPacificHeader, {pacificLine("HNL", kHnl)}));
    // No column header: nothing is read.
    reply(path("other_pac", "12"), 200,
                  windsBulletin("FBOC33 KWNO 251358", "", {pacificLine("GUM", kGum)}));
    // The same station twice: the later line stands.
    reply(path("all", "24"), 200,
                  windsBulletin("FBUS35 KWNO 251358", test::kContinentalHeader,
                                {continentalLine("BHM", kBhm), continentalLine("BHM", kBhm24)}));
    reply(path("alaska", "24"), 200,
                  windsBulletin("FBAK35 KWNO 251358", test::kContinentalHeader, {continentalLine("ANC", kAnc)}));
    reply(path("hawaii", "24"), 200,
                  windsBulletin("FBHW35 KWNO 251358", test::kPacificHeader, {pacificLine("HNL", kHnl)}));
    reply(path("other_pac", "24"), 200,
                  windsBulletin("FBOC35 KWNO 251358", test::kPacificHeader, {pacificLine("GUM", kGum)}));
  }

  // The result is null when the cast finds no WindsAloft, so a test that dereferences it directly
  // relies on the record being there.
  std::shared_ptr<const WindsAloft> record(const std::string& key) {
    return std::dynamic_pointer_cast<const WindsAloft>(winds_->getQuick(key));
  }

  std::unique_ptr<WeatherCache> metar_;
  std::unique_ptr<WeatherCache> winds_;
  std::map<std::string, platform::http::testing::Reply> bulletins_;
};

// w0k is left out because it comes from a METAR, not from the bulletin line; g[0] is therefore
// 3,000 ft, not the surface.
void expectGroups(const WindsAloft& w, const test::Groups& g) {
  EXPECT_EQ(w.w3k, g[0]) << w.station;
  EXPECT_EQ(w.w6k, g[1]) << w.station;
  EXPECT_EQ(w.w9k, g[2]) << w.station;
  EXPECT_EQ(w.w12k, g[3]) << w.station;
  EXPECT_EQ(w.w18k, g[4]) << w.station;
  EXPECT_EQ(w.w24k, g[5]) << w.station;
  EXPECT_EQ(w.w30k, g[6]) << w.station;
  EXPECT_EQ(w.w34k, g[7]) << w.station;
  EXPECT_EQ(w.w39k, g[8]) << w.station;
}

TEST_F(WindsCacheTest, DownloadReadsTheTwelveBulletins) {
  serveAll();
  // The METARs are in place before the download so that the records made from it can take their
  // surface group from them.
  metar_->put(metarAt("KBHM 251353Z 27015KT 10SM CLR 10/M01 A3012", {33.56, -86.75}, "KBHM"));
  metar_->put(metarAt("KDEN 251353Z VRB03KT 10SM CLR 01/M10 A3002", {39.86, -104.67}, "KDEN"));

  runTask(winds_->download());
  // One request for each bulletin: the 500 answer for Alaska is not asked for again within the
  // same download.
  EXPECT_EQ(server_.requests().size(), 12u);

  std::vector<std::string> keys;
  for (const auto& r : winds_->getAll()) keys.push_back(r->station);
  // Sorting keeps the check independent of the order in which the cache lists its records. A key
  // is the station code plus the forecast hour, so one station can have up to three records.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"ANC06H", "ANC24H", "BHM06H", "BHM12H", "BHM24H", "DEN06H", "GUM06H",
                                            "GUM24H", "HNL06H", "HNL12H", "HNL24H"}));

  const auto bhm = record("BHM06H");
  ASSERT_TRUE(bhm);
  expectGroups(*bhm, kBhm);
  EXPECT_EQ(bhm->w0k, "2715") << "the surface group comes from the nearest METAR";
  EXPECT_EQ(bhm->expiresMs, clock_.nowMs() + 6 * platform::kMsPerHour);
  expectGroups(*record("BHM12H"), kBhm12);
  expectGroups(*record("BHM24H"), kBhm24);
  const auto den = record("DEN06H");
  expectGroups(*den, kDen);
  EXPECT_EQ(den->w0k, "") << "a variable wind gives no surface group";
  EXPECT_EQ(record("ANC06H")->w0k, "") << "no METAR near";
  expectGroups(*record("HNL06H"), kHnl);
  expectGroups(*record("GUM24H"), kGum);

  // Stored: the next start has them.
  const data::Rows rows = runTask(db_->getAllWindsAloft());
  // The table holds one row for each cached record, so the skipped lines left nothing behind in
  // the database either.
  EXPECT_EQ(rows.size(), keys.size());

  // The lookups by position and forecast hour.
  const double knots = 1.0;
  // BHM12H has 3010 at 3,000 ft and 3020 at 6,000 ft. Halfway between them the direction stays
  // 300° and the speed is 10 + (20 - 10) / 2 = 15.
  const auto [d12, s12] = WindsCache::getWindsAt(winds_.get(), {33.6, -86.7}, 12, 4500, knots);
  ASSERT_TRUE(d12 && s12);
  EXPECT_NEAR(*d12, 300, 1e-9);
  EXPECT_NEAR(*s12, 15, 1e-9);
  // DEN06H is empty at the surface, 3,000 and 6,000 ft, so the fill brings down 2321+03 from 9,000
  // ft: 230° at 21 knots.
  const auto [d6, s6] = WindsCache::getWindsAt(winds_.get(), {39.8, -104.6}, 6, 0, knots);
  ASSERT_TRUE(d6 && s6) << "the high station's surface takes its first level";
  EXPECT_NEAR(*d6, 230, 1e-9);
  EXPECT_NEAR(*s6, 21, 1e-9);
  const auto [dh, sh] = WindsCache::getWindsAt(winds_.get(), {21.3, -157.9}, 6, 25000, knots);
  EXPECT_FALSE(dh || sh) << "Pacific forecasts stop at 24,000 ft";
  // The lookup does not fall back to the 6-hour or 24-hour Alaska record, nor to a 12-hour record
  // of a distant station.
  const auto [dn, sn] = WindsCache::getWindsAt(winds_.get(), {61.2, -150.0}, 12, 5000, knots);
  EXPECT_FALSE(dn || sn) << "no 12-hour Alaska forecast was read";
  const auto [dz, sz] = WindsCache::getWindsAt(nullptr, {33.6, -86.7}, 6, 5000, knots);
  EXPECT_FALSE(dz || sz);
}

// A download with one unreadable bulletin is dropped as a whole, unlike one with a failed request.
// The new 6-hour bulletin is good and carries kBhm24, so finding kBhm still in BHM06H shows that
// its lines were not applied ahead of the failure.
TEST_F(WindsCacheTest, MalformedTextFailsTheDownloadAndKeepsTheTable) {
  serveAll();
  runTask(winds_->download());
  const auto before = runTask(db_->getAllWindsAloft()).size();

  reply(path("all", "06"), 200,
                windsBulletin("FBUS31 KWNO 251358", test::kContinentalHeader, {continentalLine("BHM", kBhm24)}));
  // The bytes ff and fe cannot occur in UTF-8 text, which makes this body malformed although its
  // status is 200.
  reply(path("hawaii", "24"), 200, "FBHW35 KWNO 251358\n\xff\xfe broken\n");
  runTask(winds_->download());
  EXPECT_FALSE(winds_->isDownloading());
  EXPECT_EQ(runTask(db_->getAllWindsAloft()).size(), before);
  expectGroups(*record("BHM06H"), kBhm);
}

TEST_F(WindsCacheTest, EmptyCacheGivesNoWind) {
  const auto [d, s] = WindsCache::getWindsAt(winds_.get(), {33.6, -86.7}, 6, 5000, 1.0);
  EXPECT_FALSE(d || s);
}

TEST_F(WindsCacheTest, SurfaceGroupFromTheNearestMetar) {
  struct Case {
    const char* wind;
    const char* group;
  };
  // The group has two digits for the speed, so 120 knots is held at 99 and gives 2599. Gusts are
  // ignored, calm gives 0000, and a variable or missing wind gives an empty group.
  const Case cases[] = {
      {"27015KT", "2715"}, {"00000KT", "0000"},    {"01005KT", "0105"}, {"250120G140KT", "2599"},
      {"VRB03KT", ""},     {"27015G25KT", "2715"}, {"/////KT", ""},
  };
  // Stations lie 2° of latitude apart, which is 120 nautical miles, while the lookup is 0.1° or 6
  // miles from its own METAR. With the 25-mile limit no case can pick up the wind of another.
  double latitude = 30;
  for (const auto& c : cases) {
    metar_->put(metarAt(std::string("KTST 251353Z ") + c.wind + " 10SM CLR 10/M01 A3012", {latitude, -90}));
    EXPECT_EQ(WindsCache::getWind0kFromMetar(metar_.get(), {latitude + 0.1, -90}), c.group) << c.wind;
    latitude += 2;
  }
  // Farther than 25 nautical miles (0.5° of latitude is 30): none.
  EXPECT_EQ(WindsCache::getWind0kFromMetar(metar_.get(), {30.5, -90}), "");
  EXPECT_EQ(WindsCache::getWind0kFromMetar(nullptr, {30, -90}), "");
}

// This test runs without the fixture, so it sets the units that distances depend on and clears
// them again at its end.
TEST(WindsStationTableTest, NearestStation) {
  GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
  const auto& table = WindsCache::windsStationTable();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.front().first, "BHM");
  struct Case {
    Coordinate at;
    const char* code;
  };
  const Case cases[] = {
      {{33.55, -86.7333}, "BHM"}, {{52.5, 176.1}, "5AB"}, {{89.5, 10}, "XDJ"},
      {{-14.0, -170.5}, "PPG"},   {{30.3, -78.6}, "2XG"}, {{28.4, -93.4}, "T01"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindsCache::locateNearestStation(c.at), c.code) << c.code;
  EXPECT_TRUE(WindsCache::stationPosition("BHM"));
  EXPECT_FALSE(WindsCache::stationPosition("ZZZ"));
  GeoCalculations::instance().setUnitsSource({});
}

}  // namespace
}  // namespace brenmoor
