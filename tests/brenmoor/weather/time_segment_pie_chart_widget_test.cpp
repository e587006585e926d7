// The TAF icon in an offscreen window: the pie of the forecast's segments at 32 × 32, the hand at the
// clock's UTC hour.

#include "brenmoor/weather/time_segment_pie_chart_widget.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/offscreenwindow.h>

#include "platform/async/testing/run_loop.h"
#include "platform/time/clock.h"

namespace brenmoor {
namespace {

TEST(TimeSegmentPieChartWidgetTest, TheTafIconShowsItsSegments) {
  // No Gtk::Main object is made here, so GTK itself and then gtkmm's wrapper types are set up by
  // hand before the first widget exists.
  gtk_init(nullptr, nullptr);
  Gtk::Main::init_gtkmm_internals();
  // 2024-03-12 12:00 UTC: the hand points up.
  platform::FakeClock clock(1710244800000);
  // Valid from the 12th at 12:00 to the 13th at 12:00, with one change at midnight. The starts of
  // the two segments and the closing time make the three entries of segmentStarts.
  Taf taf("KXYZ", clock.nowMs(), "TAF KXYZ 121130Z 1212/1312 27010KT P6SM SKC\nFM130000 27010KT 2SM BR OVC008", {});

  Gtk::OffscreenWindow window;
  Gtk::Widget* icon = getTafIcon(taf, clock);
  EXPECT_TRUE(taf.parsed);
  EXPECT_EQ(taf.segmentStarts.size(), 3u);
  int width = 0, height = 0;
  icon->get_size_request(width, height);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 32);
  int draws = 0;
  // Connected ahead of the icon's own handler; returning false lets the emission go on, so the
  // icon still draws itself.
  icon->signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return ++draws, false; }, false);
  window.add(*icon);
  window.show_all();
  ASSERT_TRUE(platform::testing::runUntil([&] { return draws > 0 && window.get_pixbuf(); }));

  const auto pixbuf = window.get_pixbuf();
  ASSERT_GE(pixbuf->get_width(), 32);
  // Rows may be padded and a pixel may take three or four bytes, so the offset uses the rowstride
  // and the channel count. Alpha is left out, hence the six-digit colours below.
  const auto pixel = [&](int x, int y) {
    const guint8* p = pixbuf->get_pixels() + y * pixbuf->get_rowstride() + x * pixbuf->get_n_channels();
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  };
  EXPECT_EQ(pixel(29, 16), 0x00FF00u) << "outer ring at 15:00, the header's VFR";
  EXPECT_EQ(pixel(25, 16), 0xFF0000u) << "middle ring at 03:00 the next day, IFR";
  EXPECT_EQ(pixel(18, 17), 0xFFFFFFu) << "the disc";
  EXPECT_LT(pixel(16, 10) & 0xFF, 0xA0u) << "the hand above the centre at noon";
}

}  // namespace
}  // namespace brenmoor
