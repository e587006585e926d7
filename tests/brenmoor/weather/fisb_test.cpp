// FIS-B uplinks built here and the real uplinks of the shared captures, through the GDL 90 dispatcher
// into real weather caches (over a real weather database file) and the NEXRAD cache, with stations
// placed from the test navigation database.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/data/weather_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/receive/gdl90/ahrs_message.h"
#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/receive/gdl90/uplink_message.h"
#include "brenmoor/receive/received_data.h"
#include "brenmoor/weather/dlac.h"
#include "brenmoor/weather/fisb_product.h"
#include "brenmoor/weather/fisb_weather.h"
#include "brenmoor/weather/metar_cache.h"
#include "brenmoor/weather/nexrad_cache.h"
#include "brenmoor/weather/taf_cache.h"
#include "brenmoor/weather/winds_aloft.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/db/database.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/weather/fisb_builder.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using test::ByteVector;
using test::dlacText;
using test::fisbProduct;
using test::informationFrame;
using test::uplinkPayload;
using namespace std::chrono_literals;

// Stations of the western US that the uplinks below name, beside the fixture's Boston ones.
constexpr const char* kStations =
    "INSERT INTO airports VALUES "
    "('KSJC', 'NORMAN Y MINETA SAN JOSE INTL', 'AIRPORT', 37.3626, -121.9291, '62', 'W1', '', '', 'SJC', 'CA'),"
    "('KFAT', 'FRESNO YOSEMITE INTL', 'AIRPORT', 36.7762, -119.7181, '336', 'W2', '', '', 'FAT', 'CA');"
    "INSERT INTO nav VALUES ('OSI', 'WOODSIDE', 'VORTAC', 37.3925, -122.2814, '2270', 'N', 'H');";

// Hands uplinks to the FIS-B decoder as the program's state object does, keeping what it started.
class FisbSink : public ReceivedDataSink {
 public:
  FisbSink(NexradCache& nexrad, const platform::Clock& clock) : nexrad_(nexrad), clock_(clock) {}
  void putOwnShip(const OwnShipFix&) override {}
  void putTraffic(std::unique_ptr<TrafficReportMessage>) override {}
  void putAttitude(const AhrsMessage&) override {}
  void putUplink(const UplinkMessage& uplink) override {
    const auto c = FisbWeather::putUplink(uplink, caches, locate, nexrad_, clock_.nowMs(), &pending);
    counts.texts += c.texts;
    counts.nexrad += c.nexrad;
    counts.failed += c.failed;
    ++uplinks;
  }
  void settle() {
    for (auto& t : pending) runTask(t);
    pending.clear();
  }

  FisbWeather::Caches caches;
  FisbWeather::StationLocator locate = FisbWeather::navigationDatabase();
  std::vector<platform::Task<void>> pending;
  FisbWeather::UplinkCounts counts;
  std::size_t uplinks = 0;

 private:
  NexradCache& nexrad_;
  const platform::Clock& clock_;
};

class FisbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("fisb-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    db_ = std::make_unique<data::WeatherDatabaseHelper>(dir_.string());
    GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
    for (auto type : {WeatherCacheType::metar, WeatherCacheType::taf, WeatherCacheType::airep, WeatherCacheType::winds}) {
      WeatherCache::Services s;
      s.database = db_.get();
      s.clock = &clock_;
      caches_.push_back(WeatherCache::make(type, s));
      runTask(caches_.back()->loaded());
    }
    sink_.caches = {&metar(), &taf(), &airep(), &winds()};
  }
  void TearDown() override {
    sink_.settle();
    caches_.clear();
    platform::testing::runUntilDatabaseQuiet();
    db_.reset();
    GeoCalculations::instance().setUnitsSource({});
    fs::remove_all(dir_);
  }

  WeatherCache& metar() { return *caches_[0]; }
  WeatherCache& taf() { return *caches_[1]; }
  WeatherCache& airep() { return *caches_[2]; }
  WeatherCache& winds() { return *caches_[3]; }

  // One uplink from the ground station of the captures, received and settled.
  void receive(std::initializer_list<ByteVector> frames) {
    dispatcher_.dispatchReceivedData(test::frame(7, uplinkPayload(37.32, -121.76, frames)));
    sink_.settle();
  }
  static ByteVector textFrame(const std::string& text) { return informationFrame(0, fisbProduct(413, dlacText(text))); }

  testing::TempNavDb navDb_{kStations};
  fs::path dir_;
  std::unique_ptr<data::WeatherDatabaseHelper> db_;
  platform::FakeClock clock_;
  std::vector<std::unique_ptr<WeatherCache>> caches_;
  NexradCache nexrad_{clock_};
  FisbSink sink_{nexrad_, clock_};
  ReceivedDataDispatcher dispatcher_{sink_, clock_};
};

TEST(Dlac, GroupsAndTextCleaning) {
  EXPECT_EQ(Dlac::decode(0x04, 0x20, 0xC4), (std::array<char, 4>{'A', 'B', 'C', 'D'}));

  struct Case {
    const char* what;
    std::string text;  // as test::dlacCodes reads it
    std::string expected;
  };
  const Case cases[] = {
      {"the last whole group is text", "RMK AO2=", "RMK AO2="},
      {"a tab writes its count of blanks", "FT\tC3000", "FT   3000"},
      {"a tab at the start of a line only indents", "A\n\tEFM2400", "A\nFM2400"},
      {"a record separator ends the text", "METAR X=\n\x1eTAF Y", "METAR X="},
      {"trailing line feeds go", "KSJC=\n\n", "KSJC="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dlac::format(Dlac::decodeText(dlacText(c.text))), c.expected) << c.what;
  }
  // Four codes in three bytes: a text of 8 characters fills two groups exactly, and a part group
  // at the end of the bytes is not decoded.
  ByteVector bytes = dlacText("ABCDEFGH");
  EXPECT_EQ(Dlac::decodeText(bytes), "ABCDEFGH");
  bytes.pop_back();
  EXPECT_EQ(Dlac::decodeText(bytes), "ABCD");
}

TEST_F(FisbTest, TextReportsReachTheCachesAtTheirStations) {
  receive({
      // A frame of another type first, as real uplinks send one before the weather.
      informationFrame(15, ByteVector(20, 0x55)),
      textFrame("METAR KSJC 240353Z 32008KT 10SM CLR 13/M02 A3033 RMK AO2=\n\x1e"),
      textFrame("TAF.AMD KFAT 240247Z 2403/2424 24007KT P6SM SKC\n\tEFM240800 35008KT P6SM SKC=\n\x1e"),
      textFrame("PIREP KFAT 240325Z FAT UA /OV OSI090020/TM 0325/FL340/TP B738/TB NEG\n\x1e"),
      // Not in the navigation database: not held, nowhere.
      textFrame("METAR KZZZ 240353Z 00000KT 10SM CLR 13/M02 A3033=\n\x1e"),
      // A segmented product is not read.
      informationFrame(0, fisbProduct(413, dlacText("METAR KFAT 240353Z 00000KT="), true)),
  });
  EXPECT_EQ(sink_.counts.failed, 0u);
  EXPECT_EQ(sink_.counts.texts, 4u);

  auto m = std::dynamic_pointer_cast<const Metar>(metar().getQuick("KSJC"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->raw, "METAR KSJC 240353Z 32008KT 10SM CLR 13/M02 A3033 RMK AO2=");
  EXPECT_EQ(m->category, "VFR");
  EXPECT_NEAR(m->location.latitude, 37.3626, 1e-6);
  EXPECT_NEAR(m->location.longitude, -121.9291, 1e-6);
  EXPECT_EQ(m->expiresMs, clock_.nowMs() + 600000);
  EXPECT_EQ(metar().getQuick("KZZZ"), nullptr);
  EXPECT_EQ(metar().getQuick("KFAT"), nullptr);

  auto t = std::dynamic_pointer_cast<const Taf>(taf().getQuick("KFAT"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->raw, "KFAT 240247Z 2403/2424 24007KT P6SM SKC\nFM240800 35008KT P6SM SKC=");
  EXPECT_NEAR(t->location.latitude, 36.7762, 1e-6);

  // 20 NM east of the navaid, not at the station that filed it.
  auto p = std::dynamic_pointer_cast<const UplinkedPirep>(airep().getQuick("KFAT"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->raw.rfind("KFAT 240325Z FAT UA /OV OSI090020", 0), 0u);
  EXPECT_NEAR(p->location.latitude, 37.39, 0.01);
  EXPECT_NEAR(GeoCalculations::instance().calculateDistance({37.3925, -122.2814}, p->location), 20, 0.2);
}

TEST_F(FisbTest, HeldStationPositionIsKeptAndNotifiesAreThrottled) {
  metar().put(std::make_shared<Metar>("KSJC", 0, "old", "VFR", Coordinate{40, -100}));
  const auto bumps = metar().changeCounter.value();
  receive({textFrame("METAR KSJC 240353Z 32008KT 10SM CLR 13/M02 A3033=")});
  auto m = std::dynamic_pointer_cast<const Metar>(metar().getQuick("KSJC"));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->raw.substr(0, 10), "METAR KSJC");
  EXPECT_EQ(m->location, (Coordinate{40, -100}));
  // Less than 20 s since the cache was made: no bump.
  EXPECT_EQ(metar().changeCounter.value(), bumps);
  clock_.advanceMs(20001);
  receive({textFrame("SPECI KSJC 240359Z 32012KT 10SM CLR 13/M02 A3033=")});
  EXPECT_EQ(metar().changeCounter.value(), bumps + 1);
  EXPECT_EQ(std::dynamic_pointer_cast<const Metar>(metar().getQuick("KSJC"))->raw.substr(0, 5), "SPECI");
}

TEST_F(FisbTest, WindsLevelsLineUpWithTheirValues) {
  // Received 2026-12-24 03:55 UTC; the forecast is valid at 00 UTC on the 25th: 24 hours.
  clock_.setMs(platform::DateTime::fromUtcFields(2026, 12, 24, 3, 55)->ms());
  receive({textFrame("WINDS OSI 250000Z  FT\tW12000\tG18000\tC24000\tC30000\tD34000  39000\tY\n"
                     "\tX3522+00 3631-13 0141-27 035046 046656 365258\n\x1e"),
           // A value row shorter than its header does not line up: left out.
           textFrame("WINDS SJC 250000Z  FT\tC3000\tC6000\n\tC2714\n\x1e")});
  auto w = std::dynamic_pointer_cast<const WindsAloft>(winds().getQuick("OSI24H"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->w3k, "");
  EXPECT_EQ(w->w9k, "");
  EXPECT_EQ(w->w12k, "3522+00");
  EXPECT_EQ(w->w18k, "3631-13");
  EXPECT_EQ(w->w30k, "035046");
  EXPECT_EQ(w->w39k, "365258");
  EXPECT_EQ(winds().getAll().size(), 1u);

  struct Case {
    const char* valid;
    int hour;  // reception on 2026-12-24 at this hour UTC
    std::optional<std::string> suffix;
  };
  const Case cases[] = {{"240600Z", 2, "06H"}, {"241800Z", 14, "06H"}, {"241200Z", 3, "12H"},
                        {"250000Z", 3, "24H"}, {"250000Z", 14, "12H"}, {"2500Z", 3, std::nullopt},
                        {"251200Z", 3, "24H"}, {"010600Z", 23, "06H"}};
  for (const auto& c : cases) {
    const auto now = platform::DateTime::fromUtcFields(2026, 12, c.valid[0] == '0' ? 31 : 24, c.hour)->ms();
    EXPECT_EQ(FisbWeather::windsHourSuffix(c.valid, now), c.suffix) << c.valid << " at " << c.hour;
  }
}

TEST(GraphicsProduct, TextAndPointRecordsDecode) {
  auto graphics = [](const ByteVector& data) {
    auto p = ProductFactory::buildProduct(fisbProduct(8, data), {}, 0);
    return static_cast<GraphicsProduct&>(*p).graphics;
  };
  // A text record: format 2, identifier "KSJC", length N = 8 + the text's bytes (the data holding at
  // least N + 6 bytes), text from byte 11.
  const ByteVector words = dlacText("RWY 12 CLSD");
  ByteVector text{0x20, 0x10};
  const ByteVector id = dlacText("KSJC");
  text.insert(text.end(), id.begin(), id.end());
  text.push_back(0);
  text.push_back(0);
  text.push_back(static_cast<std::uint8_t>(8 + words.size()));
  text.insert(text.end(), {0, 0, 0});
  text.insert(text.end(), words.begin(), words.end());
  text.insert(text.end(), {0, 0, 0});
  auto g = graphics(text);
  EXPECT_EQ(g.location, "KSJC");
  EXPECT_EQ(g.text, "RWY 12 CLSD");
  // The second nibble must be 1: nothing is read.
  text[1] = 0x20;
  EXPECT_EQ(graphics(text).location, "");

  // A graphics record with a numbered label and one point of type 9 (19-bit longitude, latitude).
  ByteVector shape{0x80, 0x10};
  shape.insert(shape.end(), id.begin(), id.end());
  shape.insert(shape.end(), {0, 0, 0, 0, 0, 0x00, 0x01, 0x02, 0x00, 0x00, 0x09, 0x00});
  const std::uint32_t lon = static_cast<std::uint32_t>(std::lround((-121.76 + 360) / 6.87e-4));
  const std::uint32_t lat = static_cast<std::uint32_t>(std::lround(37.32 / 6.87e-4));
  const std::uint64_t v = (static_cast<std::uint64_t>(lon) << 29) | (static_cast<std::uint64_t>(lat) << 10);
  for (int s = 40; s >= 0; s -= 8) shape.push_back(static_cast<std::uint8_t>(v >> s));
  g = graphics(shape);
  EXPECT_EQ(g.label, "258");
  EXPECT_EQ(g.geometry, 9);
  ASSERT_EQ(g.coordinates.size(), 1u);
  EXPECT_NEAR(g.coordinates[0].latitude, 37.32, 1e-3);
  EXPECT_NEAR(g.coordinates[0].longitude, -121.76, 1e-3);
}

TEST(NexradProduct, BlocksDecode) {
  auto product = [](int id, const ByteVector& data) {
    auto p = ProductFactory::buildProduct(fisbProduct(id, data), {}, 0);
    return std::unique_ptr<NexradProduct>(static_cast<NexradProduct*>(p.release()));
  };
  // 0xFA: 32 cells of level 2; then 3 cells of level 7.
  auto runs = product(63, test::nexradRuns(1234, {0xFA, 0x17}));
  EXPECT_EQ(runs->blockNumber, 1234);
  ASSERT_EQ(runs->bins.size(), 128u);
  EXPECT_EQ(runs->bins[0], 0x7F007F00u);
  EXPECT_EQ(runs->bins[31], 0x7F007F00u);
  EXPECT_EQ(runs->bins[34], 0x7FFF0000u);
  EXPECT_EQ(runs->bins[35], 0u);
  EXPECT_TRUE(runs->emptyBlocks.empty());

  // 0x11: the block itself and the next; the count 1 reads no more bitmaps.
  auto empty = product(64, test::nexradEmpty(500, {0x11, 0xFF}));
  EXPECT_EQ(empty->emptyBlocks, (std::vector<std::int64_t>{500, 501}));
  // Count 2: one more bitmap byte; bit k is block + 8 + k - 3.
  empty = product(64, test::nexradEmpty(500, {0x02, 0x81}));
  EXPECT_EQ(empty->emptyBlocks, (std::vector<std::int64_t>{500, 505, 512}));
  // A count that runs past the data, and runs past 128 cells, are errors.
  EXPECT_THROW(product(64, test::nexradEmpty(500, {0x05, 0x01})), std::out_of_range);
  EXPECT_THROW(product(63, test::nexradRuns(7, ByteVector(5, 0xFA))), std::out_of_range);
  EXPECT_THROW(product(63, {0x80}), std::out_of_range);

  struct Corner {
    std::int64_t block;
    double north, west, width;
  };
  for (const auto& c : {Corner{0, 4.0 / 60, 0, 1.5}, Corner{450, 8.0 / 60, 0, 1.5}, Corner{405000, 60 + 4.0 / 60, 0, 3},
                        Corner{449, 4.0 / 60, 449 * 0.8 - 360, 1.5}}) {
    const auto [corner, width] = NexradImage::_convertBlockNumberToLatLon(c.block);
    EXPECT_NEAR(corner.latitude, c.north, 1e-9) << c.block;
    EXPECT_NEAR(corner.longitude, c.west, 1e-9) << c.block;
    EXPECT_EQ(width, c.width) << c.block;
  }
}

TEST_F(FisbTest, NexradBlocksBecomeImagesAndAgeOut) {
  const ByteVector rain = test::nexradRuns(0, {0xFA});
  receive({textFrame("METAR KSJC 240353Z 32008KT 10SM CLR 13/M02 A3033="),
           informationFrame(0, fisbProduct(63, rain)), informationFrame(0, fisbProduct(64, rain))});
  EXPECT_EQ(sink_.counts.nexrad, 2u);
  const auto regional = nexrad_.getNexradConus();
  const auto national = nexrad_.getNexrad();
  ASSERT_EQ(regional.size(), 1u);
  ASSERT_EQ(national.size(), 1u);
  EXPECT_FALSE(regional[0].conus);
  EXPECT_TRUE(national[0].conus);
  ASSERT_TRUE(regional[0].pngBytes);
  EXPECT_EQ(regional[0].pngBytes->substr(1, 3), "PNG");
  auto [nw, se] = regional[0].getBounds();
  EXPECT_NEAR(nw.latitude, 4.0 / 60, 1e-9);
  EXPECT_NEAR(se.latitude, 0, 1e-9);
  EXPECT_NEAR(se.longitude, 0.8, 1e-9);
  std::tie(nw, se) = national[0].getBounds();
  EXPECT_NEAR(se.latitude, 4.0 / 60 - 20.0 / 60, 1e-9);
  EXPECT_NEAR(se.longitude, 4, 1e-9);
  EXPECT_EQ(nexrad_.imagesForZoom(6).front().conus, false);
  EXPECT_EQ(nexrad_.imagesForZoom(7).front().conus, true);

  // A block that overruns leaves the old image; levels 0 and 1 only replace it with no picture.
  receive({informationFrame(0, fisbProduct(63, test::nexradRuns(0, ByteVector(5, 0xFA))))});
  EXPECT_EQ(sink_.counts.failed, 1u);
  EXPECT_EQ(nexrad_.getNexradConus().size(), 1u);
  receive({informationFrame(0, fisbProduct(63, test::nexradRuns(0, {0xF9}))),
           informationFrame(0, fisbProduct(63, test::nexradRuns(451, {0xFA})))});
  ASSERT_EQ(nexrad_.getNexradConus().size(), 1u);
  EXPECT_EQ(nexrad_.getNexradConus()[0].blockNumber, 451);
  // An empty-block list clears it.
  receive({informationFrame(0, fisbProduct(63, test::nexradEmpty(450, {0x11})))});
  EXPECT_TRUE(nexrad_.getNexradConus().empty());

  // Ages: shown at 600 s, not at 601 s, removed at 11 minutes by the next product of its kind.
  receive({informationFrame(0, fisbProduct(63, rain))});
  clock_.advanceMs(600999);
  EXPECT_EQ(nexrad_.getNexradConus().size(), 1u);
  EXPECT_EQ(nexrad_.getNexrad().size(), 1u);
  clock_.advanceMs(1);
  EXPECT_TRUE(nexrad_.getNexradConus().empty());
  EXPECT_TRUE(nexrad_.getNexrad().empty());
  clock_.advanceMs(60000);
  receive({informationFrame(0, fisbProduct(63, test::nexradRuns(900, {0xFA})))});
  ASSERT_EQ(nexrad_.getNexradConus().size(), 1u);
  EXPECT_EQ(nexrad_.getNexradConus()[0].blockNumber, 900);
}

// The real uplinks: every one decodes, the reports are whole and reach the caches, and the NEXRAD
// blocks read. Stations are placed by a locator that knows every identifier here: the
// placement itself is tested above with the navigation database.
TEST_F(FisbTest, RealUplinksDecode) {
  const fs::path file = fs::path(BRENMOOR_SHARED_DATA) / "fisb" / "uplinks.gdl90";
  if (!fs::exists(file)) GTEST_SKIP() << "no shared captures at " << file;
  std::ifstream in(file, std::ios::binary);
  const ByteVector bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  sink_.locate = [](std::string) { return platform::Task<std::optional<Coordinate>>::ready(Coordinate{37, -122}); };

  for (std::size_t at = 0; at < bytes.size(); at += 1000) {
    dispatcher_.dispatchReceivedData(gdl90::Bytes(bytes).subspan(at, std::min<std::size_t>(1000, bytes.size() - at)));
  }
  sink_.settle();
  EXPECT_EQ(sink_.uplinks, 704u);
  EXPECT_EQ(sink_.counts.failed, 0u);
  EXPECT_GT(sink_.counts.texts, 200u);
  EXPECT_GT(sink_.counts.nexrad, 150u);

  std::size_t metars = 0;
  for (const auto& r : metar().getAll()) {
    auto m = std::dynamic_pointer_cast<const Metar>(r);
    ASSERT_NE(m, nullptr);
    ++metars;
    const std::string& raw = m->raw;
    EXPECT_TRUE(raw.rfind("METAR " + m->station + " ", 0) == 0 || raw.rfind("SPECI " + m->station + " ", 0) == 0) << raw;
    EXPECT_EQ(raw.back(), '=') << raw;
    for (const char c : raw) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c)) || c == '\n') << raw;
  }
  EXPECT_GT(metars, 100u);
  for (const auto& r : taf().getAll()) {
    auto t = std::dynamic_pointer_cast<const Taf>(r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->raw.rfind(t->station + " ", 0), 0u) << t->raw;
    EXPECT_EQ(t->raw.find('\t'), std::string::npos) << t->raw;
  }
  EXPECT_GT(taf().getAll().size(), 20u);
  EXPECT_FALSE(airep().getAll().empty());
  EXPECT_GT(winds().getAll().size(), 20u);
  for (const auto& r : winds().getAll()) {
    auto w = std::dynamic_pointer_cast<const WindsAloft>(r);
    EXPECT_FALSE(w->w39k.empty()) << w->station;
    EXPECT_EQ(w->station.size(), 6u) << w->station;
  }
  // The captures were made under clear skies: their blocks are all empty-block lists, which leave
  // no picture behind.
  EXPECT_TRUE(nexrad_.getNexradConus().empty());
}

}  // namespace
}  // namespace brenmoor
