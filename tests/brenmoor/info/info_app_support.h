/*
 * Brings up the complete application for a test and hands derived fixtures its navigator, main
 * screen, map and point information screen. SetUp works from the bottom up: data folder and
 * database, loopback replies, storage, first weather, window, and last the app itself. The order
 * matters because the storage starts downloading during start-up, so its files and the server's
 * replies must be there first. TearDown takes the same layers down from the top, waiting for the
 * database to fall quiet before the storage and the folder go. Helpers that look for a screen
 * answer null when it isn't there, so a test asserts on the pointer before using it.
 */
#pragma once
// The whole app in a real window under Xvfb for the point information and find screens: a real
// shared state over a temporary folder with the fixture navigation database, its weather downloads
// answered by a loopback server (a METAR and a TAF of Logan, winds aloft at Boston, a NOTAM of Logan), the aircraft
// over Hanscom, and the main screen behind the app's own navigator.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <handy.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/info/longpress_screen.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/shell/main_app.h"
#include "brenmoor/shell/main_screen.h"
#include "brenmoor/weather/winds_aloft.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/gzip_file.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/weather/weather_files.h"
#include "tests/brenmoor/weather/winds_bulletins.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/test_folder.h"

namespace brenmoor::infotest {

namespace fs = std::filesystem;
using platform::testing::runTask;
using platform::testing::runUntil;

inline const std::string kBosMetar = "KBOS 250854Z 28012KT 10SM FEW050 M02/M14 A3012";
inline const std::string kBosTaf = "TAF KBOS 250520Z 2506/2612 29012KT P6SM FEW050";
// Shared with the tests, so that one of them can replace the good reply set in serveWeather() with
// a failing one on the same path.
inline constexpr const char* kNotamPath = "/dinsQueryWeb/latLongRadiusSearchMapAction.do";
inline const std::string kBosNotam = "!BOS 01/041 BOS RWY 04R/22L CLSD 2401251400-2401252200";
// The search service's report page with one NOTAM of Logan.
inline std::string notamPage() {
  auto cell = [](const std::string& text, const char* cls) {
    return "<tr><td class=\"" + std::string(cls) + "\">" + text + "</td></tr>\n";
  };
  return "<html><body><table>" + cell("Data Current as of: Sat, 25 Jan 2024 08:58:00 GMT", "textBlack12") +
         cell("KBOS  BOSTON/GENERAL EDWARD LAWRENCE LOGAN INTL", "textBlack12Bu") +
         cell("<pre>" + kBosNotam + "</pre>", "textBlack12") + cell("End of Report", "textBlack12") +
         "</table></body></html>";
}
inline constexpr Coordinate kHanscom{42.4699528, -71.2890306};
inline constexpr Coordinate kLogan{42.3629444, -71.0063889};

class InfoAppTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object is constructed. GTK has to be initialised by then,
  // because window_ and container_ are plain members and are built with the fixture.
  static void SetUpTestSuite() {
    uitest::initGtk();
    hdy_init();
  }

  void SetUp() override {
    root_ = test::freshTestFolder("info-app-test");
    const fs::path data = root_ / "docs" / Storage::kDataFolderName;
    fs::create_directories(data);
    testing::buildNavDb(data / "main.db");
    serveWeather();
    auto config = test::testStorageConfig(root_, clock_);
    // Written into the data folder before the Storage exists, so the downloads of its start-up
    // already go to the loopback server. The NOTAM host can wait until after init(), as nothing
    // here asks for NOTAMs before a test does.
    test::storeServiceHost(data, Service::AviationWeather, server_.baseUrl());
    storage_ = std::make_unique<Storage>(std::move(config));
    runTask(storage_->init());
    runTask(storage_->settings.setIntro(false));
    runTask(storage_->settings.setServiceHost(Service::Notam, server_.baseUrl()));
    runTask(storage_->settings.setCenterLatitude(kLogan.latitude));
    runTask(storage_->settings.setCenterLongitude(kLogan.longitude));
    runTask(storage_->settings.setZoom(12));
    test::tickAt(*storage_, clock_, kHanscom.latitude, kHanscom.longitude);
    // The first downloads of the start-up have landed.
    ASSERT_TRUE(runUntil([&] {
      // The app is built only once all three are in, so a test that opens Logan finds its weather
      // at once. The winds are stored under the station plus a suffix for the forecast hour, here
      // 6.
      return storage_->metar->getQuick("KBOS") && storage_->taf->getQuick("KBOS") &&
             storage_->winds->getQuick("BOS" + WindsAloft::keySuffix(6));
    })) << "the loopback weather did not arrive";

    window_.set_default_size(900, 700);
    window_.add(container_);
    window_.show_all();
    ASSERT_TRUE(uitest::settle(window_));
    auto context = std::make_unique<ShellContext>(*storage_);
    context->assetsDir = storage_->config().assetsDir;
    app_ = std::make_unique<MainApp>(container_, std::move(context));
    ASSERT_TRUE(uitest::frames(window_, 2));
    ASSERT_TRUE(main());
  }

  // Also runs when an assertion in SetUp failed; app_ may then still be null, which reset()
  // accepts. The app goes before the container and storage it was built on, and the database
  // helper gets another path before the folder holding main.db is deleted.
  void TearDown() override {
    app_.reset();
    platform::testing::runUntilDatabaseQuiet();
    window_.remove();
    storage_->stopIO();
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  void serveWeather() {
    server_.reply("/data/cache/metars.cache.csv.gz", 200,
                  platform::http::testing::packGzip(
                      test::metarFile({{kBosMetar, "KBOS", "42.36", "-71.01", "VFR"}})));
    server_.reply("/data/cache/tafs.cache.csv.gz", 200,
                  platform::http::testing::packGzip(test::tafFile({{kBosTaf, "KBOS", "42.36", "-71.01"}})));
    server_.reply(kNotamPath, 200, notamPage(), {{"Content-Type", "text/html"}});
    const std::string bulletin =
        test::windsBulletin("FBUS31 KWNO 251358", test::kContinentalHeader,
                            {test::continentalLine("BOS", {"2715", "2720-05", "2725-08", "2830-12", "2840-20",
                                                           "2850-30", "295045", "296050", "297055"})});
    server_.route("/cgi-bin/data/windtemp.php", [bulletin](const platform::http::testing::RecordedRequest& request) {
      // Only the 6 hour forecast has a bulletin. Other hours get a 404, so BOS06H is the only wind
      // entry a test can count on.
      if (request.query.find("region=all&fcst=06") != std::string::npos) {
        return platform::http::testing::Reply{200, {}, bulletin};
      }
      return platform::http::testing::Reply{404, {}, "not here"};
    });
  }

  platform::ui::Navigator& navigator() { return app_->navigator(); }
  MainScreen* main() { return MainScreen::current(); }
  LongPressScreen* popup() { return dynamic_cast<LongPressScreen*>(navigator().top()); }
  MapScreen* map() {
    auto* m = main();
    return m && m->currentTab() ? dynamic_cast<MapScreen*>(&m->currentTab()->widget()) : nullptr;
  }

  // Waits until the point information screen shows a completed read of `id`.
  LongPressScreen* popupShowing(const std::string& id) {
    // Looked up again on each pass, since a screen may be replaced by another while waiting.
    LongPressScreen* shown = nullptr;
    runUntil([&] {
      shown = popup();
      return shown && shown->shown() && shown->shown()->destination->locationID == id;
    });
    // The result of runUntil is not used, so the condition is checked once more: after a timeout
    // the screen on top may be absent, still reading or showing another place, and the caller gets
    // null.
    return shown && shown->shown() && shown->shown()->destination->locationID == id ? shown : nullptr;
  }

  // Takes null, so the result of a button lookup can be passed straight in; a missing button
  // simply gives false.
  bool clickWhenShown(Gtk::Widget* w) { return w && uitest::placeSettled(*w) && uitest::click(*w); }

  fs::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  std::unique_ptr<Storage> storage_;
  Gtk::Window window_;
  Gtk::Box container_;
  std::unique_ptr<MainApp> app_;
};

}  // namespace brenmoor::infotest
