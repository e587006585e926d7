// The instrument strip and the flight display inset on the MAP tab under Xvfb, over a real shared
// state (its downloads on a loopback server): a route flown to an airport, own-ship and attitude reports sent as GDL 90 datagrams to
// 127.0.0.1, clicks, drags and a long press through GTK's own event dispatch, and pixel probes of
// the painted inset and tiles.

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>

#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/instruments/map_instruments_widget.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/plates/plate_screen.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/db/database.h"
#include "tests/brenmoor/instruments/own_ship_fixture.h"
#include "tests/brenmoor/receive/datagram_support.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;  // landscape: the strip 75 high, the inset 360 high, 252 wide

// An attitude report (id 0x4C): roll, pitch and heading in degrees, airspeed in knots, pressure
// altitude in feet, each as the receiver sends it.
test::ByteVector attitudeReport(double roll, double pitch, double heading, double knots, int feet) {
  test::ByteVector p{0x45, 0x01, 0x00};
  auto put = [&](int v) {
    const auto u = static_cast<std::uint16_t>(v);
    p.push_back(static_cast<std::uint8_t>(u >> 8));
    p.push_back(static_cast<std::uint8_t>(u & 0xFF));
  };
  put(static_cast<int>(std::lround(roll * 10)));
  put(static_cast<int>(std::lround(pitch * 10)));
  put(static_cast<int>(std::lround(heading * 10)));
  put(0);  // slip
  put(0);  // turn rate
  put(0);  // not used
  put(static_cast<int>(std::lround(knots * 10)));
  put(feet + 5000);
  put(0);  // vertical speed
  return test::frame(0x4C, p);
}

// 0xAARRGGBB, un-premultiplied, of what the widget draws now.
struct Picture {
  explicit Picture(Gtk::Widget& widget) : surface(uitest::snapshot(widget)) {}
  std::uint32_t at(int x, int y) const { return platform::ui::pixelAt(surface, x, y); }
  Cairo::RefPtr<Cairo::ImageSurface> surface;
};

bool near(std::uint32_t argb, std::uint32_t rgb, int tolerance = 12) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((argb >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

class MapInstrumentsTest : public test::OwnShipTest {
 protected:
  static void SetUpTestSuite() { uitest::initGtk(); }

  void SetUp() override {
    OwnShipTest::SetUp();
    for (Service svc : {Service::StreetTiles, Service::TopoTiles, Service::OverlayTiles, Service::RadarTiles}) {
      runTask(storage_->settings.setServiceHost(svc, server_.baseUrl()));
    }
    runTask(storage_->settings.setCenterLatitude(38.1));
    runTask(storage_->settings.setCenterLongitude(-98));
    runTask(storage_->settings.setZoom(10));
  }

  void TearDown() override {
    if (window_) window_->remove();
    screen_.reset();
    plates_.reset();
    window_.reset();
    // What the screens began (the plate list's reads, the settings stored on leaving) ends while
    // the state still lives.
    platform::testing::runUntilDatabaseQuiet();
    storage_->stopIO();
    OwnShipTest::TearDown();
  }

  MapScreen& open() {
    MapScreen::Hooks hooks;
    hooks.push = [](const std::string&, const std::any&) {};
    screen_ = std::make_unique<MapScreen>(*storage_, hooks);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(kWindowWidth, kWindowHeight);
    window_->add(*screen_);
    window_->show_all();
    EXPECT_TRUE(uitest::settle(*window_));
    EXPECT_TRUE(uitest::placeSettled(strip()));
    return *screen_;
  }

  InstrumentListWidget& strip() { return screen_->instruments().strip(); }
  PfdWidget& inset() { return screen_->instruments().inset(); }
  std::size_t positionOf(const std::string& code) {
    const auto& o = strip().state().order();
    return static_cast<std::size_t>(std::find(o.begin(), o.end(), code) - o.begin());
  }
  void setPfdOpacity(double opacity) { screen_->onSlider(*screen_->layers().indexOf("PFD"), opacity); }

  void tick() {
    clock_.advanceMs(1000);
    auto t = storage_->tick();
    ASSERT_TRUE(runUntil([&] { return t.done(); }));
  }

  // A route from a fix to an airport 1,000 ft high, due north along the 98th meridian.
  void routeToAirport() { OwnShipTest::routeToAirport({37.9, -98.0}, {38.2, -98.0}); }

  // The point a tile's middle is at, in the row's own window.
  std::pair<double, double> middleOf(std::size_t position) {
    const Gtk::Allocation a = strip().tile(position).get_allocation();
    return {a.get_x() + a.get_width() / 2.0, a.get_y() + a.get_height() / 2.0};
  }

  std::unique_ptr<MapScreen> screen_;
  std::unique_ptr<PlateScreen> plates_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(MapInstrumentsTest, DatagramsReachTheStripAndTheInset) {
  routeToAirport();
  storage_->startIO();
  open();
  EXPECT_FALSE(inset().get_visible()) << "the PFD layer starts at 0";
  setPfdOpacity(1);
  ASSERT_TRUE(runUntil([&] { return inset().get_allocated_height() == kWindowHeight * 3 / 5 && inset().painter(); }));

  // Where they sit in the window: the strip across the top, the inset below it at the left.
  const auto placeOf = [&](Gtk::Widget& w) {
    int x = -1, y = -1;
    w.translate_coordinates(*window_, 0, 0, x, y);
    return Gdk::Rectangle(x, y, w.get_allocated_width(), w.get_allocated_height());
  };
  const Gdk::Rectangle s = placeOf(strip()), i = placeOf(inset());
  EXPECT_EQ(s.get_x(), 0);
  EXPECT_EQ(s.get_y(), 0);
  EXPECT_EQ(s.get_width(), kWindowWidth);
  EXPECT_EQ(s.get_height(), kWindowHeight / 8);
  EXPECT_EQ(i.get_x(), 0);
  EXPECT_EQ(i.get_y(), kWindowHeight / 8);
  EXPECT_EQ(i.get_height(), kWindowHeight * 3 / 5);
  EXPECT_EQ(i.get_width(), 252);
  EXPECT_EQ(inset().painter()->height(), 360);

  // 3 nm south of the airport, 2,000 ft, northbound at 120 kt, in a 30° right bank.
  const int port = storage_->udpReceiver.boundPorts().at(0);
  test::ReportFieldsSpec own;
  own.latitude = 38.15;
  own.longitude = -98.0;
  own.altitudeFeet = 2000;
  own.knots = 120;
  own.track = 0;
  const auto before = storage_->lastExternalMs;
  test::sendDatagram(port, test::frame(10, test::reportPayload(own)));
  test::sendDatagram(port, attitudeReport(30, 0, 0, 120, 2000));
  ASSERT_TRUE(runUntil([&] { return storage_->lastExternalMs != before && storage_->pfdData.roll == 30; }));
  EXPECT_EQ(storage_->pfdData.airspeed, 120);
  EXPECT_EQ(storage_->pfdData.pressureAltitude, 2000);

  const int paints = inset().paints();
  tick();
  tick();
  auto& st = strip().state();
  EXPECT_EQ(st.valueOf("GS"), "120");
  EXPECT_EQ(st.valueOf("ALT"), "2000");
  EXPECT_EQ(st.valueOf("NXT"), "KXYZ");
  EXPECT_EQ(st.valueOf("DIS"), "3");
  EXPECT_TRUE(st.valueOf("BRG") == "0°" || st.valueOf("BRG") == "360°") << st.valueOf("BRG");
  EXPECT_EQ(st.valueOf("ETE"), "00:01");
  EXPECT_EQ(st.valueOf("SRC"), "External");
  EXPECT_NEAR(std::remainder(storage_->pfdData.courseTo, 360), 0, 0.01);
  EXPECT_NEAR(storage_->pfdData.courseDeviation, 0, 0.01);
  EXPECT_NEAR(storage_->pfdData.glidePathAngle, 3.14, 0.02);

  // The inset repaints on the tick and shows the bank the way it looks from the cockpit.
  ASSERT_TRUE(runUntil([&] { return inset().paints() > paints; }));
  const Picture picture(inset());
  const PfdPainter& p = *inset().painter();
  const auto at = [&](double x, double y) { return picture.at(static_cast<int>(p._x(x)), static_cast<int>(p._y(y))); };
  EXPECT_TRUE(near(at(-30, -5), PfdPainter::kSky)) << std::hex << at(-30, -5);
  EXPECT_TRUE(near(at(30, 5), PfdPainter::kGround)) << std::hex << at(30, 5);
  EXPECT_EQ(picture.at(i.get_width() - 2, i.get_height() - 2) >> 24, 0u) << "the bottom-right corner is rounded off";
  EXPECT_EQ(picture.at(1, i.get_height() - 2) >> 24, 0xFFu);
  EXPECT_TRUE(std::any_of(p.texts().begin(), p.texts().end(), [](const PfdPainter::Text& t) { return t.text == "120"; }));

  // A click on the count-up tile starts its timer.
  ASSERT_FALSE(storage_->flightTimer->running);
  const auto [ux, uy] = middleOf(positionOf("UPT"));
  uitest::pointer(strip().row(), GDK_BUTTON_PRESS, ux, uy);
  uitest::pointer(strip().row(), GDK_BUTTON_RELEASE, ux, uy);
  EXPECT_TRUE(runUntil([&] { return storage_->flightTimer->running; }));

  // The PFD layer back at 0: the inset goes and stops repainting.
  setPfdOpacity(0);
  EXPECT_FALSE(inset().get_visible());
  EXPECT_FALSE(inset().active());
}

TEST_F(MapInstrumentsTest, LongPressCarriesATileToAnotherPlace) {
  open();
  Gtk::Widget& row = strip().row();
  // GS (position 0) pressed, held until it lifts, and dropped between NXT and DIS (the gap 4).
  const auto [x0, y0] = middleOf(0);
  const double dropX = (middleOf(3).first + middleOf(4).first) / 2;
  uitest::pointer(row, GDK_BUTTON_PRESS, x0, y0);
  ASSERT_TRUE(runUntil([&] { return strip().lifted().has_value(); }, std::chrono::seconds(10)));
  EXPECT_EQ(*strip().lifted(), 0u);
  for (int k = 1; k <= 10; ++k) uitest::pointer(row, GDK_MOTION_NOTIFY, x0 + (dropX - x0) * k / 10, y0);
  uitest::pointer(row, GDK_BUTTON_RELEASE, dropX, y0);
  ASSERT_TRUE(runUntil([&] { return !strip().lifted().has_value(); }));
  EXPECT_EQ(storage_->settings.getInstruments(), "ALT,MT,NXT,GS,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT");
  EXPECT_EQ(strip().tileCount(), 13u);

  // A long press without a move is no tap: the count-up timer stays as it was.
  const auto [ux, uy] = middleOf(positionOf("UPT"));
  uitest::pointer(row, GDK_BUTTON_PRESS, ux, uy);
  ASSERT_TRUE(runUntil([&] { return strip().lifted().has_value(); }, std::chrono::seconds(10)));
  uitest::pointer(row, GDK_BUTTON_RELEASE, ux, uy);
  // The release that puts the tile down is the one that would have been a tap: once the tile is
  // down, the tap has been decided.
  ASSERT_TRUE(runUntil([&] { return !strip().lifted().has_value(); }));
  EXPECT_FALSE(storage_->flightTimer->running);
  EXPECT_EQ(storage_->settings.getInstruments(), "ALT,MT,NXT,GS,DIS,BRG,ETA,ETE,UPT,DNT,UTC,SRC,FLT");
}

TEST_F(MapInstrumentsTest, TheRowScrollsByWheelAndByDrag) {
  open();
  auto h = strip().scroller().get_hadjustment();
  ASSERT_GT(h->get_upper(), h->get_page_size()) << "thirteen tiles are wider than the window";
  ASSERT_EQ(h->get_value(), 0);
  const auto [x, y] = middleOf(1);
  uitest::wheel(strip().row(), x, y, GDK_SCROLL_DOWN);
  EXPECT_GT(h->get_value(), 0);
  uitest::wheel(strip().row(), x, y, GDK_SCROLL_UP);
  EXPECT_EQ(h->get_value(), 0);

  // A drag to the left pans the row by as much and is no tap. The drag goes to the viewport's
  // window, which stays put while the row moves in it, as the screen does under a real pointer.
  Gtk::Widget& view = *strip().scroller().get_child();
  const auto [ux, uy] = middleOf(positionOf("UPT"));
  uitest::drag(view, ux, uy, -120, 0);
  EXPECT_NEAR(h->get_value(), 120, 1);
  EXPECT_FALSE(storage_->flightTimer->running);
  // A click finds the tile where the row now lies.
  const double tx = middleOf(positionOf("UPT")).first - h->get_value();
  uitest::pointer(view, GDK_BUTTON_PRESS, tx, uy);
  uitest::pointer(view, GDK_BUTTON_RELEASE, tx, uy);
  EXPECT_TRUE(runUntil([&] { return storage_->flightTimer->running; }));
}

TEST_F(MapInstrumentsTest, TheHeadMenuWidensAndNarrowsTheTiles) {
  open();
  const int start = strip().tileWidth();
  EXPECT_EQ(start, static_cast<int>(std::lround(kWindowWidth / 9.7)));
  strip().contractItem().activate();
  ASSERT_TRUE(runUntil([&] { return strip().tileWidth() != start; }));
  EXPECT_NEAR(storage_->settings.getInstrumentScaleFactor(), 1.1, 1e-9);
  EXPECT_EQ(strip().tileWidth(), static_cast<int>(std::lround(kWindowWidth / 9.7 / 1.1)));
  ASSERT_TRUE(runUntil([&] { return strip().tile(0).get_allocated_width() == strip().tileWidth(); }));
  strip().expandItem().activate();
  strip().expandItem().activate();
  ASSERT_TRUE(runUntil([&] { return strip().tileWidth() == static_cast<int>(std::lround(kWindowWidth / 9.7 / 0.9)); }));
}

TEST_F(MapInstrumentsTest, TheCountDownRunsOutOnARedTile) {
  open();
  const std::size_t down = positionOf("DNT");
  auto& st = strip().state();
  st.tap(down);
  storage_->flightDownTimer->value = 1;
  tick();
  tick();
  ASSERT_TRUE(st.alertAt(down));
  EXPECT_EQ(st.valueOf("DNT"), "00:00");
  Gtk::Widget& tile = strip().tile(down);
  const int h = tile.get_allocated_height();
  EXPECT_TRUE(near(Picture(tile).at(3, h / 2), InstrumentListWidget::kAlertColor));
  st.tap(down);
  EXPECT_EQ(st.valueOf("DNT"), "30:00");
  EXPECT_FALSE(near(Picture(tile).at(3, h / 2), InstrumentListWidget::kAlertColor)) << "normal again at once";
}

TEST_F(MapInstrumentsTest, ThePlatesTabCarriesTheSameStripWhileItShowsIt) {
  routeToAirport();
  storage_->startIO();
  plates_ = std::make_unique<PlateScreen>(*storage_);
  window_ = std::make_unique<Gtk::Window>();
  window_->set_default_size(kWindowWidth, kWindowHeight);
  window_->add(*plates_);
  window_->show_all();
  ASSERT_TRUE(uitest::settle(*window_));
  auto* strip = dynamic_cast<InstrumentListWidget*>(plates_->instrumentStrip());
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->tileCount(), 13u);

  test::flyOver(*storage_, clock_, 38.15, -98.0, 0);
  EXPECT_EQ(strip->state().valueOf("NXT"), "KXYZ");
  EXPECT_NEAR(storage_->pfdData.glidePathAngle, 3.7, 1e-9) << "5,000 ft, 3 nm out: held at the top";

  // Hidden, the strip goes with its three listeners and writes no more course values.
  const auto positions = storage_->positionNotifier.listenerCount();
  const auto routes = storage_->route.change.listenerCount();
  const auto ticks = storage_->tickNotifier.listenerCount();
  ASSERT_TRUE(uitest::placeSettled(plates_->instrumentsButton()));
  ASSERT_TRUE(uitest::click(plates_->instrumentsButton()));
  ASSERT_EQ(plates_->instrumentStrip(), nullptr);
  EXPECT_EQ(storage_->positionNotifier.listenerCount(), positions - 1);
  EXPECT_EQ(storage_->route.change.listenerCount(), routes - 1);
  EXPECT_EQ(storage_->tickNotifier.listenerCount(), ticks - 1);
  storage_->pfdData.glidePathAngle = 0;
  test::flyOver(*storage_, clock_, 38.1, -98.0, 0);
  EXPECT_EQ(storage_->pfdData.glidePathAngle, 0);
}

}  // namespace
}  // namespace brenmoor
