// The zoom-pan view: its transform on its own, and the widget in a real window driven by wheel and
// drag events through GTK's own dispatch.

#include "platform/ui/zoom_pan_view.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <cmath>
#include <limits>

#include "platform/async/testing/run_loop.h"
#include "platform/ui/paint_area.h"
#include "tests/platform/ui/ui_test_support.h"

using namespace platform::ui;
using platform::testing::runUntil;

namespace {

ZoomPan viewport(double w, double h) {
  ZoomPan z;
  z.resize(w, h);
  return z;
}

// Content of four quadrants: red, green / blue, white.
void quadrants(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
  const double colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    cr->set_source_rgb(colours[i][0], colours[i][1], colours[i][2]);
    cr->rectangle((i % 2) * w / 2, (i / 2) * h / 2, w / 2, h / 2);
    cr->fill();
  }
}

}  // namespace

TEST(ZoomPan, ZoomKeepsThePointUnderTheFocusWithinOneAndEight) {
  ZoomPan z = viewport(400, 200);
  z.zoomAbout(100, 50, 2);
  EXPECT_EQ(z.scale, 2);
  EXPECT_DOUBLE_EQ(z.contentX(100), 100);
  EXPECT_DOUBLE_EQ(z.contentY(50), 50);
  z.zoomAbout(100, 50, 100);
  EXPECT_EQ(z.scale, 8) << "no further than eight";
  EXPECT_DOUBLE_EQ(z.contentX(100), 100);
  z.zoomAbout(100, 50, 0.001);
  EXPECT_EQ(z.scale, 1) << "no smaller than one";
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  for (double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    z.zoomAbout(100, 50, bad);
    EXPECT_EQ(z.scale, 1);
  }
}

TEST(ZoomPan, TheContentAlwaysCoversTheViewport) {
  ZoomPan z = viewport(400, 200);
  z.panBy(50, 50);
  EXPECT_EQ(z.x, 0) << "at scale 1 nothing moves";
  EXPECT_EQ(z.y, 0);
  z.zoomAbout(0, 0, 4);
  z.panBy(-10000, -10000);
  EXPECT_EQ(z.x, 400 - 1600);
  EXPECT_EQ(z.y, 200 - 800);
  EXPECT_DOUBLE_EQ(z.contentX(400), 400) << "the right edge of the content at the right edge";
  z.panBy(10000, 0);
  EXPECT_EQ(z.x, 0);
  // Zooming out at a corner brings the content back to the edges.
  z.panBy(-600, -300);
  z.zoomAbout(400, 200, 0.25);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  // A smaller viewport keeps the scale and pulls the offset in.
  z.zoomAbout(400, 200, 2);
  z.panBy(-10000, -10000);
  z.resize(300, 100);
  EXPECT_EQ(z.scale, 2);
  EXPECT_EQ(z.x, -300);
  EXPECT_EQ(z.y, -100);
}

class ZoomPanViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::initGtk(); }
  void TearDown() override { window.remove(); }

  std::uint32_t shown(ZoomPanView& view, int x, int y) { return pixelAt(uitest::snapshot(view), x, y) & 0xFFFFFF; }

  Gtk::Window window;
};

TEST_F(ZoomPanViewTest, TheWheelZoomsAboutThePointerAndADragMovesTheContent) {
  ZoomPanView view(quadrants);
  int draws = 0;
  view.signal_draw().connect([&](const Cairo::RefPtr<Cairo::Context>&) { return ++draws, false; }, false);
  window.set_default_size(400, 200);
  window.add(view);
  window.show_all();
  ASSERT_TRUE(uitest::settle(window));
  ASSERT_EQ(view.get_allocated_width(), 400);
  ASSERT_EQ(view.get_allocated_height(), 200);
  EXPECT_EQ(shown(view, 10, 10), 0xFF0000u);
  EXPECT_EQ(shown(view, 390, 190), 0xFFFFFFu);

  // Zooming in over the white quadrant fills the view with it, up to eight times.
  for (int i = 0; i < 20; ++i) {
    const int before = draws;
    uitest::wheel(view, 300, 150, GDK_SCROLL_UP);
    if (view.transform().scale < 8) {
      ASSERT_TRUE(runUntil([&] { return draws > before; })) << "each step is drawn";
    }
  }
  EXPECT_EQ(view.transform().scale, 8);
  EXPECT_DOUBLE_EQ(view.transform().contentX(300), 300);
  EXPECT_EQ(shown(view, 10, 10), 0xFFFFFFu);

  // Dragging to the right brings the blue quadrant below it in from the left.
  uitest::drag(view, 5, 100, 390, 0);
  uitest::drag(view, 5, 100, 390, 0);
  EXPECT_EQ(shown(view, 10, 100), 0x0000FFu);
  EXPECT_EQ(shown(view, 390, 100), 0xFFFFFFu);

  // Zooming out to the end shows the whole content again, fitted.
  for (int i = 0; i < 20; ++i) uitest::wheel(view, 50, 50, GDK_SCROLL_DOWN);
  EXPECT_EQ(view.transform().scale, 1);
  EXPECT_EQ(shown(view, 10, 10), 0xFF0000u);
  EXPECT_EQ(shown(view, 390, 10), 0x00FF00u);
}
