// The moving map under Xvfb drawing the active route after it was built from a line of text and
// copied in: the passed, current and following legs and the path from the aircraft, probed by pixel
// in the painted map.

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/plan/plan_route.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "platform/map/tile_layer.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
namespace pm = platform::map;
using platform::testing::runTask;
using platform::testing::runUntil;

// Paints a real MapScreen into an image and compares single pixels with the line colours. SetUp
// prepares the database and the shared Storage, open() shows the screen and waits for its size,
// paint() renders until no tile is pending, and halfway() picks the pixel between two places. The
// test paints once without a route, then fills the active route, ticks and paints again, so that a
// match in the second image is down to the route.
constexpr std::uint32_t kPassed = 0x18FFFF;   // cyan
constexpr std::uint32_t kCurrent = 0xE040FB;  // purple
constexpr std::uint32_t kNext = 0x9E9E9E;     // grey
constexpr std::uint32_t kFromAircraft = 0x795548;  // brown

class RouteLinesScreenTest : public ::testing::Test {
 protected:
  // GTK is initialised once for the suite. Since gtk_init is called directly and not through a
  // Gtk::Main object, the gtkmm wrappers need their own call before a C++ widget is made.
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }

  void SetUp() override {
    root_ = fs::temp_directory_path() / ("route-lines-" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart, but ids are reused, so a folder left by an earlier
    // run is cleared first.
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs" / "tarlow");
    // The navigation database has to be in place before the storage is initialised on this folder.
    testing::buildNavDb(root_ / "docs" / "tarlow" / "main.db");
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, clock_));
    runTask(storage_->init());
    auto& s = storage_->settings;
    // Online layers ask the loopback server, which has no tiles.
    for (Service svc : {Service::StreetTiles, Service::TopoTiles, Service::OverlayTiles, Service::RadarTiles}) {
      runTask(s.setServiceHost(svc, server_.baseUrl()));
    }
    // Centre and zoom must keep each probed midpoint inside the image, because halfway() reads the
    // pixel without a bounds check.
    runTask(s.setCenterLatitude(42.24));
    runTask(s.setCenterLongitude(-71.24));
    runTask(s.setZoom(10));
  }

  // The order matters: the screen leaves its window before either is destroyed, and it goes before
  // the Storage it was built on. Database work has to finish before the folder is deleted, and the
  // process-wide helper must not keep a path into it.
  void TearDown() override {
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  void open() {
    screen_ = std::make_unique<MapScreen>(*storage_);
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1000, 700);
    window_->add(*screen_);
    window_->show_all();
    // paint() sizes its image from the camera, so the window must have been laid out first.
    ASSERT_TRUE(runUntil([&] { return screen_->controller().hasViewport(); }));
  }

  void tickAt(double lat, double lon) { test::tickAt(*storage_, clock_, lat, lon); }

  // The map painted once every tile layer has had its answers.
  Cairo::RefPtr<Cairo::ImageSurface> paint() {
    const auto& cam = screen_->controller().camera();
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, static_cast<int>(cam.width),
                                             static_cast<int>(cam.height));
    auto once = [&] {
      cairo_t* cr = cairo_create(image->cobj());
      screen_->mapWidget().view().paint(cr);
      cairo_destroy(cr);
    };
    once();
    // Each round paints before it counts, so tiles requested by that paint are counted before the
    // wait can end.
    runUntil([&] {
      once();
      for (const auto& l : screen_->stackedLayers()) {
        if (auto t = std::dynamic_pointer_cast<pm::TileLayer>(l); t && t->pendingCount() > 0) return false;
      }
      return true;
    });
    once();
    // Cairo requires a flush before the pixels are read directly from memory.
    image->flush();
    return image;
  }

  // The colour halfway between two places, on the straight screen line the map draws between them.
  std::uint32_t halfway(const Cairo::RefPtr<Cairo::ImageSurface>& image, Coordinate a, Coordinate b) const {
    const auto& cam = screen_->controller().camera();
    const pm::Point pa = cam.latLngToScreen({a.latitude, a.longitude});
    const pm::Point pb = cam.latLngToScreen({b.latitude, b.longitude});
    const int x = static_cast<int>((pa.x + pb.x) / 2), y = static_cast<int>((pa.y + pb.y) / 2);
    // The stride is in bytes, so the row is found on the byte pointer, and only then is it read as
    // 32-bit pixels. The mask drops the alpha byte and leaves a value comparable with the
    // constants.
    const auto* row = image->get_data() + y * image->get_stride();
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }

  fs::path root_;
  platform::FakeClock clock_;
  platform::http::testing::TestServer server_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MapScreen> screen_;
  std::unique_ptr<Gtk::Window> window_;
};

TEST_F(RouteLinesScreenTest, ARouteTypedAsTextIsDrawnPassedCurrentAheadAndFromTheAircraft) {
  // The typed point is written 0420000N,0713000W in the line below: 42 degrees 00 minutes 00
  // seconds north and 71 degrees 30 minutes west, hence 42.0, -71.5.
  const Coordinate bedford{42.4699528, -71.2890306}, boston{42.3574, -70.9896}, norwood{42.1905372, -71.1729408},
      typed{42.0, -71.5}, aircraft{42.35, -71.6};
  tickAt(aircraft.latitude, aircraft.longitude);
  open();
  const auto before = paint();
  for (auto [a, b] : {std::pair{bedford, boston}, {boston, norwood}, {norwood, typed}, {aircraft, norwood}}) {
    const auto colour = halfway(before, a, b);
    EXPECT_TRUE(colour != kPassed && colour != kCurrent && colour != kNext && colour != kFromAircraft) << colour;
  }

  auto built = runTask(PlanRoute::fromLine("KBED BOS KOWD 0420000N,0713000W", storage_->route.sources()));
  storage_->route.copyFrom(*built);
  // Index 2 is KOWD, so the leg from 0 to 1 is passed, 1 to 2 is current and 2 to 3 lies ahead.
  storage_->route.setCurrentWaypoint(2);
  // The position is unchanged, but the tick makes the route recompute with its new waypoints.
  tickAt(aircraft.latitude, aircraft.longitude);
  // Words that are not found are left out of a route, which would shift index 2 to another place,
  // so this is settled before any pixel is judged.
  ASSERT_EQ(storage_->route.toString(), "KBED BOS KOWD 0420000N,0713000W");

  const auto image = paint();
  EXPECT_EQ(halfway(image, bedford, boston), kPassed) << "the leg flown before";
  EXPECT_EQ(halfway(image, boston, norwood), kCurrent) << "the leg being flown";
  EXPECT_EQ(halfway(image, norwood, typed), kNext) << "the leg ahead, to the typed coordinate";
  EXPECT_EQ(halfway(image, aircraft, norwood), kFromAircraft) << "the aircraft's own way to the destination";
}

}  // namespace
}  // namespace brenmoor
