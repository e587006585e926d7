// The shared state over a temporary folder, a fake clock, a scripted location service and real UDP
// sockets on loopback: start-up, the tick's duties, the position hand-off and receiver start/stop.

#include "brenmoor/core/storage.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>
#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/charts/faa_dates.h"
#include "platform/http/testing/gzip_file.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/receive/datagram_support.h"
#include "tests/brenmoor/weather/weather_files.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using test::sendDatagram;
using platform::testing::runUntil;

// A location service whose answers the test sets; the permission answer can be held back.
class FakeLocation final : public Storage::LocationService {
 public:
  class Sub final : public GpsSubscription {
   public:
    explicit Sub(FakeLocation& owner) : owner_(&owner) { owner_->live.insert(this); }
    ~Sub() override { cancel(); }
    void setOnData(std::function<void(const GeoPosition&)> h) override { onData = std::move(h); }
    void setOnError(std::function<void(const std::string&)>) override {}
    void cancel() override {
      if (owner_) owner_->live.erase(this);
      owner_ = nullptr;
    }
    std::function<void(const GeoPosition&)> onData;

   private:
    FakeLocation* owner_;
  };

  std::unique_ptr<GpsSubscription> getStream() override {
    ++streams;
    return std::make_unique<Sub>(*this);
  }
  platform::Task<GeoPosition> getLastPosition() override {
    if (!lastPosition) return platform::Task<GeoPosition>::failure(std::make_exception_ptr(std::runtime_error("none")));
    return platform::Task<GeoPosition>::ready(*lastPosition);
  }
  platform::Task<bool> isDisabled() override { return platform::Task<bool>::ready(disabled); }
  platform::Task<bool> isPermissionDenied() override {
    ++permissionQueries;
    if (!holdPermission) return platform::Task<bool>::ready(denied);
    held.emplace_back();
    return held.back().task();
  }
  platform::Task<void> requestPermissions() override {
    return platform::Task<void>::failure(std::make_exception_ptr(std::runtime_error("no request")));
  }

  void releaseHeld() {
    while (!held.empty()) {
      held.front().complete(denied);
      held.pop_front();
    }
  }
  void emit(const GeoPosition& p) {
    auto copy = live;
    for (Sub* s : copy) {
      if (s->onData) s->onData(p);
    }
  }

  std::optional<GeoPosition> lastPosition;
  bool disabled = false;
  bool denied = false;
  bool holdPermission = false;
  int permissionQueries = 0;
  int streams = 0;
  std::set<Sub*> live;
  std::deque<platform::Completer<bool>> held;
};

GeoPosition fixAt(double lat, double lon, double altitude = 100, double speed = 0) {
  GeoPosition p;
  p.latitude = lat;
  p.longitude = lon;
  p.altitude = altitude;
  p.speed = speed;
  p.timestamp = {1706173200000, true};
  return p;
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("storage-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_));
    fs::remove_all(root_);
    location_ = std::make_shared<FakeLocation>();
  }
  void TearDown() override {
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  // A navigation database in the data folder, so that the area information finds geoid heights.
  void withNavigationDatabase() {
    fs::create_directories(dataDir());
    testing::buildNavDb(dataDir() / "main.db");
  }

  // storeWeatherHost = false leaves the user database as the test made it; otherwise every service
  // is kept off the internet and the weather service is the loopback one.
  Storage& start(bool realTimer = false, bool storeWeatherHost = true) {
    // The weather downloads of the start-up and the tick go to a loopback data service.
    weatherService_.reply("/data/cache/metars.cache.csv.gz", 200,
                          platform::http::testing::packGzip(test::metarFile(
                              {{"KBOS 250854Z 28012KT 10SM FEW250 05/M08 A3012", "KBOS", "42.36", "-71.01", "VFR"}})));
    weatherService_.reply("/data/cache/tafs.cache.csv.gz", 200,
                          platform::http::testing::packGzip(test::tafFile(
                              {{"TAF KBOS 250520Z 2506/2612 28012KT P6SM FEW250", "KBOS", "42.36", "-71.01"}})));
    if (storeWeatherHost) {
      test::keepServicesOffline(dataDir());
      test::storeServiceHost(dataDir(), Service::AviationWeather, weatherService_.baseUrl());
    }
    Storage::Config c;
    c.documentsDir = (root_ / "docs" / "deep").string();  // parents are made too
    c.supportDir = (root_ / "support").string();
    c.assetsDir = std::string(BRENMOOR_SOURCE_DIR) + "/assets";
    c.clock = &clock_;
    c.ports = {0};
    c.location = location_;
    c.startTimer = realTimer;
    storage_ = std::make_unique<Storage>(std::move(c));
    runTask(storage_->init());
    return *storage_;
  }

  fs::path dataDir() const { return root_ / "docs" / "deep" / "tarlow"; }

  // Ticks once and lets what the tick started finish.
  void tickOnce() {
    auto t = storage_->tick();
    ASSERT_TRUE(runUntil([&] { return t.done(); })) << "tick did not finish";
  }

  static inline int counter_ = 0;
  platform::http::testing::TestServer weatherService_;
  fs::path root_;
  platform::FakeClock clock_;
  std::shared_ptr<FakeLocation> location_;
  std::unique_ptr<Storage> storage_;
};

TEST_F(StorageTest, StartUpMakesFoldersDatabasesAndStartState) {
  location_->lastPosition = fixAt(42.36, -71.0);
  Storage& s = start();

  EXPECT_TRUE(fs::is_directory(dataDir()));
  EXPECT_EQ(s.dataDir, dataDir().string());
  EXPECT_TRUE(fs::exists(dataDir() / "user.db"));
  EXPECT_FALSE(fs::exists(dataDir() / "main.db")) << "the navigation database is downloaded, never made";
  EXPECT_TRUE(runUntil([&] { return fs::exists(dataDir() / "weather.db"); }));
  for (const char* f : {"osm", "openaip", "topo", "radar0", "radar1", "radar2", "radar3", "radar4"}) {
    EXPECT_TRUE(fs::is_directory(root_ / "support" / f)) << f;
  }

  // Every start shows the last known position at zoom 10.
  EXPECT_EQ(s.settings.getZoom(), 10);
  EXPECT_EQ(s.settings.getCenterLatitude(), 42.36);
  EXPECT_EQ(s.settings.getCenterLongitude(), -71.0);
  EXPECT_EQ(s.positionStack.pop().position.latitude, 42.36);

  EXPECT_EQ(s.themeNotifier->value(), AppTheme::dark);
  EXPECT_EQ(s.flightDownTimer->value, 1800);
  EXPECT_EQ(s.flightTimer->value, 0);
  EXPECT_EQ(s.mesonetOpacity, std::vector<double>(5, 0.0));
  EXPECT_TRUE(s.chartsMissing);
  EXPECT_FALSE(s.chartsExpired);
  EXPECT_EQ(s.getKey(), "1111");
  EXPECT_EQ(s.getKey(), "1112");
  EXPECT_THROW(runTask(s.init()), std::logic_error) << "late fields are set once";

  // The settings reach the user database file.
  storage_.reset();
  data::UserDatabaseHelper reopened(dataDir().string());
  const auto rows = runTask(reopened.getAllSettings());
  bool zoomStored = false;
  for (const auto& r : rows) {
    if (std::get<std::string>(r.at("key")) == "key-chart-zoom")
      zoomStored = std::get<std::string>(r.at("value")) == "10.0";
  }
  EXPECT_TRUE(zoomStored);
}

// A started test state reaches nothing beyond this computer: every service with a public default
// host points at a loopback address (the refusing port, or the test's own server); the others stay
// not set.
TEST_F(StorageTest, ATestStateReachesNoServiceBeyondThisComputer) {
  Storage& s = start();
  for (const auto& entry : ServiceHosts::table()) {
    SCOPED_TRACE(std::string(entry.key));
    const auto address = s.settings.getServiceAddress(entry.service);
    if (entry.defaultHost.empty()) {
      EXPECT_FALSE(address.usable()) << address.url;
    } else {
      ASSERT_TRUE(address.usable()) << address.problem;
      EXPECT_TRUE(platform::http::isLoopbackHost(address.host)) << address.url;
    }
  }
}

// The search parser's address form asks the service that the shared state's own settings name,
// as in the running program.
TEST_F(StorageTest, AddressSearchAsksTheServiceOfTheSettings) {
  platform::http::testing::TestServer server;
  server.reply("/search", 200, R"([{"lat":"42.3601","lon":"-71.0589","display_name":"Boston"}])");
  Storage& s = start();
  runTask(s.settings.setServiceHost(Service::AddressSearch, server.baseUrl()));
  auto& search = data::MainDatabaseHelper::instance();

  auto found = runTask(search.findDestinations("!1 Main Street, Springfield!"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->type, "GPS");
  EXPECT_EQ(found[0]->facilityName, "1 Main Street, Springfield");
  EXPECT_EQ(found[0]->coordinate, (Coordinate{42.3601, -71.0589}));
  EXPECT_EQ(found[0]->locationID, Destination::toSexagesimal({42.3601, -71.0589}));
  ASSERT_EQ(server.requestsTo("/search").size(), 1u);
  EXPECT_EQ(server.requestsTo("/search")[0].query,
            "addressdetails=1&format=jsonv2&limit=1&q=1%20Main%20Street%2C%20Springfield");

  // Nothing found: the whole text, marks included, goes to the general search.
  server.reply("/search", 200, "[]");
  EXPECT_TRUE(runTask(search.findDestinations("!KBED!")).empty());
  EXPECT_EQ(server.requestsTo("/search").size(), 2u);
  // One "!" only, or an opening mark alone: no address form.
  EXPECT_TRUE(runTask(search.findDestinations("!")).empty());
  EXPECT_TRUE(runTask(search.findDestinations("!KBED")).empty());
  EXPECT_EQ(server.requestsTo("/search").size(), 2u);

  // An address the check refuses is not asked, though it names the live server.
  runTask(s.settings.setServiceHost(Service::AddressSearch,
                                    "http://pilot@" + server.baseUrl().substr(std::string("http://").size())));
  EXPECT_TRUE(runTask(search.findDestinations("!Salina!")).empty());
  // Once the shared state is gone, nobody is asked.
  runTask(s.settings.setServiceHost(Service::AddressSearch, server.baseUrl()));
  storage_.reset();
  EXPECT_TRUE(runTask(search.findDestinations("!Salina!")).empty());
  EXPECT_EQ(server.requestsTo("/search").size(), 2u);
}

TEST_F(StorageTest, FailingLocationQueriesFallBack) {
  location_->lastPosition.reset();
  location_->denied = true;
  location_->disabled = true;
  Storage& s = start();
  EXPECT_TRUE(s.gpsPermissionDenied);
  EXPECT_TRUE(s.gpsDisabled);
  EXPECT_EQ(s.position.latitude, 38);
  EXPECT_EQ(s.position.longitude, -97);
  // A switched-off service gets no subscription at the next start.
  s.startIO();
  EXPECT_EQ(location_->streams, 0);
  EXPECT_EQ(s.udpReceiver.boundPorts().size(), 1u);
}

TEST_F(StorageTest, StartUpFailsWhenTheDataFolderCannotBeMade) {
  fs::create_directories(root_ / "docs");
  std::ofstream(root_ / "docs" / "deep") << "a file where the folder should be";
  Storage::Config c;
  c.documentsDir = (root_ / "docs" / "deep").string();
  c.supportDir = (root_ / "support").string();
  c.clock = &clock_;
  c.location = location_;
  c.startTimer = false;
  storage_ = std::make_unique<Storage>(std::move(c));
  EXPECT_THROW(runTask(storage_->init()), StartupError);
}

// A user database of the current version whose settings table is gone does not start as a fresh
// one: start-up fails with words for the dialog, as for any user database that cannot be read.
TEST_F(StorageTest, StartUpFailsWhenTheUserDatabaseLacksItsSettings) {
  fs::create_directories(dataDir());
  {
    auto db = runTask(platform::db::Database::open((dataDir() / "user.db").string(),
                                                   platform::db::OpenMode::ReadWriteCreate));
    runTask(db->withConnection([](platform::db::Connection& c) {
      data::UserDatabaseHelper::createTables(c);
      c.execute("DROP TABLE settings");
      c.setUserVersion(data::UserDatabaseHelper::kVersion);
    }));
    runTask(db->close());
  }
  try {
    start(false, false);
    ADD_FAILURE() << "started over a user database without settings";
  } catch (const StartupError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open the user database"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("settings"), std::string::npos) << e.what();
  }
}

// Ticks 1 to 600 where every permission query answers only after the next tick has begun: the
// duties of ticks 5, 15, 300 and 600 still run exactly at their own ticks.
TEST_F(StorageTest, TickDutiesRunAtTheirTicksDespiteASlowLocationCheck) {
  Storage& s = start();
  // Each cache has loaded its table and run the first refresh of the start-up.
  ASSERT_TRUE(runUntil([&] {
    return s.winds->changeCounter.value() == 2 && s.metar->changeCounter.value() == 2 && !s.winds->isDownloading() &&
           !s.metar->isDownloading() && s.notam->changeCounter.value() == 1;
  }));
  // The start-up download filled the METAR and TAF caches from the service named by the setting.
  EXPECT_TRUE(runUntil([&] { return s.taf->getQuick("KBOS") != nullptr && !s.taf->isDownloading(); }));
  EXPECT_TRUE(s.metar->getQuick("KBOS"));
  EXPECT_EQ(weatherService_.requestsTo("/data/cache/metars.cache.csv.gz").size(), 1u);
  const auto windsAtStart = s.winds->changeCounter.value();
  const auto metarAtStart = s.metar->changeCounter.value();
  const auto notamAtStart = s.notam->changeCounter.value();
  const auto areaAtStart = s.area.change.value();
  const int queriesAtStart = location_->permissionQueries;
  location_->holdPermission = true;

  const auto radarTile = [&](std::size_t frame) { return s.mesonetCache[frame]->pathFor("tile"); };
  const auto putRadarTiles = [&] {
    for (std::size_t i = 0; i < 5; ++i) ASSERT_TRUE(s.mesonetCache[i]->write("tile", "png", clock_.nowMs()));
  };
  const auto radarTilesGone = [&] {
    for (std::size_t i = 0; i < 5; ++i) {
      if (fs::exists(radarTile(i))) return false;
    }
    return true;
  };

  putRadarTiles();
  std::int64_t areaSeen = areaAtStart;
  for (int k = 1; k <= 600; ++k) {
    clock_.advanceMs(1000);
    auto t = s.tick();
    // The previous tick's permission query answers only now, after this tick has started.
    if (k % 5 == 1 && k > 1) location_->releaseHeld();
    if (k == 600) location_->releaseHeld();
    ASSERT_TRUE(runUntil([&] { return location_->held.empty() ? t.done() : true; }));
    if (k % 15 == 0) {
      ASSERT_TRUE(runUntil([&] { return s.area.change.value() == areaSeen + 1; })) << "area at tick " << k;
      areaSeen = s.area.change.value();
    }
    if (k == 299) {
      EXPECT_FALSE(radarTilesGone()) << "the radar stores are emptied at tick 300, not before";
    }
    if (k == 301) {
      ASSERT_TRUE(runUntil(radarTilesGone)) << "tick 300 emptied the radar stores";
      putRadarTiles();
    }
    if (k == 599) {
      EXPECT_FALSE(radarTilesGone());
      EXPECT_EQ(s.winds->changeCounter.value(), windsAtStart) << "no weather refresh before tick 600";
    }
  }
  location_->releaseHeld();
  EXPECT_TRUE(runUntil(radarTilesGone)) << "tick 600 emptied the radar stores again";
  EXPECT_TRUE(runUntil([&] { return s.winds->changeCounter.value() == windsAtStart + 1; }));
  EXPECT_TRUE(runUntil([&] { return s.metar->changeCounter.value() == metarAtStart + 1; }));
  EXPECT_EQ(weatherService_.requestsTo("/data/cache/metars.cache.csv.gz").size(), 2u);
  EXPECT_EQ(weatherService_.requestsTo("/data/cache/tafs.cache.csv.gz").size(), 2u);
  EXPECT_EQ(s.notam->changeCounter.value(), notamAtStart) << "NOTAMs are not refreshed in bulk";
  EXPECT_EQ(location_->permissionQueries - queriesAtStart, 120) << "the warning step runs every 5 ticks";
  EXPECT_EQ(s.area.change.value(), areaAtStart + 40);
  EXPECT_EQ(s.tickNotifier.value(), 600);
}

TEST_F(StorageTest, WarningFlagFollowsLostPositionAndLocationState) {
  // One installed chart of the current cycle, so that only the position and location issues count.
  fs::create_directories(dataDir());
  const auto& item = ChartCatalogue::allCharts().front()->charts.front();
  std::ofstream(dataDir() / item->filename) << FaaDates::getCurrentCycle(clock_) << "\n";
  Storage& s = start();
  ASSERT_FALSE(s.chartsMissing);
  ASSERT_FALSE(s.chartsExpired);
  for (int k = 1; k <= 4; ++k) tickOnce();
  clock_.advanceMs(60001);
  tickOnce();  // tick 5
  EXPECT_TRUE(s.positionLost);
  EXPECT_TRUE(s.warningNotifier.value()) << "\"GPS Signal\": no fix for more than 60 s";

  s.startIO();
  location_->emit(fixAt(42, -71));
  for (int k = 6; k <= 10; ++k) tickOnce();
  EXPECT_FALSE(s.positionLost);
  EXPECT_FALSE(s.warningNotifier.value());

  location_->disabled = true;
  for (int k = 11; k <= 15; ++k) tickOnce();
  EXPECT_TRUE(s.gpsDisabled);
  EXPECT_TRUE(s.warningNotifier.value());
}

TEST_F(StorageTest, OutsideReceiverSilencesTheLocationServiceFor30Seconds) {
  withNavigationDatabase();  // geoid height -29 m at the start position 38 N, 97 W
  Storage& s = start();
  ASSERT_EQ(s.area.geoidHeight, -29.0);
  s.startIO();
  const int port = s.udpReceiver.boundPorts().at(0);

  // A location-service fix: its ellipsoid height is lowered by the geoid height.
  location_->emit(fixAt(38.1, -97.1, 100));
  tickOnce();
  EXPECT_EQ(s.position.latitude, 38.1);
  EXPECT_EQ(s.position.altitude, 129.0);
  EXPECT_EQ(s.positionNotifier.value(), s.position);

  // An own-ship report on a real datagram takes over.
  const std::int64_t t = clock_.nowMs();
  sendDatagram(port, test::frame(10, test::exampleTrafficPayload()));
  ASSERT_TRUE(runUntil([&] { return s.lastExternalMs == t; }));
  EXPECT_EQ(s.ownshipAddress, 0xAB4549);
  const double receiverAltitude = s.positionStack.list.back().position.altitude;
  location_->emit(fixAt(39, -98, 100));  // dropped: the receiver is live
  tickOnce();
  EXPECT_NEAR(s.position.latitude, 44.90707, 1e-4);
  EXPECT_EQ(s.position.altitude, receiverAltitude) << "a receiver's altitude is not geoid-corrected";
  EXPECT_FALSE(s.noExternalReceiver);

  clock_.advanceMs(30000);
  location_->emit(fixAt(39, -98, 100));  // still within 30 s: dropped
  tickOnce();
  EXPECT_NEAR(s.position.latitude, 44.90707, 1e-4);
  clock_.advanceMs(1);
  location_->emit(fixAt(39.5, -98, 100));
  tickOnce();
  EXPECT_EQ(s.position.latitude, 39.5);
  EXPECT_TRUE(s.noExternalReceiver);

  // Two fixes between ticks: only the newer is published; the older reached the recorder.
  int published = 0;
  auto counting = s.positionNotifier.addListener([&] { ++published; });
  location_->emit(fixAt(40, -98));
  location_->emit(fixAt(40.5, -98));
  tickOnce();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(s.position.latitude, 40.5);
  tickOnce();  // nothing new: nobody is told
  EXPECT_EQ(published, 1);
}

TEST_F(StorageTest, StartAndStopCyclesLeaveOneSetOfEverything) {
  Storage& s = start();
  const std::size_t baseListeners = s.positionNotifier.listenerCount();
  for (int cycle = 0; cycle < 40; ++cycle) {
    s.startIO();
    if (cycle % 3 == 0) s.startIO();  // a start while running first stops
    EXPECT_EQ(s.udpReceiver.boundPorts().size(), 1u);
    EXPECT_EQ(location_->live.size(), 1u);
    EXPECT_EQ(s.positionNotifier.listenerCount(), baseListeners + 1);
    s.stopIO();
    if (cycle % 4 == 0) s.stopIO();  // harmless while stopped
    EXPECT_TRUE(s.udpReceiver.boundPorts().empty());
    EXPECT_TRUE(location_->live.empty());
    EXPECT_EQ(s.positionNotifier.listenerCount(), baseListeners);
  }
  // Still receiving after all that.
  s.startIO();
  sendDatagram(s.udpReceiver.boundPorts().at(0), test::frame(10, test::exampleTrafficPayload()));
  EXPECT_TRUE(runUntil([&] { return s.ownshipAddress == 0xAB4549; }));
}

TEST_F(StorageTest, TheTickKeepsTimeThroughAFloodOfDatagrams) {
  Storage& s = start(/*realTimer=*/true);
  s.startIO();
  const int port = s.udpReceiver.boundPorts().at(0);
  std::atomic<bool> sent{false};
  std::thread flood([&] {
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto ownShip = test::frame(10, test::exampleTrafficPayload());
    const std::string nmea = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
    std::mt19937 random(11);
    std::vector<std::uint8_t> junk;
    for (int i = 0; i < 200000; ++i) {
      if (i % 4 == 0) {
        ::sendto(sock, ownShip.data(), ownShip.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      } else if (i % 4 == 1) {
        ::sendto(sock, nmea.data(), nmea.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      } else {
        junk.resize(1 + random() % 1400);
        for (auto& b : junk) b = static_cast<std::uint8_t>(random() % 8 == 0 ? 0x7E : random());
        ::sendto(sock, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
    ::close(sock);
    sent = true;
  });

  // The one-second tick must keep coming while the datagrams pour in.
  std::vector<gint64> tickTimes;
  auto ticks = s.tickNotifier.addListener([&] { tickTimes.push_back(g_get_monotonic_time()); });
  const gint64 start = g_get_monotonic_time();
  std::size_t largest = 0;
  const bool done = runUntil(
      [&] {
        largest = std::max({largest, s.dispatcher().gdl90Buffer().size(), s.dispatcher().nmeaBuffer().size()});
        return sent.load() && g_get_monotonic_time() - start > 3500 * 1000;
      },
      std::chrono::seconds(90));
  flood.join();
  s.stopIO();
  ASSERT_TRUE(done);
  ASSERT_GE(tickTimes.size(), 3u);
  gint64 worstGap = tickTimes.front() - start;
  for (std::size_t i = 1; i < tickTimes.size(); ++i) worstGap = std::max(worstGap, tickTimes[i] - tickTimes[i - 1]);
  // A second apart, with room for a slow or sanitised build; a frozen loop would show many seconds.
  EXPECT_LT(worstGap, 2500 * 1000) << "ticks " << worstGap / 1000 << " ms apart";
  EXPECT_LE(largest, ReceiveBuffer::kMaxHeldBytes + UdpReceiver::kMaxDatagramBytes);
  // The last fix published is the GDL 90 report's or the NMEA sentence's, whichever came last.
  EXPECT_FALSE(s.noExternalReceiver);
  EXPECT_TRUE(std::abs(s.position.latitude - 44.90707) < 1e-4 || std::abs(s.position.latitude - 48.1173) < 1e-4)
      << s.position.latitude;
}

TEST_F(StorageTest, PermissionGrantedAgainRestartsTheReceivers) {
  location_->denied = true;
  Storage& s = start();
  s.startIO();
  ASSERT_EQ(location_->streams, 1);
  location_->denied = false;
  for (int k = 1; k <= 5; ++k) tickOnce();
  EXPECT_FALSE(s.gpsPermissionDenied);
  EXPECT_EQ(location_->streams, 2) << "stopped and started again";
  EXPECT_EQ(location_->live.size(), 1u);
  EXPECT_EQ(s.udpReceiver.boundPorts().size(), 1u);
  for (int k = 6; k <= 10; ++k) tickOnce();
  EXPECT_EQ(location_->streams, 2) << "only a change from denied to granted restarts";
}

TEST_F(StorageTest, FlightTimersCountTheTicks) {
  Storage& s = start();
  s.flightTimer->start();
  for (int k = 1; k <= 3; ++k) tickOnce();
  EXPECT_EQ(s.flightTimer->value, 3);
  EXPECT_EQ(s.flightDownTimer->value, 1800) << "not started";
}

}  // namespace
}  // namespace brenmoor
