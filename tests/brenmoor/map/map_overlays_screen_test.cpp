// The MAP tab's data overlays under Xvfb over a real shared state: weather records stored in the
// weather database and loaded by the caches, a GeoJSON text, a plate, a recorded track and
// obstacles, and GDL 90 own-ship, traffic and radar uplinks sent as datagrams to 127.0.0.1; what is
// drawn is read back from a painted image, and taps and long presses go through the map's gestures.

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/data/weather_database_helper.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/weather/airep.h"
#include "brenmoor/weather/airsigmet.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/tfr.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "tests/brenmoor/weather/fisb_builder.h"
#include "tests/support/test_folder.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::map;
using platform::testing::runTask;
using platform::testing::runUntil;

// SetUp stores this point as the map's centre and the tests place their data around it. At zoom 10
// a degree of longitude is 256 * 1024 / 360, about 728 pixels, so a map 600 wide reaches roughly
// 0.41 degrees to either side. Probes and taps need coordinates within that reach.
constexpr double kLat = 38.5, kLon = -97.5;

// A test calls open() once, then stores data with seed() or feeds it over UDP after startFeed(),
// turns layers on with show(), and reads the result from the overlays, from pixel() or from what
// tap() and longPress() set off.
class MapOverlaysScreenTest : public ::testing::Test {
 protected:
  // GTK is set up once for the suite, before the first widget exists. gtk_init ends the program
  // when there is no display.
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    // The C call above knows nothing of the C++ wrappers, and no Gtk::Main object is made here
    // that would register them, so it is done by hand.
    Gtk::Main::init_gtkmm_internals();
  }

  void SetUp() override {
    root_ = test::freshTestFolder("map-overlays-test");
    // The host has to be in the data folder before init() starts the downloads, or they would go
    // out to the real service.
    test::storeServiceHost(root_ / "docs" / Storage::kDataFolderName, Service::AviationWeather, server_.baseUrl());
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, clock_));
    runTask(storage_->init());
    auto& s = storage_->settings;
    // Centre and zoom are stored before a test opens its screen, so that the map starts there.
    // Zoom 10 is the highest at which the crowded METAR stations still cluster.
    runTask(s.setCenterLatitude(kLat));
    runTask(s.setCenterLongitude(kLon));
    runTask(s.setZoom(10));
    // The start-up's weather downloads (refused by the loopback server) are over.
    ASSERT_TRUE(runUntil([&] {
      // One busy cache is enough to go on waiting. A download ending in the middle of a test could
      // change the records or the build counts it checks.
      for (WeatherCache* c : caches()) {
        if (c->isDownloading()) return false;
      }
      return true;
    }));
  }

  // Takes things down from the user to the used: the screen refers to the storage and goes first,
  // then the feed stops, and the folder is deleted last, when no database work is left. It also
  // runs when SetUp failed, so the window may be null.
  void TearDown() override {
    // The screen belongs to screen_ and not to the window, so it is taken out of the container
    // before it is destroyed.
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
    storage_->stopIO();
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    // The helper is a single instance that outlives the test, so it must let go of this test's
    // folder before the folder is removed.
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  // The pointers are borrowed from the storage and hold only while it lives.
  std::vector<WeatherCache*> caches() const {
    return {storage_->metar.get(), storage_->taf.get(), storage_->airep.get(), storage_->airSigmet.get(),
            storage_->tfr.get()};
  }

  // Shows the screen in a real window and waits until the map has a size, since screen points and
  // painted images depend on it. It then hides the five layers that a first run shows. The wait is
  // an EXPECT because ASSERT cannot be used in a function that returns a value.
  MapScreen& open() {
    MapScreen::Hooks hooks;
    // Navigation is only recorded: no page opens, and the argument passed along is dropped.
    hooks.push = [this](const std::string& route, const std::any&) { pushed_.push_back(route); };
    // Records the point asked about and answers at once with that point as a GPS destination, so a
    // long press can go on to its page without a database search.
    hooks.findNear = [this](Coordinate at) {
      asked_.push_back(at);
      return platform::Task<DestinationList>::ready(DestinationList{data::MainDatabaseHelper::gpsPoint(at)});
    };
    screen_ = std::make_unique<MapScreen>(*storage_, hooks);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->add(*screen_);
    window_->show_all();
    EXPECT_TRUE(runUntil([&] { return screen_->controller().hasViewport(); }));
    // Only the overlays over a plain background: no tiles, no route symbols.
    for (const char* name : {"OSM", "Chart", "Nav", "TFR", "Traffic"}) show(name, 0);
    return *screen_;
  }

  // Goes through the slider's own handler, so the menu's rules apply, such as one layer switching
  // another off. The name must be one of the known layers, as the index is used without a check.
  void show(const char* layer, double opacity) { screen_->onSlider(*screen_->layers().indexOf(layer), opacity); }

  // The map as it paints now, 0xRRGGBB at a screen point.
  std::uint32_t pixel(pm::Point p) {
    // The whole map is painted into an image of the camera's size, so screen points and image
    // pixels coincide once fractions are cut off. The point must lie inside that area. Painting
    // here needs no redraw by the window.
    const auto& cam = screen_->controller().camera();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(cam.width), int(cam.height));
    cairo_t* cr = cairo_create(s);
    screen_->mapWidget().view().paint(cr);
    cairo_destroy(cr);
    // Cairo may hold drawing back, so it is flushed before the bytes are read directly.
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + int(p.y) * cairo_image_surface_get_stride(s);
    // A pixel is one 32-bit word with alpha on top, which the mask drops. The stride above counts
    // bytes, hence the cast only after the row is found.
    const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(row)[int(p.x)] & 0xFFFFFF;
    cairo_surface_destroy(s);
    return px;
  }
  // The offset is in screen pixels with y growing downward: {15, -15} is to the right of the place
  // and above it.
  std::uint32_t pixel(pm::LatLng at, pm::Point offset = {}) { return pixel(screenOf(at) + offset); }

  // Uses the camera of the moment, so a point kept from before a move or zoom no longer fits.
  pm::Point screenOf(pm::LatLng p) const { return screen_->controller().camera().latLngToScreen(p); }

  // Gesture times are passed in, so nothing waits. The finger is down for 40 ms, and the next
  // gesture starts 2 seconds later, which keeps two taps from being taken as one double tap.
  void tap(pm::Point p) {
    auto& g = screen_->mapWidget().view().gestures();
    g.pointerDown(1, p, gestureMs_);
    g.pointerUp(1, p, gestureMs_ + 40);
    gestureMs_ += 2000;
  }
  // The recogniser is told that 700 ms have passed while the finger is still down; that stands in
  // for its timer. The release follows at 800 ms, when the press has already counted as long.
  void longPress(pm::Point p) {
    auto& g = screen_->mapWidget().view().gestures();
    g.pointerDown(1, p, gestureMs_);
    g.timeReached(gestureMs_ + 700);
    g.pointerUp(1, p, gestureMs_ + 800);
    gestureMs_ += 2000;
  }

  // Stores the records in the weather database and has the cache load them.
  template <typename R>
  void seed(WeatherCache& cache, platform::Task<void> (data::WeatherDatabaseHelper::*add)(const std::vector<R>&),
            const std::vector<R>& records) {
    // The write is finished before the cache reads, otherwise it could load the table without the
    // new records.
    runTask((storage_->weatherDatabase().*add)(records));
    runTask(cache.initialize());
  }
  // Ten minutes ahead of the fake clock, so the records are current when they are loaded.
  std::int64_t later() const { return clock_.nowMs() + 600000; }

  // Must run before anything is sent, since port_ is 0 until then. Asking for the first bound port
  // throws if the receiver has none.
  void startFeed() {
    storage_->startIO();
    port_ = storage_->udpReceiver.boundPorts().at(0);
  }
  // An own-ship report, published by the next tick.
  void fly(double lat, double lon, double track) { test::flyOver(*storage_, clock_, lat, lon, track); }
  // Sends one traffic report and waits until the cache holds it, because it travels through a
  // socket and the run loop. A failed wait leaves this function but not the calling test.
  void sendTraffic(double lat, double lon, const std::string& callSign) {
    test::ReportFieldsSpec t;
    t.address = 0xA12345;
    t.latitude = lat;
    t.longitude = lon;
    t.altitudeFeet = 5500;
    t.callSign = callSign;
    // Counted before sending, so that the new target cannot already be included. The address is
    // the same on each call, so an update may leave the count as it was; the second half of the
    // condition covers that.
    const auto before = storage_->trafficCache.getTraffic().size();
    test::sendDatagram(port_, test::frame(20, test::reportPayload(t)));
    ASSERT_TRUE(runUntil([&] {
      const auto now = storage_->trafficCache.getTraffic();
      return now.size() > before || (!now.empty() && now.front()->report->callSign == callSign &&
                                     now.front()->report->coordinate.longitude == t.longitude);
    }));
  }

  fs::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  // Declared before the screen, which keeps a reference to it, so the members are also destroyed
  // in the right order.
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MapScreen> screen_;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<std::string> pushed_;
  // Points for which a long press asked what is near. Empty means that no point information was
  // requested.
  std::vector<Coordinate> asked_;
  // Start of the next gesture, on a time line of its own that is independent of clock_ and only
  // moves forward.
  std::int64_t gestureMs_ = 10000;
  int port_ = 0;
};

TEST_F(MapOverlaysScreenTest, MetarMarkersClusterAtZoomTenAndBelowAndShowTheirReportWhenTapped) {
  // Three stations about 20 pixels apart at zoom 10, and one on its own to the south-west.
  std::vector<Metar> metars;
  // 0.03 degrees is about 22 pixels at zoom 10, less than a dot's width of 30, and about 44 at
  // zoom 11, where the dots no longer overlap.
  for (int i = 0; i < 3; ++i) {
    metars.emplace_back("K00" + std::to_string(i), later(), "METAR K00" + std::to_string(i) + " 10SM CLR", "VFR",
                        Coordinate{kLat, kLon + 0.03 * i});
  }
  const Coordinate lone{38.35, -97.75};
  metars.emplace_back("KLNE", later(), "METAR KLNE 3SM BR OVC008", "IFR", lone);
  MapScreen& m = open();
  seed(*storage_->metar, &data::WeatherDatabaseHelper::addMetars<Metar>, metars);
  show("Weather", 1);
  // A reference to the overlay's pointer and not a copy, so it follows when the layer is rebuilt.
  const auto& cluster = m.overlays().metarCluster;
  ASSERT_TRUE(cluster);
  EXPECT_EQ(cluster->markers().size(), 4u);

  // Dots lie above-right of their station, 30 across.
  const pm::Point dot{15, -15};
  const pm::LatLng loneAt{lone.latitude, lone.longitude};
  EXPECT_EQ(pixel(loneAt, dot), 0xFF0000u) << "IFR in red";
  EXPECT_NE(pixel(loneAt, {-15, 15}), 0xFF0000u) << "the dot is not centred on the station";
  // At zoom 10 the crowded ones are one invisible cluster: no dots, no cluster symbol.
  EXPECT_EQ(cluster->clustersAt(10).size(), 2u);
  // The two groups just counted are these three stations and the lone one. Green at a station's
  // dot position would mean that the cluster still draws its members.
  for (int i = 0; i < 3; ++i) EXPECT_NE(pixel(pm::LatLng{kLat, kLon + 0.03 * i}, dot), 0x008F00u) << i;
  // Above zoom 10 every dot stands alone, VFR in green.
  m.controller().move({kLat, kLon}, 11, 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(pm::LatLng{kLat, kLon + 0.03 * i}, dot), 0x008F00u) << i;

  // A tap where the cluster lies zooms in toward its stations.
  m.controller().move({38.45, -97.6}, 10, 0);
  // The tap is placed with the camera just moved. The stations lie at kLon, +0.03 and +0.06, so
  // zooming to fit them centres on the middle one.
  tap(screenOf({kLat, kLon}));
  EXPECT_GT(m.controller().camera().zoom, 10.5);
  EXPECT_NEAR(m.controller().camera().center.latitude, kLat, 0.01);
  EXPECT_NEAR(m.controller().camera().center.longitude, kLon + 0.03, 0.01);

  // A tap on a dot shows its report; a tap elsewhere hides it. A long press on it does nothing,
  // and never opens the point information.
  m.controller().move({38.45, -97.6}, 10, 0);
  // The camera was put back because the tap on the cluster had changed it. The tap aims at the
  // dot's middle, not at the station.
  tap(screenOf(loneAt) + dot);
  ASSERT_TRUE(m.tooltipText());
  EXPECT_EQ(*m.tooltipText(), "METAR KLNE 3SM BR OVC008");
  EXPECT_EQ(m.overlays().tooltip->markers().size(), 1u);
  tap(screenOf({38.6, -97.3}));
  EXPECT_FALSE(m.tooltipText());
  longPress(screenOf(loneAt) + dot);
  EXPECT_TRUE(asked_.empty());
  // A long press beside it does.
  longPress(screenOf(loneAt) + pm::Point{-20, 20});
  // The dot covers 0 to 30 to the right of the station and 0 to 30 above it, so 20 left and 20
  // below is bare map. The page is pushed after the search has answered, hence the wait.
  ASSERT_TRUE(runUntil([&] { return !pushed_.empty(); }));
  EXPECT_EQ(pushed_.back(), "/popup");
}

TEST_F(MapOverlaysScreenTest, TafPirepAndAdvisoryMarkersAndTheOutlineALongPressShowsAndHides) {
  const Coordinate station{38.4, -97.7};
  const Coordinate pirep{38.6, -97.7};
  AirSigmet advisory;
  advisory.station = AirSigmet::keyOf("x", "TURB", "AIRMET");
  advisory.expiresMs = later();
  advisory.raw = "AIRMET TANGO FOR TURB";
  advisory.hazard = "TURB";
  advisory.type = "AIRMET";
  advisory.severity = "MOD";
  // A closed ring: the first point is repeated at the end. The marker sits on that first point,
  // and the east side at -97.1 is where the outline is probed.
  advisory.polygon = {{38.6, -97.3}, {38.6, -97.1}, {38.4, -97.1}, {38.4, -97.3}, {38.6, -97.3}};
  // A copy with a key of its own, so that it is stored beside the first advisory. Without a
  // polygon there is no point to put a marker on.
  AirSigmet pointless = advisory;
  pointless.station = AirSigmet::keyOf("y", "ICE", "AIRMET");
  pointless.hazard = "ICE";
  pointless.polygon.clear();

  MapScreen& m = open();
  seed(*storage_->taf, &data::WeatherDatabaseHelper::addTafs<Taf>,
       {Taf("KTAF", later(), "TAF KTAF 261720Z 2618/2718 27010KT P6SM SKC", station)});
  seed(*storage_->airep, &data::WeatherDatabaseHelper::addAireps<Airep>,
       {Airep("B738@38.6,-97.7", later(), "UA /OV KTAF/TM 1800/FL350/TP B738/TB LGT", pirep)});
  seed(*storage_->airSigmet, &data::WeatherDatabaseHelper::addAirSigmets<AirSigmet>, {advisory, pointless});
  show("Weather", 1);
  const auto& o = m.overlays();
  ASSERT_TRUE(o.tafCluster && o.airepCluster && o.airSigmetCluster && o.airSigmetLines);
  EXPECT_EQ(o.tafCluster->markers().size(), 1u);
  EXPECT_EQ(o.airepCluster->markers().size(), 1u);
  EXPECT_EQ(o.airSigmetCluster->markers().size(), 1u) << "an advisory without an outline has no marker";
  EXPECT_TRUE(o.airSigmetLines->lines().empty()) << "outlines hidden until asked for";

  // The TAF pie lies below-right of its station, the person below-left of the report.
  tap(screenOf({station.latitude, station.longitude}) + pm::Point{16, 16});
  ASSERT_TRUE(m.tooltipText());
  EXPECT_EQ(*m.tooltipText(), "TAF KTAF 261720Z 2618/2718 27010KT P6SM SKC");
  tap(screenOf({pirep.latitude, pirep.longitude}) + pm::Point{-15, 15});
  ASSERT_TRUE(m.tooltipText());
  EXPECT_EQ(*m.tooltipText(), "UA /OV KTAF/TM 1800/FL350/TP B738/TB LGT");

  // The snowflake on the outline's first point: its tooltip, then a long press shows the outline
  // in the hazard colour and a second hides it, without opening the point information.
  const pm::Point flake = screenOf({38.6, -97.3});
  tap(flake);
  ASSERT_TRUE(m.tooltipText());
  EXPECT_EQ(*m.tooltipText(), "AIRMET TANGO FOR TURB\n** Long press to show/hide the covered area **");
  const pm::Point edge = screenOf({38.5, -97.1});
  // Taken while the outline is hidden, to compare with after the second long press. The east side
  // is about 291 pixels right of the centre, just inside a map 600 wide, so a narrower window
  // would lose it.
  const std::uint32_t before = pixel(edge);
  longPress(flake);
  ASSERT_TRUE(m.overlays().airSigmetLines);
  ASSERT_EQ(m.overlays().airSigmetLines->lines().size(), 1u);
  // Fully opaque, so the painted pixel has exactly the lower six digits of the colour.
  EXPECT_EQ(m.overlays().airSigmetLines->lines()[0].color, 0xFFFF6E40u);
  EXPECT_EQ(pixel(edge), 0xFF6E40u);
  longPress(flake);
  EXPECT_TRUE(m.overlays().airSigmetLines->lines().empty());
  EXPECT_EQ(pixel(edge), before);
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(pushed_.empty());
}

TEST_F(MapOverlaysScreenTest, RestrictionsAreOutlinedByTheirTimingAndKeepTheirMarkers) {
  const std::int64_t now = clock_.nowMs();
  constexpr std::int64_t hour = 3'600'000;
  // Builds a box 0.1 degrees wide whose label is an index into its five points. For "over", index
  // 2 is the south-east corner, {38.45, -97.2}, where its marker is tapped later. Index 9 is past
  // the end.
  auto tfr = [&](const std::string& id, double lon, std::int64_t effective, std::int64_t expires, int label) {
    Tfr t;
    t.station = id;
    t.expiresMs = later();
    t.shape = {{38.55, lon}, {38.55, lon + 0.1}, {38.45, lon + 0.1}, {38.45, lon}, {38.55, lon}};
    t.upperAltitude = "3000 ft MSL";
    t.lowerAltitude = "Surface";
    t.msEffective = effective;
    t.msExpires = expires;
    t.labelCoordinate = label;
    return t;
  };
  // Outlines go to those not yet ended: soon, now and nowhere. Markers go to those with a label
  // point: soon, now and over. Both counts are three, but for different sets.
  const std::vector<Tfr> tfrs{tfr("soon", -97.8, now + 2 * hour, now + 5 * hour, 0),
                              tfr("now", -97.55, now - hour, now + hour, 1),
                              tfr("over", -97.3, now - 5 * hour, now - hour, 2),
                              tfr("nowhere", -97.2, now - hour, now + hour, 9)};
  MapScreen& m = open();
  show("TFR", 1);
  seed(*storage_->tfr, &data::WeatherDatabaseHelper::addTfrs<Tfr>, tfrs);
  const auto& o = m.overlays();
  ASSERT_TRUE(o.tfrLines && o.tfrCluster);
  ASSERT_EQ(o.tfrLines->lines().size(), 3u) << "the ended one has no outline";
  EXPECT_EQ(o.tfrLines->lines()[0].color, 0x96FF6702u) << "orange before it takes effect";
  EXPECT_EQ(o.tfrLines->lines()[1].color, 0x96FF0000u) << "red in effect";
  EXPECT_EQ(o.tfrLines->lines()[0].width, 4);
  EXPECT_EQ(o.tfrLines->lines()[0].borderWidth, 0);
  EXPECT_EQ(o.tfrCluster->markers().size(), 3u) << "ended ones keep their marker; a label off the outline has none";
  // Translucent red over the grey background, on the outline of the one in effect.
  const std::uint32_t edge = pixel(pm::LatLng{38.5, -97.55});
  // Alpha 0x96 is 150 of 255, so about 59 percent red and 41 percent background. The green part
  // can then come only from the grey below, which is why it must be low but not zero.
  EXPECT_GT((edge >> 16) & 0xFF, 0xA0u) << std::hex << edge;
  EXPECT_LT((edge >> 8) & 0xFF, 0x40u) << std::hex << edge;
  EXPECT_GT((edge >> 8) & 0xFF, 0x10u) << "not opaque" << std::hex << edge;

  // The ended one's marker on its label point shows its limits and times.
  tap(screenOf({38.45, -97.2}));
  ASSERT_TRUE(m.tooltipText());
  EXPECT_EQ(*m.tooltipText(), tfrs[2].toString());

  // The colours are those of the build: three hours on the first is in effect, yet stays orange
  // until the cache changes.
  clock_.advanceMs(3 * hour);
  // The first restriction runs from two to five hours after the start, so it is in effect now,
  // while the others ended at one hour or before. A tick alone does not recolour it.
  test::tick(*storage_);
  EXPECT_EQ(m.overlays().tfrLines->lines()[0].color, 0x96FF6702u);
  runTask(storage_->tfr->initialize());
  ASSERT_EQ(m.overlays().tfrLines->lines().size(), 1u) << "the others have ended meanwhile";
  EXPECT_EQ(m.overlays().tfrLines->lines()[0].color, 0x96FF0000u);
}

TEST_F(MapOverlaysScreenTest, UserGeoJsonOutlinesLabelsAndPoints) {
  MapScreen& m = open();
  show("GeoJSON", 1);
  // GeoJSON puts longitude first, the reverse of Coordinate and LatLng used in the checks below.
  runTask(storage_->geoJsonParser.parse(R"({"type":"FeatureCollection","features":[
    {"type":"Feature","properties":{"name":"Lake"},"geometry":{"type":"Polygon",
      "coordinates":[[[-97.6,38.4],[-97.4,38.4],[-97.4,38.6],[-97.6,38.6],[-97.6,38.4]]]}},
    {"type":"Feature","properties":{"name":"Tower"},"geometry":{"type":"Point","coordinates":[-97.7,38.45]}}]})"));
  const auto& o = m.overlays();
  ASSERT_TRUE(o.geoJsonPolygons.polygons && o.geoJsonCluster);
  ASSERT_EQ(o.geoJsonPolygons.polygons->polygons().size(), 1u);
  EXPECT_EQ(o.geoJsonPolygons.labels->markers().size(), 1u);
  EXPECT_EQ(pixel(pm::LatLng{38.5, -97.4}), 0x000000u) << "black outline";
  EXPECT_NE(pixel(pm::LatLng{38.5, -97.45}), 0x000000u) << "no fill";
  tap(screenOf({38.45, -97.7}));
  ASSERT_TRUE(m.tooltipText());
  EXPECT_EQ(*m.tooltipText(), "name: Tower");

  // A new file replaces the layers.
  runTask(storage_->geoJsonParser.parse(R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[-97.5,38.5]}})"));
  EXPECT_TRUE(m.overlays().geoJsonPolygons.polygons->polygons().empty());
  EXPECT_EQ(m.overlays().geoJsonCluster->markers().size(), 1u);
}

TEST_F(MapOverlaysScreenTest, PlateLiesOverTheMapOnlyWithItsCorners) {
  MapScreen& m = open();
  show("Plate", 1);
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 64);
  // The fill colour is read as RGBA, so this is magenta, which pixel() reports as 0xFF00FF.
  gdk_pixbuf_fill(picture, 0xFF00FFFF);
  // The new picture comes with one reference, which the shared pointer takes over and gives back
  // through g_object_unref.
  storage_->plateImage = std::shared_ptr<GdkPixbuf>(picture, g_object_unref);
  storage_->plateBytes = std::make_shared<const std::string>("picture");
  storage_->plateTopLeft = Coordinate{38.55, -97.55};
  storage_->plateBottomRight = Coordinate{38.45, -97.45};
  // The fields are plain values, so the screen learns of the new plate from this notice, sent once
  // all of them are set.
  storage_->plateNotifier.bump();
  ASSERT_EQ(m.overlays().plate->images().size(), 1u);
  EXPECT_EQ(pixel(pm::LatLng{kLat, kLon}), 0xFF00FFu);
  EXPECT_NE(pixel(pm::LatLng{38.6, kLon}), 0xFF00FFu) << "stretched over its corners only";

  // A plate whose geo-reference gives no corners (six numbers, or none) leaves the layer empty.
  storage_->plateTopLeft.reset();
  storage_->plateBottomRight.reset();
  storage_->plateNotifier.bump();
  EXPECT_TRUE(m.overlays().plate->images().empty());
  EXPECT_NE(pixel(pm::LatLng{kLat, kLon}), 0xFF00FFu);
}

TEST_F(MapOverlaysScreenTest, NexradRegionalBelowZoomSevenNationalFromIt) {
  startFeed();
  MapScreen& m = open();
  show("Weather", 1);
  // One block of rain where the map looks, in both products.
  const std::uint32_t block = 577 * 450 + 328;
  const test::ByteVector rain = test::nexradRuns(block, {0xFA});
  test::sendDatagram(port_, test::frame(7, test::uplinkPayload(kLat, kLon,
                                                               {test::informationFrame(0, test::fisbProduct(63, rain)),
                                                                test::informationFrame(0, test::fisbProduct(64, rain))})));
  ASSERT_TRUE(runUntil([&] {
    return !storage_->nexradCache.getNexrad().empty() && !storage_->nexradCache.getNexradConus().empty();
  }));
  // Going by use, getNexradConus() holds the pictures drawn below zoom 7 and getNexrad() those
  // drawn from 7 on. A picture's bounds are its top left and bottom right corners.
  const auto regional = storage_->nexradCache.getNexradConus().front().getBounds();
  const auto national = storage_->nexradCache.getNexrad().front().getBounds();
  // The loop tells the two products apart by their bottom right corner, so equal bounds would
  // prove nothing.
  ASSERT_NE(regional.second.latitude, national.second.latitude);

  struct Case {
    double zoom;
    std::pair<Coordinate, Coordinate> bounds;
  };
  // The third case returns to 6.9 to show that the change works in both directions. The picture is
  // exchanged by the tick after the move.
  for (const Case& c : {Case{6.9, regional}, Case{7, national}, Case{6.9, regional}}) {
    m.controller().move({kLat, kLon}, c.zoom, 0);
    test::tick(*storage_);
    const auto& images = m.overlays().nexrad->images();
    ASSERT_EQ(images.size(), 1u) << c.zoom;
    EXPECT_EQ(images[0].bottomRight.latitude, c.bounds.second.latitude) << c.zoom;
    EXPECT_EQ(images[0].bottomRight.longitude, c.bounds.second.longitude) << c.zoom;
    EXPECT_EQ(images[0].opacity, 1.0);
  }
  // Rain in the picture's green where the block lies.
  const pm::LatLng inside{(regional.first.latitude + regional.second.latitude) / 2, regional.first.longitude + 0.05};
  // The loop ended at zoom 6.9, so the regional picture is the one on screen and its bounds give
  // the right spot.
  const std::uint32_t p = pixel(inside);
  EXPECT_GT((p >> 8) & 0xFF, 0x40u) << std::hex << p;

  // Ten minutes on, the images are gone within a tick.
  clock_.advanceMs(601000);
  test::tick(*storage_);
  EXPECT_TRUE(m.overlays().nexrad->images().empty());
}

TEST_F(MapOverlaysScreenTest, TrafficTapShowsItLongPressMutesAlertsAndOldTargetsAreNotDrawn) {
  startFeed();
  MapScreen& m = open();
  show("Traffic", 1);
  fly(kLat, kLon, 0);
  sendTraffic(kLat, -97.45, "N42TR");
  test::tick(*storage_);
  ASSERT_EQ(m.overlays().traffic->markers().size(), 1u);
  const pm::Point at = screenOf({kLat, -97.45});

  tap(at);
  ASSERT_TRUE(m.tooltipText());
  EXPECT_NE(m.tooltipText()->find("N42TR"), std::string::npos) << *m.tooltipText();

  // A long press switches the spoken alerts off for every target and back on, and stores it; it
  // never opens the point information.
  ASSERT_TRUE(storage_->settings.audibleAlertsEnabled);
  const int fills = m.overlayBuilds().traffic;
  longPress(at);
  EXPECT_FALSE(storage_->settings.audibleAlertsEnabled);
  EXPECT_EQ(m.overlayBuilds().traffic, fills + 1) << "the symbol shows the muted speaker at once";
  // The setting changes at once but is written later, so the stored text is waited for.
  ASSERT_TRUE(runUntil([&] {
    return storage_->settings.provider().getString(settings_keys::kAudibleAlerts, "") == "false";
  }));
  longPress(at);
  EXPECT_TRUE(storage_->settings.audibleAlertsEnabled);
  EXPECT_TRUE(asked_.empty());

  // Not drawn once its last report is over a minute old.
  clock_.advanceMs(61000);
  test::tick(*storage_);
  EXPECT_TRUE(m.overlays().traffic->markers().empty());
}

TEST_F(MapOverlaysScreenTest, TrackAndObstaclesAreDrawnAndTrafficAndObstaclesStayUprightOnATurnedMap) {
  startFeed();
  MapScreen& m = open();
  for (const char* name : {"Tracks", "Obstacles", "Traffic"}) show(name, 1);
  // The points are added after the Tracks layer came on, because turning it on asks for a track
  // reset. They share one latitude, so the line crosses -97.5, where it is probed once fly() has
  // published a position.
  storage_->gpsRecorder.track.wayPoints.push_back({38.45, -97.6, 0, 0, "speed=10"});
  storage_->gpsRecorder.track.wayPoints.push_back({38.45, -97.4, 0, 0, "speed=10"});
  fly(kLat, kLon, 0);
  ASSERT_FALSE(m.overlays().track->lines().empty());
  EXPECT_EQ(m.overlays().track->lines()[0].color, 0xFF4CAF50u);
  EXPECT_EQ(pixel(pm::LatLng{38.45, -97.5}), 0x4CAF50u);

  storage_->area.obstacles = {{38.55, -97.55}};
  storage_->area.change.bump();
  ASSERT_EQ(m.overlays().obstacles->markers().size(), 1u);
  EXPECT_EQ(pixel(pm::LatLng{38.55, -97.55}), 0xF44336u);
  // The square reaches 10 pixels to each side of the obstacle, so 13 to the right is outside it.
  EXPECT_NE(pixel(pm::LatLng{38.55, -97.55}, {13, 0}), 0xF44336u) << "a square of 20";

  // Track-up, heading east: the map turns, the markers do not.
  m.tapNorthUp();
  // A little further east with a track of 90 degrees. Track-up turns the map by minus that, hence
  // the rotation near -90 below.
  fly(38.5, -97.49, 90);
  sendTraffic(kLat, -97.45, "N42TR");
  test::tick(*storage_);
  const auto& cam = m.controller().camera();
  ASSERT_NEAR(cam.rotation, -90, 1);
  ASSERT_EQ(m.overlays().traffic->markers().size(), 1u);
  for (const auto* layer : {m.overlays().traffic.get(), m.overlays().obstacles.get()}) {
    for (const auto& marker : layer->markers()) {
      // Zero xy and yx mean no rotation or shear; a positive xx also rules out a half turn.
      const cairo_matrix_t t = pm::markerMatrix(marker, cam);
      EXPECT_NEAR(t.xy, 0, 1e-9);
      EXPECT_NEAR(t.yx, 0, 1e-9);
      EXPECT_GT(t.xx, 0);
    }
  }
  // A square looks the same after a quarter turn, so these pixels show that it is drawn whole and
  // in place. The matrices above prove that it is upright.
  EXPECT_EQ(pixel(pm::LatLng{38.55, -97.55}, {0, -8}), 0xF44336u);
  EXPECT_EQ(pixel(pm::LatLng{38.55, -97.55}, {8, 8}), 0xF44336u);
}

TEST_F(MapOverlaysScreenTest, IdleTicksBuildNothingAgain) {
  startFeed();
  std::vector<Metar> metars{Metar("KAAA", later(), "METAR KAAA", "VFR", {kLat, kLon})};
  MapScreen& m = open();
  seed(*storage_->metar, &data::WeatherDatabaseHelper::addMetars<Metar>, metars);
  for (const char* name : {"Weather", "TFR", "GeoJSON", "Plate", "Traffic", "Tracks", "Obstacles"}) show(name, 1);
  fly(kLat, kLon, 0);
  sendTraffic(kLat, -97.45, "N42TR");
  const test::ByteVector rain = test::nexradRuns(577 * 450 + 328, {0xFA});
  test::sendDatagram(port_, test::frame(7, test::uplinkPayload(kLat, kLon, {test::informationFrame(0, test::fisbProduct(64, rain))})));
  ASSERT_TRUE(runUntil([&] { return !storage_->nexradCache.getNexrad().empty(); }));
  test::tick(*storage_);
  ASSERT_EQ(m.overlays().traffic->markers().size(), 1u);
  ASSERT_EQ(m.overlays().nexrad->images().size(), 1u);

  // A copy, so the counts stay as they are now while the screen goes on counting.
  const MapScreen::OverlayBuilds before = m.overlayBuilds();
  EXPECT_EQ(before.metar, 1);
  // Five seconds in all, well short of the minute after which traffic disappears and the ten
  // minutes after which radar does, so no layer has a reason to change.
  for (int i = 0; i < 5; ++i) {
    clock_.advanceMs(1000);
    test::tick(*storage_);
  }
  const MapScreen::OverlayBuilds after = m.overlayBuilds();
  EXPECT_EQ(after, before);

  // New data is built again: a METAR download and a new radar picture.
  runTask(storage_->metar->initialize());
  test::sendDatagram(port_, test::frame(7, test::uplinkPayload(kLat, kLon, {test::informationFrame(0, test::fisbProduct(64, rain))})));
  // The same rain is sent again, so its time is the sign that the new picture has arrived: the
  // clock has moved five seconds since the first.
  ASSERT_TRUE(runUntil([&] { return storage_->nexradCache.getNexrad().front().timeMs == clock_.nowMs(); }));
  test::tick(*storage_);
  EXPECT_EQ(m.overlayBuilds().metar, before.metar + 1);
  EXPECT_EQ(m.overlayBuilds().nexrad, before.nexrad + 1);
  // Fresh METAR and radar data must not cause the traffic layer to be built again.
  EXPECT_EQ(m.overlayBuilds().traffic, before.traffic);
}

}  // namespace
}  // namespace brenmoor
