// The MAP tab under Xvfb over a real shared state: a temporary data folder with a navigation
// database and chart tiles made here, a loopback tile server for the online layers, GDL 90 own-ship
// reports sent as datagrams to 127.0.0.1, and pixel probes of the painted map.

#include "brenmoor/map/map_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "brenmoor/core/constants.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/destination/airport.h"
#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/info/longpress_screen.h"
#include "brenmoor/core/storage.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "platform/map/geo.h"
#include "platform/map/tile_store.h"
#include "platform/ui/navigator.h"
#include "tests/platform/map/map_test_support.h"
#include "tests/platform/ui/frame_wait.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/support/test_folder.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::map;
using platform::testing::runTask;
using platform::testing::runUntil;

struct Image {
  Image(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Image() { cairo_surface_destroy(surface); }
  std::uint32_t at(pm::Point p) const {
    cairo_surface_flush(surface);
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  cairo_surface_t* surface;
};

constexpr int kZoom = 10;

class MapScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }

  void SetUp() override {
    root_ = test::freshTestFolder("map-screen-test");
    const fs::path data = root_ / "docs" / "tarlow";
    fs::create_directories(data);
    testing::buildNavDb(data / "main.db");

    // Chart tiles of the centre and its east neighbour, rows from the south.
    centreTile_ = pm::tileAt({38.5, -97.5}, kZoom);
    for (int dx : {0, 1}) {
      const fs::path dir = data / "tiles" / "0" / std::to_string(kZoom) / std::to_string(centreTile_.x + dx);
      fs::create_directories(dir);
      std::ofstream(dir / (std::to_string(pm::tmsRow(kZoom, centreTile_.y)) + ".webp"), std::ios::binary)
          << (dx == 0 ? maptest::solidWebp(256, 256, 0, 255, 0) : maptest::solidWebp(256, 256, 0, 0, 255));
    }
    // The street map service answers the tiles around the centre in red.
    const std::string red = maptest::solidPng(256, 256, 0xFFFF0000);
    for (int dx = -4; dx <= 4; ++dx) {
      for (int dy = -4; dy <= 4; ++dy) {
        server_.reply("/" + std::to_string(kZoom) + "/" + std::to_string(centreTile_.x + dx) + "/" +
                          std::to_string(centreTile_.y + dy) + ".png",
                      200, red, {{"Content-Type", "image/png"}});
      }
    }

    // Tiles kept from an earlier run: a radar frame and a street map tile.
    pm::TileStore(radarStore(), std::nullopt, clock_).write("old-radar", "x", clock_.nowMs());
    pm::TileStore(streetStore(), std::nullopt, clock_).write("old-street", "x", clock_.nowMs());

    auto config = test::testStorageConfig(root_, clock_);
    // The weather downloads of the start-up stay on loopback.
    test::storeServiceHost(root_ / "docs" / Storage::kDataFolderName, Service::AviationWeather, server_.baseUrl());
    storage_ = std::make_unique<Storage>(std::move(config));
    runTask(storage_->init());
    auto& s = storage_->settings;
    // Every tile service on loopback.
    for (Service svc : {Service::StreetTiles, Service::TopoTiles, Service::OverlayTiles, Service::RadarTiles}) {
      runTask(s.setServiceHost(svc, server_.baseUrl()));
    }
    runTask(s.setCenterLatitude(38.5));
    runTask(s.setCenterLongitude(-97.5));
    runTask(s.setZoom(kZoom));
  }

  void TearDown() override {
    closeScreen();
    storage_->stopIO();
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  MapScreen& open(std::function<platform::Task<DestinationList>(Coordinate)> findNear = {}) {
    MapScreen::Hooks hooks;
    hooks.findNear = std::move(findNear);
    hooks.push = [this](const std::string& route, const std::any& args) {
      pushed_.push_back(route);
      pushedArgs_.push_back(args);
    };
    hooks.openDrawer = [this] { ++drawerOpened_; };
    screen_ = std::make_unique<MapScreen>(*storage_, hooks);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->add(*screen_);
    window_->show_all();
    EXPECT_TRUE(runUntil([&] { return screen_->controller().hasViewport(); }));
    return *screen_;
  }

  void closeScreen() {
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
  }

  // Paints the map until every tile layer has what it asked for.
  std::unique_ptr<Image> paint() {
    const auto& cam = screen_->controller().camera();
    auto image = std::make_unique<Image>(static_cast<int>(cam.width), static_cast<int>(cam.height));
    auto once = [&] {
      cairo_t* cr = cairo_create(image->surface);
      screen_->mapWidget().view().paint(cr);
      cairo_destroy(cr);
    };
    once();
    runUntil([&] {
      once();
      for (const auto& l : screen_->stackedLayers()) {
        if (auto t = std::dynamic_pointer_cast<pm::TileLayer>(l); t && t->pendingCount() > 0) return false;
      }
      return true;
    });
    once();
    return image;
  }

  std::string radarStore() const { return (root_ / "support" / "radar4").string(); }
  std::string streetStore() const { return (root_ / "support" / "osm").string(); }

  pm::Point screenOf(pm::LatLng p) const { return screen_->controller().camera().latLngToScreen(p); }

  void tick() { test::tick(*storage_); }

  // Sends an own-ship report and publishes it with a tick.
  void fly(double lat, double lon, double track) { test::flyOver(*storage_, clock_, lat, lon, track); }

  fs::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  pm::TileId centreTile_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MapScreen> screen_;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<std::string> pushed_;
  std::vector<std::any> pushedArgs_;
  int drawerOpened_ = 0;
};

TEST_F(MapScreenTest, OpensAtTheStoredCameraDrawsLocalAndOnlineTilesAndSavesTheCameraOnLeaving) {
  MapScreen& m = open();
  const auto& cam = m.controller().camera();
  EXPECT_NEAR(cam.center.latitude, 38.5, 1e-9);
  EXPECT_NEAR(cam.center.longitude, -97.5, 1e-9);
  EXPECT_EQ(cam.zoom, kZoom);
  EXPECT_EQ(m.chartType(), "Sectional");
  EXPECT_EQ(m.chartMaxZoom(), 10);
  EXPECT_TRUE(m.northUp());

  // Chart tiles where the files put them: green at the centre tile, blue east of it; a tile without
  // a file shows its region's placeholder over the street map.
  auto image = paint();
  const pm::LatLng nw = pm::tileNorthWest(centreTile_);
  const pm::LatLng eastNw = pm::tileNorthWest({kZoom, centreTile_.x + 1, centreTile_.y});
  const pm::Point p = screenOf(nw) + pm::Point{20, 20};
  const pm::Point q = screenOf(eastNw) + pm::Point{20, 20};
  ASSERT_TRUE(p.x > 0 && p.y > 0 && q.x < cam.width && q.y < cam.height);
  EXPECT_EQ(image->at(p), 0x00FF00u);
  EXPECT_EQ(image->at(q), 0x0000FFu);
  const std::uint32_t west = image->at(screenOf(nw) + pm::Point{-20, 20});
  EXPECT_NE(west, 0xFF0000u) << "the placeholder lies over the street map";
  EXPECT_GT((west >> 16) & 0xFF, west & 0xFF) << "red street map through the grey placeholder";

  // The street map alone once the chart layer is off, fetched from the loopback service.
  m.onSlider(*m.layers().indexOf("Chart"), 0);
  image = paint();
  EXPECT_EQ(image->at(p), 0xFF0000u);
  EXPECT_FALSE(server_.requestsTo("/10/" + std::to_string(centreTile_.x) + "/" + std::to_string(centreTile_.y) + ".png").empty());
  for (const auto& r : server_.requests()) EXPECT_EQ(r.path.find("apiKey"), std::string::npos) << "no overlay without a key";

  // Leaving saves the camera; a new screen comes back to it exactly.
  m.controller().move({39.25, -98.125}, 8.5, 0);
  closeScreen();
  EXPECT_EQ(storage_->settings.getCenterLatitude(), 39.25);
  EXPECT_EQ(storage_->settings.getCenterLongitude(), -98.125);
  EXPECT_EQ(storage_->settings.getZoom(), 8.5);
  MapScreen& again = open();
  EXPECT_EQ(again.controller().camera().center, (pm::LatLng{39.25, -98.125}));
  EXPECT_EQ(again.controller().camera().zoom, 8.5);
}

TEST_F(MapScreenTest, StartUpEmptiesTheRadarStoresSoNoOldFrameShowsAsTheLatest) {
  const pm::TileStore radar(radarStore(), std::nullopt, clock_);
  const pm::TileStore street(streetStore(), std::nullopt, clock_);
  EXPECT_FALSE(radar.read("old-radar", clock_.nowMs()).has_value());
  EXPECT_TRUE(street.read("old-street", clock_.nowMs()).has_value()) << "other stores keep their tiles";
}

TEST_F(MapScreenTest, FollowsGdl90PositionsAndTurnsInTrackUp) {
  storage_->startIO();
  MapScreen& m = open();
  fly(38.5, -97.5, 0);
  const pm::LatLng c0 = m.controller().camera().center;
  fly(38.52, -97.47, 0);
  const pm::LatLng c1 = m.controller().camera().center;
  EXPECT_NEAR(c1.latitude - c0.latitude, 0.02, 1e-4) << "the map shifts by the aircraft's movement";
  EXPECT_NEAR(c1.longitude - c0.longitude, 0.03, 1e-4);
  EXPECT_EQ(m.controller().camera().rotation, 0) << "north-up";

  EXPECT_EQ(m.northUpButton().get_tooltip_text(), "Press to enable track up navigation");
  m.tapNorthUp();
  EXPECT_FALSE(m.northUp());
  EXPECT_EQ(m.northUpButton().get_tooltip_text(), "Press to enable North up navigation");
  EXPECT_FALSE(storage_->settings.getNorthUp());
  fly(38.53, -97.46, 90);
  EXPECT_NEAR(m.controller().camera().rotation, -90, 1) << "track-up turns by minus the heading";
  EXPECT_NEAR(m.controller().camera().center.latitude - c1.latitude, 0.01, 1e-4);
}

TEST_F(MapScreenTest, OwnShipSymbolAndRouteLineAreDrawnWhereTheyBelong) {
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 48, 48);
  gdk_pixbuf_fill(icon, 0xFF00FFFF);  // magenta
  storage_->ownshipIcon = std::shared_ptr<GdkPixbuf>(icon, g_object_unref);
  storage_->startIO();
  MapScreen& m = open();
  fly(38.45, -97.55, 0);

  // A route leg being flown, drawn purple over the chart.
  storage_->route.pathCurrent = {{38.4, -97.3}, {38.6, -97.3}};
  storage_->route.change.bump();
  auto image = paint();
  // Below the centre: the north pointer and the calm wind's bare shaft run up from it.
  const pm::Point ownship = screenOf({38.45, -97.55}) + pm::Point{8, 12};
  EXPECT_EQ(image->at(ownship), 0xFF00FFu) << "own-ship picture at the position";
  EXPECT_NE(image->at(ownship + pm::Point{0, 30}), 0xFF00FFu) << "and no further than its 48-pixel square";
  EXPECT_EQ(image->at(screenOf({38.5, -97.3})), 0xE040FBu) << "current leg";
  EXPECT_NE(image->at(screenOf({38.5, -97.3}) + pm::Point{12, 0}), 0xE040FBu) << "a line 4 wide";

  // With "Nav" at 0 neither is drawn.
  m.onSlider(*m.layers().indexOf("Nav"), 0);
  image = paint();
  EXPECT_NE(image->at(ownship), 0xFF00FFu);
  EXPECT_NE(image->at(screenOf({38.5, -97.3})), 0xE040FBu);
}

TEST_F(MapScreenTest, LayerAndChartMenusChangeWhatIsDrawnAndAreStored) {
  MapScreen& m = open();
  auto stacked = [&](const std::shared_ptr<pm::MapLayer>& l) {
    const auto& s = m.stackedLayers();
    return std::find(s.begin(), s.end(), l) != s.end();
  };
  EXPECT_TRUE(stacked(m.streetLayer()));
  EXPECT_FALSE(stacked(m.topoLayer()));

  const auto chartAtStart = m.chartLayer();
  // Opening the menu and closing it by a name moves nothing.
  const std::string before = storage_->settings.provider().getString(settings_keys::kLayersOpacity, "none");
  m.openLayersMenu();
  EXPECT_TRUE(m.layersMenuOpen());
  m.closeMenus();
  EXPECT_EQ(storage_->settings.provider().getString(settings_keys::kLayersOpacity, "none"), before);

  m.onSlider(*m.layers().indexOf("Topo"), 0.7);  // snaps to 0.75, turns the street map off
  EXPECT_TRUE(stacked(m.topoLayer()));
  EXPECT_FALSE(stacked(m.streetLayer()));
  EXPECT_EQ(m.topoLayer()->opacity(), 0.75);
  EXPECT_EQ(m.chartLayer(), chartAtStart) << "a slider keeps the chart's decoded tiles";
  const auto stored = storage_->settings.getLayersOpacity();
  EXPECT_EQ(stored[*m.layers().indexOf("Topo")], 0.75);
  EXPECT_EQ(stored[*m.layers().indexOf("OSM")], 0);

  m.onSlider(*m.layers().indexOf("Traffic"), 0);
  EXPECT_FALSE(storage_->settings.audibleAlertsEnabled);

  // Tracks on drops the recorded track; off writes it and opens the documents on "User Docs".
  storage_->gpsRecorder.track.wayPoints.push_back({38, -97, 0, 0, "speed=10"});
  m.onSlider(*m.layers().indexOf("Tracks"), 0.25);
  EXPECT_TRUE(storage_->gpsRecorder.track.wayPoints.empty());
  m.onSlider(*m.layers().indexOf("Tracks"), 0);
  ASSERT_TRUE(runUntil([&] { return !pushed_.empty(); }));
  EXPECT_EQ(pushed_.back(), "/documents");
  EXPECT_EQ(storage_->settings.getDocumentPage(), "User Docs");

  const auto oldChart = m.chartLayer();
  m.selectChartType("Helicopter");
  EXPECT_EQ(storage_->settings.getChartType(), "Helicopter");
  EXPECT_NE(m.chartLayer(), oldChart);
  EXPECT_EQ(m.chartMaxZoom(), 12);
  m.longPressCenter();
  EXPECT_EQ(m.controller().camera().zoom, 12);
  m.controller().move({38.5, -97.5}, 9, 0);
  m.tapCenter();
  EXPECT_EQ(m.controller().camera().zoom, 9);

  // Radar frames: one shown a second in the Radar opacity.
  m.onSlider(*m.layers().indexOf("Radar"), 0.5);
  for (int i = 0; i < 3; ++i) {
    tick();
    const auto k = radarFrameAt(storage_->tickNotifier.value());
    for (std::size_t f = 0; f < kRadarFrameCount; ++f) {
      EXPECT_EQ(storage_->mesonetOpacity[f], f == k ? 0.5 : 0.0);
      EXPECT_EQ(m.radarLayers()[f]->opacity(), f == k ? 0.5 : 0.0);
    }
    EXPECT_EQ(m.radarProgress().get_value(), radarProgress(storage_->tickNotifier.value()));
  }
}

TEST_F(MapScreenTest, RulerMeasuresAKnownDistanceAndBearing) {
  MapScreen& m = open();
  m.tapMeasure();
  EXPECT_TRUE(m.ruler().active);
  auto& g = m.mapWidget().view().gestures();
  std::int64_t t = 1000;
  for (pm::LatLng p : {pm::LatLng{38.3, -97.5}, pm::LatLng{38.6, -97.5}}) {
    const pm::Point s = screenOf(p);
    g.pointerDown(1, s, t);
    g.pointerUp(1, s, t + 50);
    t += 1000;
  }
  ASSERT_EQ(m.ruler().points.size(), 2u);
  for (auto& d : m.ruler().points) d->geoVariation = 0;
  const auto legs = m.ruler().getDistanceBearing();
  ASSERT_EQ(legs.size(), 1u);
  EXPECT_EQ(legs[0].first, 18) << "0.3 degree of latitude";
  EXPECT_EQ(legs[0].second, 0);
  m.ruler().change.bump();
  EXPECT_EQ(m.rulerLayer()->markers().size(), 3u) << "two points and one leg label";

  m.tapMeasure();
  EXPECT_FALSE(m.ruler().active);
  EXPECT_TRUE(m.rulerLayer()->markers().empty());
}

TEST_F(MapScreenTest, WaypointMarkersTapToMakeCurrentAndRubberBandDrag) {
  MapScreen& m = open();
  auto& route = storage_->route;
  route.addDirectTo(Waypoint(Destination::fromLatLng({38.45, -97.6})));
  route.addDirectTo(Waypoint(Destination::fromLatLng({38.55, -97.4})));
  ASSERT_EQ(m.waypointLayer()->markers().size(), 4u) << "two symbols, then two labels";
  auto& g = m.mapWidget().view().gestures();
  std::int64_t t = 10000;
  auto tapAt = [&](pm::Point p) {
    g.pointerDown(1, p, t);
    g.pointerUp(1, p, t + 40);
    t += 1000;
  };
  // The label's box starts at the point, so the symbol shows clear above and left of it.
  const pm::Point label0 = screenOf({38.45, -97.6}) + pm::Point{40, 15};
  const pm::Point label1 = screenOf({38.55, -97.4}) + pm::Point{40, 15};
  const pm::Point symbol0 = screenOf({38.45, -97.6}) + pm::Point{-8, -8};
  const pm::Point symbol1 = screenOf({38.55, -97.4}) + pm::Point{-8, -8};

  ASSERT_EQ(route.currentWaypoint, route.waypoints[1]);
  tapAt(symbol0);
  EXPECT_EQ(route.currentWaypoint, route.waypoints[0]) << "rubber banding off: the symbol makes current";

  m.tapRubberBanding();
  ASSERT_TRUE(storage_->settings.isRubberBanding());
  tapAt(symbol1);
  EXPECT_EQ(route.currentWaypoint, route.waypoints[0]) << "rubber banding on: a tap on the symbol does nothing";
  tapAt(label1);
  EXPECT_EQ(route.currentWaypoint, route.waypoints[1]) << "the label still makes current";

  // A long press drags the point; released where nothing is near it stays a GPS point named "GPS".
  const pm::LatLng target{38.4, -97.7};
  g.pointerDown(1, label0, t);
  g.timeReached(t + 600);
  EXPECT_TRUE(m.routeDragging());
  g.pointerMove(1, screenOf(target), t + 700);
  EXPECT_NEAR(route.waypoints[0]->enteredDestination->coordinate.latitude, 38.4, 1e-3) << "follows the pointer";
  g.pointerUp(1, screenOf(target), t + 800);
  EXPECT_FALSE(m.routeDragging());
  ASSERT_TRUE(runUntil([&] { return route.waypoints[0]->enteredDestination->facilityName == "GPS"; }));
  EXPECT_EQ(route.waypoints[0]->enteredDestination->type, "GPS");
  EXPECT_EQ(route.waypoints.size(), 2u);
}

TEST_F(MapScreenTest, RunwayLinesAndLabelsOfTheAirportFlownTo) {
  MapScreen& m = open();
  auto airport = runTask(data::MainDatabaseHelper::instance().findAirport("KBOS"));
  ASSERT_TRUE(airport);
  storage_->route.addDirectTo(Waypoint(airport));
  std::size_t runwayLines = 0;
  for (const auto& l : m.routeLinesLayer()->lines()) {
    if (l.color == Constants::runwayMapColor) {
      ++runwayLines;
      EXPECT_EQ(l.points.size(), 3u) << "out along the centre line, then to the pattern side";
    }
  }
  EXPECT_EQ(runwayLines, Airport::getRunwaysForMap(*airport).size());
  EXPECT_GT(runwayLines, 0u);

  // A GPS point flown to has none.
  storage_->route.addDirectTo(Waypoint(Destination::fromLatLng({38, -97})));
  for (const auto& l : m.routeLinesLayer()->lines()) EXPECT_NE(l.color, Constants::runwayMapColor);
}

// A long press held past its time at the point, starting at `t` ms of gesture time.
void longPress(MapScreen& m, pm::Point s, std::int64_t t) {
  auto& g = m.mapWidget().view().gestures();
  g.pointerDown(1, s, t);
  g.timeReached(t + 700);
  g.pointerUp(1, s, t + 800);
}

TEST_F(MapScreenTest, LongPressOpensThePointInformationRouteOfTheLatestPress) {
  MapScreen& m = open();
  // Two presses before either search has answered: only the second opens its point.
  longPress(m, screenOf({38.3, -97.8}), 0);
  longPress(m, screenOf({38.5, -97.5}), 2000);
  ASSERT_TRUE(runUntil([&] { return !pushed_.empty(); }));
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_EQ(pushed_.back(), "/popup");
  const auto& list = std::any_cast<const DestinationList&>(pushedArgs_.back());
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back()->type, "GPS");
  EXPECT_NEAR(list.back()->coordinate.latitude, 38.5, 1e-3) << "the point of the second press";
  EXPECT_NEAR(list.back()->coordinate.longitude, -97.5, 1e-3);
}

TEST_F(MapScreenTest, AnOlderLongPressAnsweringLastAndOneAnsweringAfterTheScreenAreDropped) {
  std::vector<platform::Completer<DestinationList>> lookups;
  std::vector<Coordinate> asked;
  MapScreen& m = open([&](Coordinate at) {
    asked.push_back(at);
    lookups.emplace_back();
    return lookups.back().task();
  });
  auto answer = [](Coordinate at) { return DestinationList{data::MainDatabaseHelper::gpsPoint(at)}; };
  // Completes a lookup and turns the loop until the screen's own answer to it has run (the
  // screen's callback was added first, so it runs before this one).
  auto finish = [&](std::size_t i) {
    lookups[i].complete(answer(asked[i]));
    bool after = false;
    lookups[i].task().onDone([&] { after = true; });
    ASSERT_TRUE(runUntil([&] { return after; }));
  };

  longPress(m, screenOf({38.3, -97.8}), 0);
  longPress(m, screenOf({38.5, -97.5}), 2000);
  ASSERT_EQ(lookups.size(), 2u);
  finish(1);
  ASSERT_EQ(pushed_.size(), 1u);
  EXPECT_NEAR(std::any_cast<const DestinationList&>(pushedArgs_.back()).back()->coordinate.latitude, 38.5, 1e-3);
  finish(0);
  EXPECT_EQ(pushed_.size(), 1u) << "the older press, answered last, opens nothing";

  // A press whose answer comes once the screen is gone.
  longPress(m, screenOf({38.4, -97.6}), 4000);
  ASSERT_EQ(lookups.size(), 3u);
  closeScreen();
  finish(2);
  EXPECT_EQ(pushed_.size(), 1u);
}

TEST_F(MapScreenTest, TheTickRepaintsTheMapOnlyWhenTheRemainingPathMoves) {
  storage_->startIO();
  MapScreen& m = open();
  storage_->route.addDirectTo(Waypoint(Destination::fromLatLng({38.6, -97.4})));
  tick();
  // The brown line from the aircraft to the point flown to, half way along it.
  auto pathPixel = [&] {
    const pm::Point from = screenOf({storage_->position.latitude, storage_->position.longitude});
    const pm::Point to = screenOf({38.6, -97.4});
    return paint()->at(from + (to - from) * 0.5);
  };
  EXPECT_EQ(pathPixel(), 0x795548u);

  // Neither the aircraft nor the route moves: the ticks draw nothing.
  int draws = 0;
  auto counting = m.mapWidget().signal_draw().connect(
      [&](const Cairo::RefPtr<Cairo::Context>&) {
        ++draws;
        return false;
      },
      false);
  // First let what opening and the first tick asked for come to rest: no tile still loading, the
  // server's answers in, and two frames of the window in a row without a draw of the map.
  ASSERT_TRUE(runUntil(
      [&] {
        for (const auto& l : m.stackedLayers()) {
          if (auto t = std::dynamic_pointer_cast<pm::TileLayer>(l); t && t->pendingCount() > 0) return false;
        }
        uitest::roundTrip();  // the server's exposures of the window have come
        draws = 0;
        return uitest::frames(*window_, 2) && draws == 0;
      },
      std::chrono::seconds(60)));
  // Three ticks counted: a tick during which another test's window uncovered this one (and so
  // made it draw) is not counted and is followed by another.
  uitest::ExposureCounter exposures;
  int counted = 0, drawnOnTicks = 0;
  for (int i = 0; counted < 3 && i < 30; ++i) {
    const int exposuresBefore = exposures.count();
    draws = 0;
    clock_.advanceMs(1000);
    tick();
    ASSERT_TRUE(uitest::frames(*window_, 2));  // a draw the tick asked for would have come by now
    uitest::roundTrip();                         // and so would the server's report of an exposure
    if (exposures.count() != exposuresBefore) continue;
    ++counted;
    drawnOnTicks += draws;
  }
  counting.disconnect();
  ASSERT_EQ(counted, 3);
  EXPECT_EQ(drawnOnTicks, 0) << "an unchanged map is not repainted every second";

  // The aircraft moves off the old line: from the next tick the line starts from its new place
  // (the tick's listeners run before the tick publishes the new position).
  fly(38.5, -97.6, 0);
  clock_.advanceMs(1000);
  tick();
  EXPECT_EQ(pathPixel(), 0x795548u);
}

TEST_F(MapScreenTest, IssuesDrawerListsTheIssuesTheTickRaises) {
  MapScreen& m = open();
  EXPECT_FALSE(m.issuesButton().shown());
  for (int i = 0; i < 5; ++i) tick();  // the fifth tick recomputes the warning flag
  ASSERT_TRUE(storage_->warningNotifier.value()) << "no charts are installed";
  EXPECT_TRUE(m.issuesButton().get_visible());
  m.issuesButton().clicked();
  EXPECT_TRUE(m.drawerOpen());
  const auto titles = m.issuesDrawer().rowTitles();
  EXPECT_EQ(titles.front(), "Issues");
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Data"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Sign Terms of Use"), titles.end());
  EXPECT_TRUE(m.issuesDrawer().activate(IssueKind::data));
  EXPECT_EQ(pushed_.back(), "/download");
  EXPECT_FALSE(m.drawerOpen());
  m.openIssues();
  EXPECT_TRUE(m.issuesDrawer().activate(IssueKind::terms));
  EXPECT_EQ(pushed_.back(), "/terms");
}

TEST_F(MapScreenTest, AsTheMapTabALongPressPushesThePopupRouteOnItsNavigator) {
  int drawer = 0;
  platform::ui::Navigator::RouteTable routes;
  routes["/"] = [&](const std::any&) { return makeMapTab(*storage_, [&] { ++drawer; }); };
  routes["/popup"] = [&](const std::any& args) { return std::make_unique<LongPressScreen>(*storage_, args); };
  platform::ui::Navigator nav(routes);
  Gtk::Window window;
  window.set_default_size(600, 400);
  window.add(nav);
  window.show_all();
  nav.start("/");
  auto* map = dynamic_cast<MapScreen*>(&nav.top()->widget());
  ASSERT_TRUE(map);
  ASSERT_TRUE(runUntil([&] { return map->controller().hasViewport(); }));
  map->tapMenu();
  EXPECT_EQ(drawer, 1);

  auto& g = map->mapWidget().view().gestures();
  const pm::Point s = map->controller().camera().latLngToScreen({38.5, -97.5});
  g.pointerDown(1, s, 0);
  g.pointerUp(1, s, 900);  // held past the long-press time
  ASSERT_TRUE(runUntil([&] { return nav.depth() == 2; }));
  auto* popup = dynamic_cast<LongPressScreen*>(nav.top());
  ASSERT_TRUE(popup);
  ASSERT_FALSE(popup->destinations().empty());
  EXPECT_EQ(popup->destinations().back()->type, "GPS");
  window.remove();
}

}  // namespace
}  // namespace brenmoor
