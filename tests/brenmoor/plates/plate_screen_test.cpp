// The PLATE tab under Xvfb over a real shared state (its weather downloads on a loopback server): a
// temporary data folder with the test navigation database, plates and chart-supplement pages made here as PNG files (some geo-referenced in their
// EXIF comment), recent airports in the real user database, GDL 90 own-ship reports sent as
// datagrams to 127.0.0.1, clicks through the X server and pixel probes of what the plate view draws.

#include "brenmoor/plates/plate_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <filesystem>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/destination/destination.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "platform/ui/paint_area.h"
#include "tests/brenmoor/charts/plate_files.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/support/test_folder.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platetest::ascii;
using platetest::writePng;
using platform::testing::runTask;
using platform::testing::runUntil;
using namespace std::chrono_literals;

// Plates of Salina (folder SLN of KSLN) and Boston (BOS of KBOS), each of its own colour and width;
// the airport diagram of Salina is 400 x 400 pixels, 200 a degree, from 39 N, 98 W.
struct PlateFile {
  const char* folder;
  const char* airport;
  const char* name;
  int width;
  std::uint32_t rgb;
  const char* reference;
};
constexpr PlateFile kPlates[] = {
    {"plates", "SLN", "APD-AIRPORT DIAGRAM", 400, 0x3366CC, "200|-200|-98|39"},
    {"plates", "SLN", "IAP-RNAV (GPS) RWY 17", 380, 0x99CC33, nullptr},
    {"plates", "SLN", "DP-SALINA ONE", 360, 0xCC9933, nullptr},
    {"plates", "SLN", "MIN-TAKEOFF", 340, 0x999999, nullptr},
    {"plates", "SLN", "apd lower case", 320, 0x663399, nullptr},
    {"afd", "SLN", "CSUP-SLN-1", 300, 0x336699, nullptr},
    {"plates", "BOS", "APD-AIRPORT DIAGRAM", 280, 0xCC3366, nullptr},
    {"plates", "BOS", "IAP-ILS RWY 04R", 260, 0x33CC99, nullptr},
};

constexpr std::uint32_t kIcon = 0xFF00FF;

std::uint32_t rgbOf(const char* airport, const char* name) {
  for (const auto& p : kPlates) {
    if (std::string(p.airport) == airport && std::string(p.name) == name) return p.rgb;
  }
  return 0;
}

class PlateScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::initGtk(); }

  void SetUp() override {
    root_ = test::freshTestFolder("plate-screen-test");
    const fs::path data = root_ / "docs" / "tarlow";
    fs::create_directories(data);
    testing::buildNavDb(data / "main.db");
    for (const auto& p : kPlates) {
      std::optional<std::string> comment;
      if (p.reference) comment = ascii(p.reference);
      writePng(data / p.folder / p.airport / (std::string(p.name) + ".png"), p.width, 400, comment, (p.rgb << 8) | 0xFF);
    }

    auto config = test::testStorageConfig(root_, clock_);
    // The weather downloads of the start-up stay on loopback.
    test::storeServiceHost(data, Service::AviationWeather, server_.baseUrl());
    storage_ = std::make_unique<Storage>(std::move(config));
    runTask(storage_->init());
    // Recently used: Salina, Hanscom (no plates), then Boston, the newest.
    for (const char* id : {"KSLN", "KBED", "KBOS"}) {
      Destination airport(id, "AIRPORT", id, Coordinate{42.4, -71.2});
      runTask(storage_->userDatabase().addRecent(airport.toMap()));
    }
    runTask(storage_->settings.setCurrentPlateAirport("KSLN"));
    GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 64, 64);
    gdk_pixbuf_fill(icon, 0xFF00FFFF);
    storage_->ownshipIcon = std::shared_ptr<GdkPixbuf>(icon, g_object_unref);
  }

  void TearDown() override {
    close();
    // What the screen left to the database (its plate lists) answers while the shared state, which
    // those answers reach, is still there.
    platform::testing::runUntilDatabaseQuiet();
    storage_->stopIO();
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  PlateScreen& open() {
    screen_ = std::make_unique<PlateScreen>(*storage_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->add(*screen_);
    window_->show_all();
    EXPECT_TRUE(uitest::settle(*window_));
    draws_ = 0;
    screen_->plateView().signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>&) { return ++draws_, false; },
                                               false);
    return *screen_;
  }

  void close() {
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
  }

  // Waits until the screen has shown a read of the airport and its plate has been loaded.
  bool shows(const std::string& airport, const std::string& plate) {
    return runUntil([&] {
      return !screen_->shownAirports().empty() && storage_->settings.getCurrentPlateAirport() == airport &&
             storage_->lastPlateAirport == airport && storage_->currentPlate == plate &&
             storage_->plateAirportDestination && storage_->plateAirportDestination->locationID == airport &&
             storage_->plateImage && gdk_pixbuf_get_width(storage_->plateImage.get()) == widthOf(airport, plate);
    });
  }

  static int widthOf(const std::string& airport, const std::string& plate) {
    for (const auto& p : kPlates) {
      if ("K" + std::string(p.airport) == airport && p.name == plate) return p.width;
    }
    return -1;
  }

  // What the plate view draws now, once it has drawn since `draws`.
  Cairo::RefPtr<Cairo::ImageSurface> drawnAfter(int draws) {
    EXPECT_TRUE(runUntil([&] { return draws_ > draws; })) << "the plate view is drawn again";
    return uitest::snapshot(screen_->plateView());
  }

  static std::uint32_t rgb(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
    return platform::ui::pixelAt(s, x, y) & 0xFFFFFF;
  }
  static bool reddish(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
    const std::uint32_t c = rgb(s, x, y);
    return ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 40 && ((c >> 16) & 0xFF) > (c & 0xFF) + 40;
  }

  fs::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<PlateScreen> screen_;
  std::unique_ptr<Gtk::Window> window_;
  int draws_ = 0;
};

TEST_F(PlateScreenTest, ListsThePlatesInByteOrderWithTheSupplementPagesAndOpensTheFirst) {
  PlateScreen& s = open();
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));
  EXPECT_EQ(s.shownAirports(), (std::vector<std::string>{"KSLN", "KBOS", "KBED"}));
  const std::vector<std::string> sorted{"APD-AIRPORT DIAGRAM", "CSUP-SLN-1",  "DP-SALINA ONE",
                                        "IAP-RNAV (GPS) RWY 17", "MIN-TAKEOFF", "apd lower case"};
  EXPECT_EQ(s.shownPlates(), sorted);
  ASSERT_EQ(s.plateMenuLines().size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(s.plateMenuLines()[i]->get_tooltip_text(), sorted[i]);
  EXPECT_TRUE(s.plateChooser().get_visible());
  EXPECT_TRUE(s.airportChooserBox().get_visible());
  EXPECT_EQ(s.airportChooser().get_active_text(), "KSLN");
  EXPECT_EQ(s.message(), "");
  EXPECT_EQ(rgb(uitest::snapshot(s.plateView()), 300, 300), rgbOf("SLN", "APD-AIRPORT DIAGRAM"));

  // A chart-supplement page is chosen from the menu by a click like any plate.
  ASSERT_TRUE(uitest::placeSettled(s.plateChooser()));
  ASSERT_TRUE(uitest::click(s.plateChooser()));
  ASSERT_TRUE(runUntil([&] { return s.plateMenu().get_visible(); }));
  Gtk::Button* csup = s.plateMenuLines()[1];
  ASSERT_TRUE(uitest::placeSettled(*csup));
  ASSERT_TRUE(uitest::click(*csup));
  ASSERT_TRUE(shows("KSLN", "CSUP-SLN-1"));
  EXPECT_TRUE(runUntil([&] { return !s.plateMenu().get_visible(); })) << "the menu closes";
  const int before = draws_;
  ASSERT_TRUE(runUntil([&] { return rgb(uitest::snapshot(s.plateView()), 150, 150) == rgbOf("SLN", "CSUP-SLN-1"); }));
  EXPECT_GT(draws_, before);
  EXPECT_EQ(s.shownAirports().front(), "KSLN") << "a plate of the same airport keeps the airport";
}

TEST_F(PlateScreenTest, AnotherAirportOpensAtItsFirstPlateOneWithoutPlatesSaysSoAndTheTabReopensWhereItWas) {
  PlateScreen* s = &open();
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));
  s->choosePlate("MIN-TAKEOFF");
  ASSERT_TRUE(shows("KSLN", "MIN-TAKEOFF"));

  // Chosen in the drop-down: Boston opens at the first of its plates.
  s->airportChooser().set_active(1);
  ASSERT_TRUE(shows("KBOS", "APD-AIRPORT DIAGRAM"));
  EXPECT_EQ(s->shownPlates(), (std::vector<std::string>{"APD-AIRPORT DIAGRAM", "IAP-ILS RWY 04R"}));
  EXPECT_EQ(s->shownAirports(), (std::vector<std::string>{"KBOS", "KBED", "KSLN"})) << "the chosen airport in front";
  EXPECT_EQ(s->airportChooser().get_active_text(), "KBOS");

  // Hanscom has none: no plate chooser, a short text, and not Boston's plate under Hanscom's name.
  s->chooseAirport("KBED");
  ASSERT_TRUE(runUntil([&] { return s->message() == "No plates for KBED"; }));
  EXPECT_EQ(storage_->settings.getCurrentPlateAirport(), "KBED");
  EXPECT_TRUE(s->shownPlates().empty());
  EXPECT_FALSE(s->plateChooser().get_visible());
  EXPECT_TRUE(s->airportChooserBox().get_visible());
  auto drawn = uitest::snapshot(s->plateView());
  for (auto [x, y] : {std::pair{10, 10}, {130, 200}, {250, 390}}) EXPECT_EQ(platform::ui::pixelAt(drawn, x, y), 0u);

  // Back to Salina: the first plate again. Then the second plate, and the tab closed and reopened.
  s->chooseAirport("KSLN");
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));
  s->choosePlate("DP-SALINA ONE");
  ASSERT_TRUE(shows("KSLN", "DP-SALINA ONE"));
  close();
  const auto loads = storage_->plateNotifier.value();
  s = &open();
  ASSERT_TRUE(runUntil([&] { return s->readsShown() == 1 && storage_->plateNotifier.value() > loads; }));
  EXPECT_EQ(storage_->currentPlate, "DP-SALINA ONE");
  EXPECT_EQ(s->airportChooser().get_active_text(), "KSLN");
  EXPECT_EQ(rgb(uitest::snapshot(s->plateView()), 100, 100), rgbOf("SLN", "DP-SALINA ONE"));
}

TEST_F(PlateScreenTest, WithNoAirportKnownThereIsNothingToChooseAndASayingSo) {
  for (const char* id : {"KSLN", "KBED", "KBOS"}) runTask(storage_->userDatabase().deleteRecent(id, "AIRPORT"));
  runTask(storage_->settings.setCurrentPlateAirport(""));
  PlateScreen& s = open();
  ASSERT_TRUE(runUntil([&] { return s.readsShown() == 1; }));
  EXPECT_EQ(s.message(), "No airport chosen");
  EXPECT_TRUE(s.shownAirports().empty());
  EXPECT_TRUE(s.shownPlates().empty());
  EXPECT_FALSE(s.airportChooserBox().get_visible());
  EXPECT_FALSE(s.plateChooser().get_visible());
  EXPECT_EQ(storage_->plateNotifier.value(), 0) << "nothing is loaded";
}

TEST_F(PlateScreenTest, ThePlateZoomsFromOneToEightTimes) {
  PlateScreen& s = open();
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));
  // The aircraft at its start position, 38.5 N, 97.5 W: pixel 100, 100 of the plate, which is
  // fitted at scale 1.
  auto& view = s.plateView();
  EXPECT_EQ(rgb(uitest::snapshot(view), 0, 200), rgbOf("SLN", "APD-AIRPORT DIAGRAM"));
  EXPECT_EQ(rgb(uitest::snapshot(view), 85, 115), kIcon);
  for (int i = 0; i < 30; ++i) uitest::wheel(view, 100, 100, GDK_SCROLL_UP);
  EXPECT_EQ(view.transform().scale, PlateScreen::kMaxScale);
  // Eight times: the 64-pixel symbol covers 256 pixels on each side of the aircraft.
  auto zoomed = uitest::snapshot(view);
  EXPECT_EQ(rgb(zoomed, 0, 200), kIcon);
  EXPECT_EQ(rgb(zoomed, 85, 115), kIcon);
  for (int i = 0; i < 30; ++i) uitest::wheel(view, 100, 100, GDK_SCROLL_DOWN);
  EXPECT_EQ(view.transform().scale, PlateScreen::kMinScale);
  EXPECT_EQ(rgb(uitest::snapshot(view), 0, 200), rgbOf("SLN", "APD-AIRPORT DIAGRAM"));
}

TEST_F(PlateScreenTest, TheAircraftAndItsHeadingLineFollowGdl90OwnShipReports) {
  storage_->startIO();
  PlateScreen& s = open();
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));
  const std::uint32_t plate = rgbOf("SLN", "APD-AIRPORT DIAGRAM");

  // Heading east at 38.5 N, 97.5 W: pixel 100, 100.
  auto paints = s.paintNotifier.value();
  int draws = draws_;
  test::flyOver(*storage_, clock_, 38.5, -97.5, 90);
  EXPECT_GT(s.paintNotifier.value(), paints);
  auto drawn = drawnAfter(draws);
  EXPECT_EQ(rgb(drawn, 85, 115), kIcon);
  EXPECT_TRUE(reddish(drawn, 170, 100)) << "the heading line runs east";
  EXPECT_EQ(rgb(drawn, 100, 20), plate) << "not north";
  // Salina's airport at 38.79 N, 97.65 W: a green disc at pixel 70, 42.
  EXPECT_GE((rgb(drawn, 70, 42) >> 8) & 0xFF, 0xB0u);

  // North at 38 N, 97 W: pixel 200, 200.
  paints = s.paintNotifier.value();
  draws = draws_;
  test::flyOver(*storage_, clock_, 38.0, -97.0, 0);
  EXPECT_GT(s.paintNotifier.value(), paints);
  drawn = drawnAfter(draws);
  EXPECT_EQ(rgb(drawn, 185, 215), kIcon);
  EXPECT_EQ(rgb(drawn, 85, 115), plate) << "gone from where it was";
  EXPECT_TRUE(reddish(drawn, 200, 100)) << "the heading line runs north";
  EXPECT_EQ(rgb(drawn, 300, 200), plate);
}

TEST_F(PlateScreenTest, TheInstrumentsButtonHidesAndShowsTheStripAndTheChoiceIsKept) {
  PlateScreen* s = &open();
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));
  ASSERT_NE(s->instrumentStrip(), nullptr) << "shown by default";
  EXPECT_EQ(s->instrumentStrip()->get_name(), "instrument-strip");
  ASSERT_TRUE(runUntil([&] {
    return s->instrumentStrip()->get_allocated_height() ==
           static_cast<int>(Constants::screenHeightForInstruments(WindowMetrics{600, 400, 0}));
  }));
  EXPECT_EQ(s->instrumentsButton().get_tooltip_text(), "Hide the instruments");

  ASSERT_TRUE(uitest::placeSettled(s->instrumentsButton()));
  ASSERT_TRUE(uitest::click(s->instrumentsButton()));
  EXPECT_EQ(s->instrumentStrip(), nullptr);
  EXPECT_FALSE(storage_->settings.isInstrumentsVisiblePlate());
  EXPECT_EQ(s->instrumentsButton().get_tooltip_text(), "Show the instruments");

  // Kept in the setting: the next showing of the tab has no strip.
  close();
  s = &open();
  EXPECT_EQ(s->instrumentStrip(), nullptr);
  ASSERT_TRUE(uitest::placeSettled(s->instrumentsButton()));
  ASSERT_TRUE(uitest::click(s->instrumentsButton()));
  EXPECT_NE(s->instrumentStrip(), nullptr);
  EXPECT_TRUE(storage_->settings.isInstrumentsVisiblePlate());
  EXPECT_EQ(storage_->settings.provider().getString(settings_keys::kInstrumentsVisiblePlate, ""), "true");
}

TEST_F(PlateScreenTest, OnlyTheNewestReadCountsAndNoListenerIsLeftBehind) {
  const auto plates = storage_->plateNotifier.listenerCount();
  const auto positions = storage_->positionNotifier.listenerCount();
  const auto flights = storage_->flightStatus.flightStateChange.listenerCount();
  PlateScreen& s = open();
  ASSERT_TRUE(shows("KSLN", "APD-AIRPORT DIAGRAM"));

  // Many changes, each waited for.
  const char* airports[] = {"KBOS", "KBED", "KSLN"};
  for (int i = 0; i < 12; ++i) {
    const int shown = s.readsShown();
    s.chooseAirport(airports[i % 3]);
    ASSERT_TRUE(runUntil([&] { return s.readsShown() > shown; }));
    EXPECT_EQ(storage_->plateNotifier.listenerCount(), plates + 1);
    // The plate's listener and the instrument strip's.
    EXPECT_EQ(storage_->positionNotifier.listenerCount(), positions + 2);
    EXPECT_EQ(storage_->flightStatus.flightStateChange.listenerCount(), flights + 1);
  }

  // Many changes at once: only the last one's read is shown, stores its airport and loads.
  const int shown = s.readsShown();
  for (int i = 0; i < 10; ++i) s.chooseAirport(airports[i % 3]);
  s.chooseAirport("KBOS");
  ASSERT_TRUE(runUntil([&] { return s.readsShown() == shown + 1; }));
  ASSERT_TRUE(shows("KBOS", "APD-AIRPORT DIAGRAM"));
  EXPECT_EQ(storage_->settings.getCurrentPlateAirport(), "KBOS");

  // A landing rebuilds the screen with a new read.
  storage_->flightStatus.flightStateChange.setValue(FlightStatus::kLanded);
  ASSERT_TRUE(runUntil([&] { return s.readsShown() == shown + 2; }));

  close();
  EXPECT_EQ(storage_->plateNotifier.listenerCount(), plates);
  EXPECT_EQ(storage_->positionNotifier.listenerCount(), positions);
  EXPECT_EQ(storage_->flightStatus.flightStateChange.listenerCount(), flights);
}

}  // namespace
}  // namespace brenmoor
