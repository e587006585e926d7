// The sounding view in an offscreen window over a loopback chart service: the chart picture on white,
// fitted and centred, and the error text when the service has no picture.

#include "brenmoor/weather/sounding_view.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "brenmoor/core/file_cache_manager.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::http::testing::TestServer;

// 2024-01-25 14:10 UTC: the 12 UTC chart of that day.
constexpr const char* kOunChart = "/exper/soundings/24012512_OBS/OUN.gif";

// A red picture of 40 × 30 as PNG bytes.
std::string redPng() {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 40, 30);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgb(1, 0, 0);
  cr->paint();
  std::string bytes;
  // Cairo may hand over the PNG in several pieces, so each one is appended; the success status
  // tells it to carry on.
  surface->write_to_png_stream([&](const unsigned char* data, unsigned int length) {
    bytes.append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  });
  return bytes;
}

// Each test sets the server's reply first and then calls show(), which builds the view over the
// shared cache, clock and server and waits for it to settle.
class SoundingViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK and the gtkmm wrappers must both be initialised before the first widget, here the
    // offscreen window, is made.
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    window_ = std::make_unique<Gtk::OffscreenWindow>();
    GeoCalculations::instance().setUnits(std::make_shared<const UnitConversion>("Maritime"));
    // The process id and the test name keep tests that run side by side out of each other's
    // directory; remove_all clears what an earlier run may have left under the same name.
    dir_ = fs::temp_directory_path() / ("sounding-view-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    cache_ = std::make_unique<FileCacheManager>(dir_.string(), clock_);
  }
  void TearDown() override {
    // The view was given a plain pointer to the cache, so it is destroyed before the cache, and
    // the directory goes last.
    window_.reset();
    view_.reset();
    cache_.reset();
    GeoCalculations::instance().setUnitsSource({});
    fs::remove_all(dir_);
  }

  // The view for a point near Norman, shown at 200 × 200 once it has settled; its window's picture.
  Glib::RefPtr<Gdk::Pixbuf> show() {
    view_ = SoundingView::getSoundingImage({35.2, -97.4}, cache_.get(), server_.baseUrl(), clock_);
    EXPECT_TRUE(view_);
    if (!view_) return {};
    EXPECT_EQ(view_->station(), "OUN");
    view_->set_size_request(200, 200);
    window_->add(*view_);
    window_->show_all();
    EXPECT_TRUE(platform::testing::runUntil([&] { return view_->state() != SoundingView::State::loading; }));
    int draws = 0;
    view_->chart().signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return ++draws, false; }, false);
    // The draw is requested after loading has ended, so the window's picture shows the settled
    // view and not the loading one.
    view_->chart().queue_draw();
    EXPECT_TRUE(platform::testing::runUntil([&] { return draws > 0 && window_->get_pixbuf(); }));
    return window_->get_pixbuf();
  }

  // Gives a pixel as 0xRRGGBB. Rows may be padded, hence the row stride; a fourth, alpha byte is
  // stepped over by the channel count and left out of the result.
  static std::uint32_t pixel(const Glib::RefPtr<Gdk::Pixbuf>& p, int x, int y) {
    const guint8* px = p->get_pixels() + y * p->get_rowstride() + x * p->get_n_channels();
    return (std::uint32_t(px[0]) << 16) | (std::uint32_t(px[1]) << 8) | px[2];
  }

  fs::path dir_;
  platform::FakeClock clock_{platform::DateTime::fromUtcFields(2024, 1, 25, 14, 10)->ms()};
  TestServer server_;
  std::unique_ptr<FileCacheManager> cache_;
  std::unique_ptr<Gtk::OffscreenWindow> window_;
  std::unique_ptr<SoundingView> view_;
};

TEST_F(SoundingViewTest, ShowsTheChartOfTheNearestStationOnWhite) {
  // The header says GIF while the bytes are PNG; the picture is expected to load all the same.
  server_.reply(kOunChart, 200, redPng(), {{"Content-Type", "image/gif"}});
  const auto shot = show();
  ASSERT_TRUE(shot);
  EXPECT_EQ(view_->state(), SoundingView::State::shown);
  ASSERT_TRUE(view_->hasPicture());
  EXPECT_EQ(view_->picture()->get_width(), 40);
  EXPECT_FALSE(view_->message().get_visible());
  EXPECT_EQ(server_.requestsTo(kOunChart).size(), 1u);
  // Fitted to 200 × 150 and centred: white bands above and below.
  EXPECT_EQ(pixel(shot, 100, 100), 0xFF0000u);
  // The scale is the smaller of 200/40 and 200/30, which is 5, so the picture covers 150 rows and
  // leaves (200 - 150) / 2 = 25 above and below. Row 30 is therefore red, rows 10 and 190 white.
  EXPECT_EQ(pixel(shot, 5, 30), 0xFF0000u);
  EXPECT_EQ(pixel(shot, 100, 10), 0xFFFFFFu);
  EXPECT_EQ(pixel(shot, 100, 190), 0xFFFFFFu);
}

TEST_F(SoundingViewTest, SaysSoWhenTheChartCannotBeHad) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"not found", 404, "<html>Not Found</html>"},
      {"an answer that is no picture", 200, "<html>Try again later</html>"},
  };
  for (const auto& c : cases) {
    server_.reply(kOunChart, c.status, c.body);
    // Goes past the cache's stale period, so that an answer kept from the case before is out of
    // date when show() asks again.
    clock_.advanceMs(FileCacheManager::kStalePeriodMs + 1000);
    // The window holds one child, and show() adds a new view, so the old one is taken out first.
    // On the first pass there is none yet.
    if (view_) window_->remove();
    const auto shot = show();
    ASSERT_TRUE(shot) << c.name;
    EXPECT_EQ(view_->state(), SoundingView::State::failed) << c.name;
    EXPECT_FALSE(view_->hasPicture()) << c.name;
    EXPECT_TRUE(view_->message().get_visible()) << c.name;
    EXPECT_EQ(view_->message().get_text(), SoundingView::kErrorText) << c.name;
    // The white ground is expected behind the error text too, not just behind a picture.
    EXPECT_EQ(pixel(shot, 5, 5), 0xFFFFFFu) << c.name;
  }
}

}  // namespace
}  // namespace brenmoor
