// The weather caches over a real weather database file and a loopback data service serving gzip CSV
// files made here: download, storage, the reload at the next start, the load window of expired
// rows, the throttles of get() and put(), and downloads that fail.

#include "brenmoor/weather/weather_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "brenmoor/weather/winds_cache.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/http/testing/gzip_file.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"
#include "tests/brenmoor/weather/weather_files.h"
#include "tests/brenmoor/weather/weather_fixture.h"

namespace brenmoor {
namespace {

using platform::http::testing::packGzip;
using platform::http::testing::TestServer;
using platform::testing::runTask;
using platform::testing::runUntil;
using test::MetarLine;
using test::TafLine;
using namespace std::chrono_literals;

constexpr const char* kMetarPath = "/data/cache/metars.cache.csv.gz";
constexpr const char* kTafPath = "/data/cache/tafs.cache.csv.gz";
constexpr std::int64_t kHourMs = platform::kMsPerHour;

const std::vector<MetarLine> kMetars = {
    {"KBOS 250854Z 28012KT 10SM FEW250 05/M08 A3012", "KBOS", "42.36", "-71.01", "VFR"},
    {"KJFK 250851Z 31008KT 2SM BR OVC008 04/03 A3001", "KJFK", "40.64", "-73.76", "IFR"},
    // Coordinates written without a decimal point are numbers too.
    {"K40X 250855Z AUTO 00000KT 1/2SM FG VV002 M01/M01 A3010", "K40X", "40", "-100", "LIFR"},
    // An observation the service gives no category: kept with the empty text.
    {"KXYZ 250855Z AUTO 00000KT", "KXYZ", "41.5", "-99.25", ""},
};

// Four rows that can be read, followed by two that cannot. A test that finds exactly the four
// stations of kMetars therefore also shows that the bad rows were left out without spoiling the
// rest of the file.
std::string goodMetarFile() {
  std::string file = test::metarFile(kMetars);
  // Rows that do not fit: a text where the latitude belongs, and a row cut short before column 30.
  file += "KBAD 250854Z,KBAD,2024-01-25T08:54:00Z,north,-71.0,,,,,,,,,,,,,,,,,,,,,,,,,,VFR\n";
  file += "KCUT 250854Z,KCUT,2024-01-25T08:54:00Z,40.0,-71.0\n";
  return packGzip(file);
}

// Keeps the order of the records, so the comparisons below check the order in which a cache holds
// them as well as which stations are there.
std::vector<std::string> stationsOf(const std::vector<WeatherCache::RecordPtr>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r->station);
  return out;
}

// A row as the table holds it, with utcMs as the time the record expires. The default raw text
// "old" differs from the reports in kMetars, so a test can tell a record loaded from the table
// from one that was downloaded.
data::Row metarRow(const std::string& station, std::int64_t utcMs, const std::string& raw = "old") {
  return {{"station", station}, {"utcMs", utcMs},       {"raw", raw}, {"category", std::string("VFR")},
          {"ARPLatitude", 40.0}, {"ARPLongitude", -100.0}};
}

class WeatherCacheTest : public test::WeatherCacheFixture {
 protected:
  void SetUp() override {
    WeatherCacheFixture::SetUp();
    // GeoCalculations measures in the units set here; with these the limit in the closest-station
    // test is in nautical miles.
    GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
  }
  void TearDown() override {
    WeatherCacheFixture::TearDown();
    // The GeoCalculations instance is shared by the whole process, so the units set for this test
    // are taken away again before another one runs.
    GeoCalculations::instance().setUnitsSource({});
  }

  // Reads the database directly and not through a cache, which lets a test tell what was stored
  // from what is only held in memory. Each row must have a text in its station column, since the
  // result of asText is dereferenced.
  std::vector<std::string> tableStations() {
    std::vector<std::string> out;
    const data::Rows rows = runTask(db_->getAllMetar());
    for (const auto& row : rows) out.push_back(*platform::db::asText(row, "station"));
    return out;
  }
};

TEST_F(WeatherCacheTest, MetarDownloadIsStoredAndLoadedAgainAtTheNextStart) {
  server_.reply(kMetarPath, 200, goodMetarFile(), {{"Content-Type", "application/x-gzip"}});
  auto& cache = make<MetarCache>(WeatherCacheType::metar);
  EXPECT_TRUE(cache.getAll().empty()) << "an empty table gives an empty cache";
  // Reading the table at the start counts as a change even when it has no rows, so the counter
  // stands at 1 before the first download and at 2 after it.
  EXPECT_EQ(cache.changeCounter.value(), 1);

  runTask(cache.download());
  ASSERT_EQ(server_.requestsTo(kMetarPath).size(), 1u);
  EXPECT_EQ(server_.requestsTo(kMetarPath)[0].method, "GET");
  EXPECT_EQ(stationsOf(cache.getAll()), (std::vector<std::string>{"KBOS", "KJFK", "K40X", "KXYZ"}));
  EXPECT_EQ(cache.changeCounter.value(), 2);
  EXPECT_FALSE(cache.isDownloading());

  auto jfk = std::dynamic_pointer_cast<const Metar>(cache.get("KJFK"));
  ASSERT_TRUE(jfk);
  EXPECT_EQ(jfk->raw, kMetars[1].raw);
  EXPECT_EQ(jfk->category, "IFR");
  EXPECT_EQ(jfk->location, (Coordinate{40.64, -73.76}));
  // Counted from the clock at the download, not from the observation time in the file. The fake
  // clock does not move by itself, so the sum can be compared exactly.
  EXPECT_EQ(jfk->expiresMs, clock_.nowMs() + 600000) << "good for ten minutes";
  auto whole = std::dynamic_pointer_cast<const Metar>(cache.get("K40X"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->location, (Coordinate{40, -100}));

  // The next start reads the same rows from the file.
  data::WeatherDatabaseHelper reopened(dir_.string());
  // The second helper opens the same folder, so this cache can get its rows only from what the
  // first one stored. The reference `cache` stays valid while caches_ grows, because the vector
  // holds pointers to the caches and not the caches themselves.
  auto& later = make<MetarCache>(WeatherCacheType::metar, &reopened);
  EXPECT_EQ(stationsOf(later.getAll()), (std::vector<std::string>{"KBOS", "KJFK", "K40X", "KXYZ"}));
  auto xyz = std::dynamic_pointer_cast<const Metar>(later.get("KXYZ"));
  ASSERT_TRUE(xyz);
  EXPECT_EQ(xyz->category, "");
  EXPECT_EQ(xyz->location, (Coordinate{41.5, -99.25}));
  // This cache uses `reopened`, a local that is gone at the end of the test, while caches_ is
  // cleared only in TearDown. It must therefore go first, and the database worker must finish its
  // work before the helper is destroyed. `later` may not be used after this.
  caches_.pop_back();
  platform::db::DbWorker::drain();
}

TEST_F(WeatherCacheTest, TafDownloadPutsEachChangeGroupOnItsOwnLine) {
  const std::string raw =
      "TAF KSFO 250520Z 2506/2612 29012KT P6SM FEW008 FM251800 30015KT 3SM BR OVC004 TEMPO 2520/2524 1/2SM FG "
      "PROB30 TEMPO 2602/2606 VV002 BECMG 2608/2610 CAVOK";
  // The third row has a word for its latitude and must be dropped, so two stations are expected
  // both in memory and in the table.
  server_.reply(kTafPath, 200,
                packGzip(test::tafFile({{raw, "KSFO", "37.62", "-122.37"},
                                        {"TAF KAAA 250520Z 2506/2612 00000KT P6SM SKC", "KAAA", "40", "-100"},
                                        {"TAF KBAD 250520Z 2506/2612 00000KT P6SM SKC", "KBAD", "north", "-100"}})));
  auto& cache = make<TafCache>(WeatherCacheType::taf);
  runTask(cache.download());
  EXPECT_EQ(stationsOf(cache.getAll()), (std::vector<std::string>{"KSFO", "KAAA"}));
  auto sfo = std::dynamic_pointer_cast<const Taf>(cache.get("KSFO"));
  ASSERT_TRUE(sfo);
  // The break goes in front of FM, TEMPO and BECMG and takes the place of the space there. PROB30
  // therefore stays at the end of the line before its TEMPO.
  EXPECT_EQ(sfo->raw,
            "TAF KSFO 250520Z 2506/2612 29012KT P6SM FEW008\nFM251800 30015KT 3SM BR OVC004\nTEMPO 2520/2524 1/2SM FG "
            "PROB30\nTEMPO 2602/2606 VV002\nBECMG 2608/2610 CAVOK");
  EXPECT_EQ(sfo->location, (Coordinate{37.62, -122.37}));
  auto aaa = std::dynamic_pointer_cast<const Taf>(cache.get("KAAA"));
  ASSERT_TRUE(aaa);
  EXPECT_EQ(aaa->location, (Coordinate{40, -100}));
  EXPECT_EQ(runTask(db_->getAllTaf()).size(), 2u);
}

// Rows that expired less than 13 hours ago are loaded, older ones are not; a record is expired from
// one whole second past its time.
TEST_F(WeatherCacheTest, LoadWindowAndExpiry) {
  const std::int64_t now = clock_.nowMs();
  // The rows lie on both sides of the limit: K1259 expired 12 hours 59 minutes ago and is loaded,
  // while K13H expired exactly 13 hours ago and is already too old.
  runTask(db_->addMetars(data::Rows{metarRow("KNEW", now + kHourMs), metarRow("K1259", now - 13 * kHourMs + 60000),
                                     metarRow("K13H", now - 13 * kHourMs), metarRow("KOLD", now - 48 * kHourMs)}));
  auto& cache = make(WeatherCacheType::metar);
  EXPECT_EQ(stationsOf(cache.getAll()), (std::vector<std::string>{"KNEW", "K1259"}));

  Metar m;
  m.expiresMs = now;
  // Part of a second does not count: 999 ms past the time is still zero whole seconds, and 1000 ms
  // is the first value that makes the record expired.
  EXPECT_FALSE(m.isExpired(now)) << "expiring now is not yet expired";
  EXPECT_FALSE(m.isExpired(now + 999));
  EXPECT_TRUE(m.isExpired(now + 1000));
}

// An expired record comes back once with a download; within the next minute further reads of
// expired records give none, after it the record again with another download. A station the new
// file no longer has keeps its record in memory.
TEST_F(WeatherCacheTest, ExpiredRecordsStartThrottledDownloads) {
  const std::int64_t now = clock_.nowMs();
  // Both rows expired a minute ago, well inside the 13 hours, so both are loaded. The served file
  // has a new report for KBOS and none for KOLD, which gives one station that is renewed and one
  // that stays expired.
  runTask(db_->addMetars(data::Rows{metarRow("KBOS", now - 60000), metarRow("KOLD", now - 60000)}));
  server_.reply(kMetarPath, 200, goodMetarFile());
  auto& cache = make(WeatherCacheType::metar);

  EXPECT_EQ(cache.get("KZZZ"), nullptr);
  EXPECT_TRUE(server_.requests().empty()) << "an absent key starts nothing";

  // The expired record is returned at once and the download runs on behind it, so the caller has
  // something to show in the meantime.
  auto old = cache.get("KOLD");
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->isExpired(clock_.nowMs()));
  EXPECT_TRUE(cache.isDownloading());
  ASSERT_TRUE(runUntil([&] { return !cache.isDownloading(); }));
  EXPECT_EQ(server_.requestsTo(kMetarPath).size(), 1u);

  auto bos = std::dynamic_pointer_cast<const Metar>(cache.get("KBOS"));
  ASSERT_TRUE(bos) << "fresh after the download";
  EXPECT_EQ(bos->raw, kMetars[0].raw);
  EXPECT_EQ(tableStations(), (std::vector<std::string>{"KBOS", "KJFK", "K40X", "KXYZ"}));
  // The table now holds just the stations of the file, but memory is merged: KBOS keeps its first
  // place with the new report, KOLD stays, and the other stations follow in file order.
  EXPECT_EQ(stationsOf(cache.getAll()), (std::vector<std::string>{"KBOS", "KOLD", "KJFK", "K40X", "KXYZ"}))
      << "a dropped station stays in memory";

  // The clock has stood still since the download, so this is 59,999 ms after it and the next step
  // makes it exactly 60,000, the first moment at which a new download may start. KOLD is still
  // expired throughout.
  clock_.advanceMs(59999);
  EXPECT_EQ(cache.get("KOLD"), nullptr) << "within a minute of the last download";
  EXPECT_FALSE(cache.isDownloading());
  clock_.advanceMs(1);
  // The very same object as before, since the file that was downloaded had nothing to replace it
  // with.
  EXPECT_EQ(cache.get("KOLD"), old);
  ASSERT_TRUE(runUntil([&] { return !cache.isDownloading(); }));
  EXPECT_EQ(server_.requestsTo(kMetarPath).size(), 2u);
}

TEST_F(WeatherCacheTest, PutNotifiesAtMostOncePerTwentySeconds) {
  auto& cache = make(WeatherCacheType::metar);
  // Taken after the table was read, so the checks below count only the changes that put()
  // announces.
  const auto start = cache.changeCounter.value();
  const auto record = [&](const char* station) {
    auto m = std::make_shared<Metar>();
    m->station = station;
    m->expiresMs = clock_.nowMs() + 600000;
    return m;
  };
  // The limit is strict: exactly 20,000 ms after the creation is still too early, and 20,001 ms is
  // enough. The third record comes 5,000 ms after that notice and is silent again. All three are
  // held regardless, because only the notice is held back and not the record.
  clock_.advanceMs(20000);
  cache.put(record("KAAA"));
  EXPECT_EQ(cache.changeCounter.value(), start) << "not within 20 s of the creation";
  clock_.advanceMs(1);
  cache.put(record("KBBB"));
  EXPECT_EQ(cache.changeCounter.value(), start + 1);
  clock_.advanceMs(5000);
  cache.put(record("KCCC"));
  EXPECT_EQ(cache.changeCounter.value(), start + 1);
  EXPECT_EQ(stationsOf(cache.getAll()), (std::vector<std::string>{"KAAA", "KBBB", "KCCC"}));
  EXPECT_TRUE(cache.getQuick("KCCC"));
  EXPECT_TRUE(tableStations().empty()) << "received records are not stored";
}

// A download that fails keeps the table and the records; one that reads no rows keeps them too,
// reloading the unchanged table.
TEST_F(WeatherCacheTest, FailedDownloadsKeepWhatIsCached) {
  struct Case {
    const char* name;
    std::function<void(TestServer&)> serve;
    // Whether the table is read again after the failure, which shows as one more step of the
    // change counter.
    bool reloads;
  };
  // 65 MiB of one repeated letter: it packs to very little, so it is the unpacked size that has to
  // stop this download.
  std::string oversized(std::size_t{65} << 20, 'A');
  const std::string packedOversized = packGzip(oversized);
  oversized.clear();
  const std::string good = goodMetarFile();
  // Some of these functions hold `good` and `packedOversized` by reference, so both strings must
  // outlive the list. A reply that cannot be used ends the download without a reload. A proper
  // file with no rows and a connection that fails both count as having read nothing, and the table
  // is then loaded again.
  const std::vector<Case> cases = {
      {"an error page", [](TestServer& s) { s.reply(kMetarPath, 500, "<html><body>Server Error</body></html>"); }, false},
      {"plain text", [](TestServer& s) { s.reply(kMetarPath, 200, test::metarFile(kMetars)); }, false},
      {"damaged gzip", [&](TestServer& s) { s.reply(kMetarPath, 200, good.substr(0, good.size() / 2)); }, false},
      {"too large unpacked", [&](TestServer& s) { s.reply(kMetarPath, 200, packedOversized); }, false},
      {"no rows", [](TestServer& s) { s.reply(kMetarPath, 200, packGzip(test::notes("metars", 0))); }, true},
      {"no answer at all", [](TestServer&) {}, true},
  };
  const std::int64_t now = clock_.nowMs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The record has an hour left, so the get() at the end of the round finds it fresh and starts
    // no download of its own. The table carries over from round to round, yet each round must end
    // with a single KBOS.
    runTask(db_->addMetars(data::Rows{metarRow("KBOS", now + kHourMs, "kept")}));
    TestServer server;
    c.serve(server);
    // The caches ask for the address through a function that reads base_, so it has to be set
    // before the download begins.
    base_ = server.baseUrl();
    if (std::string(c.name) == "no answer at all") {
      // A port where nothing listens any more.
      TestServer gone;
      // `gone` is destroyed at the end of this block, while its address stays behind in base_.
      base_ = gone.baseUrl();
    }
    auto& cache = make(WeatherCacheType::metar);
    const auto before = cache.changeCounter.value();
    runTask(cache.download());
    EXPECT_FALSE(cache.isDownloading());
    EXPECT_EQ(cache.changeCounter.value(), before + (c.reloads ? 1 : 0));
    EXPECT_EQ(tableStations(), std::vector<std::string>{"KBOS"});
    auto bos = std::dynamic_pointer_cast<const Metar>(cache.get("KBOS"));
    ASSERT_TRUE(bos);
    EXPECT_EQ(bos->raw, "kept");
    // Each round's cache is let go while that round's server still exists, and the next round
    // starts with a cache that has read the table afresh.
    caches_.clear();
  }
}

TEST_F(WeatherCacheTest, ASecondDownloadWhileOneRunsFetchesNothing) {
  // The slow reply keeps the first download under way while the second is asked for; with a quick
  // one the overlap would not be certain.
  server_.slow(kMetarPath, goodMetarFile(), 64, 20ms);
  auto& cache = make(WeatherCacheType::metar);
  auto first = cache.download();
  // download() starts working when it is called and not only when it is awaited, so the flag is
  // already set here. The second call sees it and finishes without waiting for the first.
  EXPECT_TRUE(cache.isDownloading());
  auto second = cache.download();
  EXPECT_TRUE(second.done()) << "returns at once";
  runTask(first);
  EXPECT_EQ(server_.requestsTo(kMetarPath).size(), 1u);
  EXPECT_EQ(cache.getAll().size(), 4u);
}

TEST_F(WeatherCacheTest, WithoutAServiceHostNothingIsFetched) {
  base_.clear();
  auto& cache = make(WeatherCacheType::metar);
  runTask(cache.download());
  EXPECT_TRUE(server_.requests().empty());
  // One step for the table read at the start and one for the read after the download that fetched
  // nothing.
  EXPECT_EQ(cache.changeCounter.value(), 2) << "the table is still read again";
}

TEST_F(WeatherCacheTest, KindsAndTheirAddresses) {
  struct Case {
    WeatherCacheType type;
    Service service;
    std::size_t count;
    const char* first;
  };
  for (const Case& c : {Case{WeatherCacheType::metar, Service::AviationWeather, 1, kMetarPath},
                        Case{WeatherCacheType::taf, Service::AviationWeather, 1, kTafPath},
                        Case{WeatherCacheType::winds, Service::AviationWeather, 12,
                             "/cgi-bin/data/windtemp.php?region=all&fcst=06&level=low"},
                        Case{WeatherCacheType::tfr, Service::Tfr, 1, "/tfr2/list.html"},
                        Case{WeatherCacheType::airep, Service::AviationWeather, 1,
                             "/data/cache/aircraftreports.cache.csv.gz"},
                        Case{WeatherCacheType::airSigmet, Service::AviationWeather, 1,
                             "/data/cache/airsigmets.cache.csv.gz"},
                        Case{WeatherCacheType::notam, Service::Notam, 1,
                             "/dinsQueryWeb/latLongRadiusSearchMapAction.do"}}) {
    // Each cache stays in caches_ in the order of the list above. The casts at the end rely on
    // this: 0 is metar, 1 is taf and 2 is winds, so a kind put in front of them would shift these
    // indices.
    auto& cache = make(c.type);
    EXPECT_EQ(cache.type(), c.type);
    // Stops the test on a wrong count, so the reads of the first address below cannot run on an
    // empty list.
    ASSERT_EQ(cache.urls().size(), c.count) << WeatherCache::kindName(c.type);
    EXPECT_EQ(cache.urls()[0].service, c.service);
    EXPECT_EQ(cache.urls()[0].path, c.first);
  }
  EXPECT_EQ(WeatherCache::sourcesOf(WeatherCacheType::winds).back().path,
            "/cgi-bin/data/windtemp.php?region=other_pac&fcst=24&level=low");
  // make() returns a plain WeatherCache, so the casts show that these kinds really get a class of
  // their own. The static_cast in the fixture's make<T>() depends on that.
  EXPECT_NE(dynamic_cast<MetarCache*>(caches_[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<TafCache*>(caches_[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<WindsCache*>(caches_[2].get()), nullptr);
}

TEST_F(WeatherCacheTest, ClosestMetarWithinTwentyFiveUnits) {
  auto& cache = make<MetarCache>(WeatherCacheType::metar);
  const Coordinate here{40, -100};
  const auto& geo = GeoCalculations::instance();
  // Puts a station at a given distance and bearing from `here` and returns the record, so that a
  // test can check that the very same object comes back.
  const auto at = [&](const char* station, double distance, double bearing) {
    auto m = std::make_shared<Metar>();
    m->station = station;
    m->expiresMs = clock_.nowMs() - 3 * kHourMs;  // expired ones count too
    m->location = geo.calculateOffset(here, distance, bearing);
    cache.put(m);
    return m;
  };
  EXPECT_EQ(cache.getClosestMetar(here), nullptr) << "an empty cache";
  at("KFAR", 25.1, 0);
  EXPECT_EQ(cache.getClosestMetar(here), nullptr) << "beyond 25 nautical miles";
  // 25.1 and 24.9 lie just on either side of the limit. KFAR stays in the cache, so from here on
  // the search must also pass over a station that is too far away.
  const auto near = at("KNEAR", 24.9, 90);
  EXPECT_EQ(cache.getClosestMetar(here), near);
  const auto nearer = at("KNEARER", 10, 180);
  at("KTIE", 10, 180);  // as near as the one before it: the first held wins
  EXPECT_EQ(cache.getClosestMetar(here), nearer);
}

}  // namespace
}  // namespace brenmoor
