/*
 * Exercises AppSettings over a real UserDatabaseHelper in a temporary folder, comparing what the
 * getters answer with the raw text in the settings table. A setter changes the value the getters
 * see and issues a database write; stored() waits for the writes and then reads the row. start()
 * builds a new helper and new settings over the same folder, so what a getter answers afterwards
 * has come back through the stored text. Rows put in with writeRaw() bypass the setters, and the
 * tests call start() before reading them. The clock and the secrets belong to the fixture and
 * survive such a restart.
 */
#include "brenmoor/core/app_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <set>
#include <filesystem>
#include <limits>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor;
using brenmoor::data::UserDatabaseHelper;
using platform::db::asText;
using platform::testing::runTask;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs in parallel apart. A folder left by an earlier
    // process with the same id is removed first, so each test begins with no database.
    dir_ = std::filesystem::temp_directory_path() /
           ("settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    start();
  }
  void TearDown() override {
    // Queued database work has to finish before its helper goes and the folder is deleted under
    // it.
    platform::db::DbWorker::drain();
    settings_.reset();
    helper_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A fresh program start over the same data folder.
  void start() {
    platform::db::DbWorker::drain();
    // The settings go before the helper they were initialised with. On the call from SetUp both
    // pointers are still empty and the reset does nothing.
    settings_.reset();
    helper_ = std::make_unique<UserDatabaseHelper>(dir_.string());
    // A new object is needed for each start, because a second initSettings on the same one throws.
    settings_ = std::make_unique<AppSettings>(clock_, secrets_);
    runTask(settings_->initSettings(*helper_));
  }

  // The text stored in the table for the key, after every write issued so far has landed.
  std::optional<std::string> stored(const std::string& key) {
    platform::db::DbWorker::drain();
    auto db = runTask(helper_->database());
    auto rows = runTask(db->query("SELECT value FROM settings WHERE key = ?", {key}));
    // No row and a row holding an empty text are different answers: nullopt here, "" below. The
    // tests for defaults and for empty texts depend on it.
    if (rows.empty()) return std::nullopt;
    return asText(rows[0], "value");
  }
  // Puts a raw text into the table, as an imported or damaged database could hold it.
  void writeRaw(const std::string& key, const std::string& value) {
    auto db = runTask(helper_->database());
    runTask(db->execute("INSERT INTO settings (key, value) VALUES (?, ?)", {key, value}));
  }

  std::filesystem::path dir_;
  platform::FakeClock clock_;
  Secrets secrets_{500};
  std::unique_ptr<UserDatabaseHelper> helper_;
  std::unique_ptr<AppSettings> settings_;
};

}  // namespace

TEST_F(SettingsTest, FreshDatabaseGivesEveryDefault) {
  auto& s = *settings_;
  EXPECT_TRUE(s.showIntro());
  EXPECT_FALSE(s.isSigned());
  EXPECT_EQ(s.getEmail(), "");
  EXPECT_FALSE(s.isLightMode());
  EXPECT_EQ(s.unitSystem, "Maritime");
  EXPECT_TRUE(s.audibleAlertsEnabled);
  // Names and opacities are two lists paired by index, fifteen entries each. With the defaults
  // Nav, Chart, OSM, TFR and Traffic are shown, while Obstacles, at index 11, has opacity 0. A
  // layer added to one list needs its value at the same place in the other.
  EXPECT_EQ(s.getLayers(), (std::vector<std::string>{"Nav", "Circles", "Chart", "OSM", "OpenAIP", "Topo", "Weather",
                                                     "Radar", "TFR", "Plate", "Traffic", "Obstacles", "GeoJSON", "PFD",
                                                     "Tracks"}));
  EXPECT_EQ(s.getLayersOpacity(), (std::vector<double>{1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(s.getChartType(), "Sectional");
  EXPECT_EQ(s.getCenterLatitude(), 37.0);
  EXPECT_EQ(s.getCenterLongitude(), -95.0);
  EXPECT_EQ(s.getZoom(), 0.0);
  EXPECT_EQ(s.getRotation(), 0.0);
  EXPECT_TRUE(s.getNorthUp());
  EXPECT_FALSE(s.isRubberBanding());
  EXPECT_EQ(s.getCurrentPlateAirport(), "");
  EXPECT_TRUE(s.isInstrumentsVisiblePlate());
  EXPECT_EQ(s.getInstruments(), "GS,ALT,MT,NXT,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT");
  EXPECT_EQ(s.getInstrumentScaleFactor(), 1.0);
  EXPECT_EQ(s.getTas(), 100.0);
  EXPECT_EQ(s.getFuelBurn(), 10.0);
  EXPECT_EQ(s.getLastRouteEntry(), "");
  EXPECT_EQ(s.getAircraft(), "");
  EXPECT_EQ(s.getChecklist(), "");
  EXPECT_EQ(s.getWnb(), "");
  EXPECT_EQ(s.getDocumentPage(), "All Documents");
  EXPECT_EQ(s.getRouteFinderUser(), "");
  // Reading a default must not store it: showIntro() was called above, and its key still has no
  // row.
  EXPECT_FALSE(stored("key-intro").has_value());
}

TEST_F(SettingsTest, NumbersAreStoredInTheirShortestTextAndReadBackAfterARestart) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers keep a ".0", which tells them from the integers written by setInt. The small
  // values mark where the exponent form begins: 0.000001 is written out, 1e-7 is not. A large
  // exponent carries its plus sign, as in "1.5e+21".
  const Case cases[] = {{100, "100.0"},        {-95, "-95.0"},  {0, "0.0"},          {37.5, "37.5"},
                        {0.1, "0.1"},          {1e-7, "1e-7"},  {1.5e21, "1.5e+21"}, {0.000001, "0.000001"},
                        {123456.789, "123456.789"}, {-0.0001234, "-0.0001234"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    runTask(settings_->setCenterLatitude(c.value));
    EXPECT_EQ(settings_->getCenterLatitude(), c.value);  // the map changes at once
    EXPECT_EQ(stored("key-chart-center-latitude"), c.text);
    // Up to here the getter could answer from memory. After the restart the same double must come
    // out of the text, compared exactly and with no tolerance.
    start();
    EXPECT_EQ(settings_->getCenterLatitude(), c.value);
  }
  // The value does not fit in 32 bits, so a narrower integer anywhere between setter, text and
  // getter would change it.
  runTask(settings_->provider().setInt("key-review-last-ask", 1706173200000));
  EXPECT_EQ(stored("key-review-last-ask"), "1706173200000");
  runTask(settings_->setIntro(false));
  EXPECT_EQ(stored("key-intro"), "false");
  start();
  EXPECT_FALSE(settings_->showIntro());
  EXPECT_EQ(settings_->provider().getInt("key-review-last-ask", 0), 1706173200000);
}

TEST_F(SettingsTest, TextsWithApostrophesCommasAndSqlRoundTrip) {
  // The second text would end a quoted literal and run its own statement if it were pasted into
  // the SQL. The empty text must leave a row of its own, since stored() answers nullopt for a
  // missing one.
  for (const std::string& text : {std::string("O'Hare, Chicago"), std::string("x'); DROP TABLE settings; --"),
                                 std::string(""), std::string("Zürich \"LSZH\"\n2nd line")}) {
    runTask(settings_->setLastRouteEntry(text));
    EXPECT_EQ(stored("key-last-route-entry"), text);
    start();
    EXPECT_EQ(settings_->getLastRouteEntry(), text);
  }
}

TEST_F(SettingsTest, SecondWriteOfAKeyLeavesOneRow) {
  runTask(settings_->setEmail("a@example.org"));
  runTask(settings_->setEmail("b@example.org"));
  platform::db::DbWorker::drain();
  auto db = runTask(helper_->database());
  // Counts the rows directly, because stored() looks only at the first one and would not notice a
  // second.
  auto rows = runTask(db->query("SELECT value FROM settings WHERE key = 'key-user-email'"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(asText(rows[0], "value"), "b@example.org");
}

TEST_F(SettingsTest, WritesIssuedBeforeTheDatabaseIsOpenLandInOrder) {
  // The helper is built before its folder exists, so construction alone must not open the
  // database; that has to wait for the first use.
  UserDatabaseHelper fresh((dir_ / "other").string());
  std::filesystem::create_directories(dir_ / "other");
  auto first = fresh.insertSetting("key-chart-v1", "WAC");
  auto second = fresh.insertSetting("key-chart-v1", "IFR Low");
  // Only the second write is waited for. The first must be done by then too, and the surviving
  // text shows that the later call won.
  runTask(second);
  EXPECT_TRUE(first.done());
  platform::db::DbWorker::drain();
  auto rows = runTask(fresh.getAllSettings());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(asText(rows[0], "value"), "IFR Low");
}

TEST_F(SettingsTest, TruthValuesAreFalseOnlyForExactlyFalse) {
  const std::pair<const char*, bool> cases[] = {{"false", false}, {"False", true}, {" false", true},
                                                {"true", true},   {"", true},      {"0", true}};
  // The text is part of the key, so the six cases get six separate rows.
  for (const auto& [text, expected] : cases) writeRaw(std::string("key-north-up-") + text, text);
  start();
  for (const auto& [text, expected] : cases) {
    // The default passed in is the opposite of the expected answer, so a row that was lost or
    // treated as unreadable would fail the check.
    EXPECT_EQ(settings_->provider().getBool(std::string("key-north-up-") + text, !expected), expected) << '"' << text << '"';
  }
}

TEST_F(SettingsTest, UnparsableStoredNumbersReadAsTheDefault) {
  writeRaw("key-chart-zoom", "ten");
  writeRaw("key-chart-center-latitude", "47,5");  // a decimal comma from a foreign locale
  // A parser that accepts hexadecimal would read this as 16 instead of giving the default.
  writeRaw("key-airplane-tas-v3", "0x10");
  writeRaw("key-review-last-ask", "12.5");
  // One bad item discards the whole list; the good items around it are not kept, as the fifteen
  // defaults expected below show.
  writeRaw("key-layers-opacity-v39", "1,0,half,1");
  writeRaw("key-chart-rotation", "NaN");
  start();
  EXPECT_EQ(settings_->getZoom(), 0.0);
  EXPECT_EQ(settings_->getCenterLatitude(), 37.0);
  EXPECT_EQ(settings_->getTas(), 100.0);
  // The caller's own default comes back. "12.5" is not cut down to 12.
  EXPECT_EQ(settings_->provider().getInt("key-review-last-ask", 42), 42);
  EXPECT_EQ(settings_->getLayersOpacity(), (std::vector<double>{1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0}));
  EXPECT_TRUE(std::isnan(settings_->getRotation()));  // what setDouble writes for NaN reads back
}

TEST_F(SettingsTest, SetterRules) {
  // The factor is held within 0.5 to 2.0 before it is stored: 3 becomes 2.0 and 0.1 becomes 0.5,
  // while 1.25 and the two limits pass unchanged.
  const std::pair<double, const char*> scale[] = {{3, "2.0"}, {0.1, "0.5"}, {1.25, "1.25"}, {2.0, "2.0"}, {0.5, "0.5"}};
  for (const auto& [value, text] : scale) {
    runTask(settings_->setInstrumentScaleFactor(value));
    EXPECT_EQ(stored("key-instrument-scale-factor"), text) << value;
  }
  // A list shorter than the layer list is accepted and stored as it is, without padding. Its items
  // use the same number text as single doubles.
  runTask(settings_->setLayersOpacity({1, 0, 0.5}));
  EXPECT_EQ(stored("key-layers-opacity-v39"), "1.0,0.0,0.5");
  EXPECT_EQ(settings_->getLayersOpacity(), (std::vector<double>{1, 0, 0.5}));

  runTask(settings_->setSign());
  EXPECT_TRUE(settings_->isSigned());
  EXPECT_EQ(stored("key-signed"), "true");

  runTask(settings_->setUnits("Imperial"));
  EXPECT_EQ(settings_->unitSystem, "Imperial");
  runTask(settings_->setAudibleAlertsEnabled(false));
  EXPECT_FALSE(settings_->audibleAlertsEnabled);
  // The two public fields were changed by their setters above; after the restart they must be
  // filled again from the table.
  start();
  EXPECT_EQ(settings_->unitSystem, "Imperial");
  EXPECT_FALSE(settings_->audibleAlertsEnabled);
}

TEST_F(SettingsTest, ReviewReminderAtMostOnceEverySevenDays) {
  EXPECT_FALSE(settings_->shouldShowReview());  // starts the count
  EXPECT_EQ(stored("key-review-last-ask"), std::to_string(clock_.nowMs()));
  clock_.advanceMs(6LL * 24 * 3600 * 1000);
  // A refusal must not restart the count. If this call stored the time, the next one would see
  // only a day and a millisecond gone by and answer false.
  EXPECT_FALSE(settings_->shouldShowReview());
  clock_.advanceMs(1LL * 24 * 3600 * 1000 + 1);  // now 7 days and 1 ms after the first call
  EXPECT_TRUE(settings_->shouldShowReview());
  EXPECT_FALSE(settings_->shouldShowReview());  // the count restarted
  // The interval has passed again, so without the next row the answer would be true. That leaves
  // key-review-never as the reason for the false below.
  clock_.advanceMs(AppSettings::kReviewIntervalMs + 1);
  writeRaw("key-review-never", "true");
  start();
  EXPECT_FALSE(settings_->shouldShowReview());
}

TEST_F(SettingsTest, AccessorsBeforeInitialisationAndASecondInitialisationFail) {
  AppSettings early(clock_, secrets_);
  EXPECT_FALSE(early.isInitialised());
  EXPECT_THROW(early.showIntro(), std::logic_error);
  // No runTask here: the exception must leave the call itself, before the caller has a task to
  // wait for.
  EXPECT_THROW(early.setZoom(3), std::logic_error);
  EXPECT_THROW(runTask(settings_->initSettings(*helper_)), std::logic_error);
}

TEST_F(SettingsTest, ServiceHostsHaveDefaultsAndSettingOverrides) {
  EXPECT_EQ(settings_->getServiceUrl(Service::AviationWeather), "https://aviationweather.gov");
  EXPECT_EQ(settings_->getServiceUrl(Service::Relay), "");  // not set: no address is known
  EXPECT_EQ(settings_->getServiceUrl(Service::DownloadServer), "");
  runTask(settings_->setServiceHost(Service::DownloadServer, "charts.example.org:8080"));
  EXPECT_EQ(settings_->getServiceUrl(Service::DownloadServer), "https://charts.example.org:8080");
  runTask(settings_->setServiceHost(Service::AviationWeather, "http://127.0.0.1:4567/"));
  // The closing slash is dropped when the address is built, so paths can be appended, while the
  // table keeps the text as it was entered.
  EXPECT_EQ(settings_->getServiceUrl(Service::AviationWeather), "http://127.0.0.1:4567");
  EXPECT_EQ(stored("key-host-aviation-weather"), "http://127.0.0.1:4567/");

  // Every service's address passes one check: no user info anywhere, and plain http to a remote
  // host only for services that send nothing of the user's.
  struct Case {
    Service service;
    const char* host;
    const char* url;  // "": refused
  };
  const Case cases[] = {
      {Service::DownloadServer, "http://charts.example.org", ""},  // its archives are installed
      {Service::DownloadServer, "http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {Service::StreetTiles, "http://tiles.example.org", "http://tiles.example.org"},
      {Service::AddressSearch, "http://search.example.org", ""},
      {Service::AddressSearch, "search.example.org", "https://search.example.org"},
      {Service::Elevation, "http://elevation.example.org", ""},
      {Service::OverlayTiles, "http://overlay.example.org", ""},
      {Service::RouteFinder, "http://routes.example.org", ""},
      {Service::RouteFinder, "http://localhost:8080", "http://localhost:8080"},
      {Service::Relay, "http://127.0.0.1:1@relay.example.com", ""},
      {Service::DownloadServer, "127.0.0.1:1@charts.example.org", ""},
      {Service::StreetTiles, "http://user@tiles.example.org", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    runTask(settings_->setServiceHost(c.service, c.host));
    EXPECT_EQ(settings_->getServiceUrl(c.service), c.url);
    // An empty address and a stated problem go together: a refused host must give a reason, an
    // accepted one must give none.
    EXPECT_EQ(settings_->getServiceAddress(c.service).problem.empty(), *c.url != '\0');
  }

  std::set<std::string_view> keys;
  for (const auto& e : ServiceHosts::table()) {
    EXPECT_TRUE(e.key.starts_with("key-host-")) << e.key;
    EXPECT_TRUE(keys.insert(e.key).second) << "duplicate " << e.key;
    // Compares addresses, so entry() must return the table's own element. A service listed twice
    // would fail here as well, since entry() can match only one of its rows.
    EXPECT_EQ(&ServiceHosts::entry(e.service), &e);
  }
}

TEST_F(SettingsTest, SecretsStayOutOfTheUserDatabaseAndLastForTheRun) {
  // Without a Secret Service every call gives up within its bound (bench/desktop_services_bench).
  EXPECT_EQ(runTask(settings_->getOverlayApiKey()), "");
  runTask(settings_->setOverlayApiKey("0123456789abcdef0123456789abcdef"));
  runTask(settings_->setRouteFinderPassword("p'w\"d"));
  EXPECT_EQ(runTask(settings_->getOverlayApiKey()), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(runTask(settings_->getRouteFinderPassword()), "p'w\"d");

  platform::db::DbWorker::drain();
  auto db = runTask(helper_->database());
  // The doubled apostrophe is SQL for a single one, so the pattern looks for p'w, the start of the
  // password set above.
  EXPECT_TRUE(runTask(db->query("SELECT * FROM settings WHERE value LIKE '%0123456789abcdef%' OR value LIKE '%p''w%'"))
                  .empty());
  runTask(settings_->setOverlayApiKey(""));
  EXPECT_EQ(runTask(settings_->getOverlayApiKey()), "");
}
