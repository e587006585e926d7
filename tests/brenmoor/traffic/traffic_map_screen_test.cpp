// Traffic end to end under Xvfb: GDL 90 own-ship and traffic reports sent as datagrams to
// 127.0.0.1 reach the shared state, the target is drawn on the MAP tab's traffic layer, and its
// spoken alert plays through the host's audio plug-in into a fake, clocked audio sink.

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/traffic/alert_audio.h"
#include "brenmoor/traffic/traffic_alerts.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/core/location_support.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/receive/datagram_support.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"
#include "tests/plugins/fake_audio_view.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::map;
using platform::testing::runTask;
using platform::testing::runUntil;

// The plug-in's audio, keeping the clips that played to their end.
class HeardAudio final : public ClipAudio {
 public:
  explicit HeardAudio(std::shared_ptr<ClipAudio> inner) : inner_(std::move(inner)) {}
  platform::Task<std::vector<std::string>> load(std::vector<std::string> names) override {
    return inner_->load(std::move(names));
  }
  platform::Task<void> play(std::string player, std::string asset) override {
    auto playing = inner_->play(player, asset);
    // A clip is filed when its playback ends, so heard is in order of finishing, not of request.
    // The callback holds its own copy of the task to ask whether it failed, but keeps this as a
    // bare pointer, so the object must outlive clips still playing.
    playing.onDone([this, playing, asset] { (playing.failed() ? failed : heard).push_back(asset); });
    return playing;
  }
  // Entries are the asset keys as given to play(), folder prefix included.
  std::vector<std::string> heard, failed;

 private:
  std::shared_ptr<ClipAudio> inner_;
};

class TrafficOnTheMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }

  void SetUp() override {
    // The process id keeps parallel runs apart. Tests within one process share the path, so
    // leftovers are cleared first.
    root_ = fs::temp_directory_path() / ("traffic-map-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs");

    // The host's audio plug-in in a view of the stand-in app, sounding into a fake sink.
    view_ = test::makeFakeAudioView(assets());
    // A failure here ends SetUp and skips the test body, but TearDown still runs, which is why it
    // checks window_ and storage_ for null.
    ASSERT_NE(view_, nullptr);
    audio_ = std::make_shared<HeardAudio>(std::make_shared<ChannelClipAudio>(test_app_api(), assets()));
    TrafficAlerts::setAudio(audio_);

    test::keepServicesOffline(root_ / "docs" / Storage::kDataFolderName);
    Storage::Config c;
    c.documentsDir = (root_ / "docs").string();
    c.supportDir = (root_ / "support").string();
    c.assetsDir = assets();
    c.clock = &clock_;
    // Port 0 lets the system pick a free one; the test reads the real number from boundPorts()
    // once startIO() has run.
    c.ports = {0};
    c.location = std::make_shared<test::QuietLocation>();
    // With no timer, the shared state advances only when the test calls tick(), so the map can be
    // painted before and after a known step.
    c.startTimer = false;
    storage_ = std::make_unique<Storage>(std::move(c));
    runTask(storage_->init());
    for (Service svc : {Service::StreetTiles, Service::TopoTiles, Service::OverlayTiles, Service::RadarTiles}) {
      runTask(storage_->settings.setServiceHost(svc, server_.baseUrl()));
    }
    // The map is centred on the own ship's position. On 256-pixel tiles at zoom 10, the target's
    // 0.085° of longitude is about 62 pixels, well inside the 600-pixel window.
    runTask(storage_->settings.setCenterLatitude(38.5));
    runTask(storage_->settings.setCenterLongitude(-97.5));
    runTask(storage_->settings.setZoom(10));
  }

  void TearDown() override {
    // The window holds the screen without owning it, so the two are parted before either is
    // destroyed. The screen in turn refers to *storage_ and has to go before it.
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
    if (storage_) storage_->stopIO();
    storage_.reset();
    // The alerts keep the audio in static state, so they are stopped and let go of it before the
    // view behind the plug-in is destroyed.
    TrafficAlerts::stopAudibleTrafficAlerts();
    TrafficAlerts::setAudio(nullptr);
    test::destroyFakeAudioView(view_);
    // Pending database work finishes before the path changes and the folder is deleted.
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  static std::string assets() { return std::string(BRENMOOR_SOURCE_DIR) + "/assets"; }

  void open() {
    MapScreen::Hooks hooks;
    hooks.push = [](const std::string&, const std::any&) {};
    screen_ = std::make_unique<MapScreen>(*storage_, hooks);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(600, 400);
    window_->add(*screen_);
    window_->show_all();
    // The camera gets its size from layout on the main loop, and paintedAt() sizes its surface
    // from it.
    ASSERT_TRUE(runUntil([&] { return screen_->controller().hasViewport(); }));
  }

  void tick() {
    auto t = storage_->tick();
    ASSERT_TRUE(runUntil([&] { return t.done(); }));
  }

  // The map as it paints now: 0xRRGGBB at a screen point.
  std::uint32_t paintedAt(pm::LatLng where, pm::Point offset) {
    const auto& cam = screen_->controller().camera();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(cam.width),
                                                    static_cast<int>(cam.height));
    cairo_t* cr = cairo_create(s);
    screen_->mapWidget().view().paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const pm::Point p = cam.latLngToScreen(where) + offset;
    // The stride counts bytes, so the row is found before the cast to 32-bit pixels. The point
    // must lie inside the surface, as nothing checks it.
    const auto* row = cairo_image_surface_get_data(s) + static_cast<int>(p.y) * cairo_image_surface_get_stride(s);
    const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(p.x)] & 0xFFFFFF;
    // DUMP_MAP names a PNG file that each call overwrites, leaving the last painting.
    if (getenv("DUMP_MAP")) cairo_surface_write_to_png(s, getenv("DUMP_MAP"));
    cairo_surface_destroy(s);
    return px;
  }

  fs::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  BrenmoorView* view_ = nullptr;
  std::shared_ptr<HeardAudio> audio_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MapScreen> screen_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(TrafficOnTheMapTest, DatagramsGiveAMarkerOnTheMapAndASpokenAlert) {
  storage_->startIO();
  open();
  const int port = storage_->udpReceiver.boundPorts().at(0);

  // The own ship at 5,000 ft heading north at 100 kt, published by a tick.
  test::ReportFieldsSpec ownShip;
  ownShip.address = 0xABCDEF;
  ownShip.latitude = 38.5;
  ownShip.longitude = -97.5;
  const auto before = storage_->lastExternalMs;
  // The wait below looks for a changed time stamp, and this clock moves only by hand.
  clock_.advanceMs(1000);
  test::sendDatagram(port, test::frame(10, test::reportPayload(ownShip)));
  ASSERT_TRUE(runUntil([&] { return storage_->lastExternalMs != before; }));
  tick();
  ASSERT_TRUE(storage_->ownshipAirborne);

  // A target 4 nautical miles east, 500 ft above, flying alongside.
  test::ReportFieldsSpec traffic;
  traffic.address = 0xA12345;
  traffic.latitude = 38.5;
  // 0.085° × 60 × cos 38.5° is about 4 nautical miles.
  traffic.longitude = -97.415;
  traffic.altitudeFeet = 5500;
  traffic.callSign = "N42TR";
  test::sendDatagram(port, test::frame(20, test::reportPayload(traffic)));
  ASSERT_TRUE(runUntil([&] { return !storage_->trafficCache.getTraffic().empty(); }));
  const auto target = storage_->trafficCache.getTraffic().front();
  EXPECT_EQ(target->alertLevel, TrafficAlertLevel::advisory);
  // The difference is own ship minus target, 5000 - 5500, so a higher target gives a negative
  // number.
  EXPECT_NEAR(*target->altitudeDifference, -500, 1);

  // The next tick puts it on the map: the orange alert circle round the symbol.
  const pm::LatLng at{traffic.latitude, traffic.longitude};
  // The report is already cached but not yet drawn, so this is the bare map at the same pixel.
  const std::uint32_t empty = paintedAt(at, {0, -20});
  tick();
  const std::uint32_t ring = paintedAt(at, {0, -20});
  EXPECT_NE(ring, empty);
  // The bounds surround the advisory orange, FF9800, with room for blending.
  EXPECT_GT((ring >> 16) & 0xFF, 0xE0u) << std::hex << ring;
  EXPECT_NEAR(static_cast<int>((ring >> 8) & 0xFF), 0x98, 0x20) << std::hex << ring;
  EXPECT_LT(ring & 0xFF, 0x40u) << std::hex << ring;
  EXPECT_NE(paintedAt(at, {0, -40}), ring) << "and no further than the circle";

  // Spoken: traffic, at three o'clock, high.
  const std::vector<std::string> expected = {"tr_traffic.mp3", "tr_at.mp3", "tr_03.mp3", "tr_oclock.mp3",
                                             "tr_high.mp3"};
  // A failed clip ends the wait at once instead of using up the 30 seconds.
  ASSERT_TRUE(runUntil([&] { return audio_->heard.size() >= expected.size() || !audio_->failed.empty(); },
                       std::chrono::seconds(30)));
  // The message is evaluated only when the check fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(audio_->failed.empty()) << audio_->failed.front();
  std::vector<std::string> heard;
  for (const auto& key : audio_->heard) heard.push_back(key.substr(std::string(ClipAudio::kClipFolder).size()));
  // Due east of a northbound ship is 90°, or three o'clock at 30° an hour. Equality also rejects
  // extra or reordered clips.
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace brenmoor
