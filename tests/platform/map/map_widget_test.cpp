/*
 * Drives a real MapWidget inside a shown GTK window, so it needs a display. Button and scroll
 * events are built by hand and handed straight to the widget, and their effects are checked as
 * soon as the call returns. Painting and the long press depend on the main loop, so those are
 * awaited with runUntil.
 */
#include "platform/map/map_widget.h"

#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <vector>

#include "platform/async/testing/run_loop.h"

using namespace platform::map;
using platform::testing::runFor;
using platform::testing::runUntil;

namespace {

// Counts its paints, so the test knows the window has drawn.
class CountingLayer : public MapLayer {
 public:
  int paints = 0;
  void paint(cairo_t*, const MapCamera&) override { ++paints; }
};

class MapWidgetTest : public ::testing::Test {
 protected:
  // Runs before the first fixture object exists, which matters because the fixture holds a
  // Gtk::Window by value.
  static void SetUpTestSuite() {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
  }

  void SetUp() override {
    // The wheel test counts on the starting zoom of 9.
    options.camera = {{47, 8}, 9, 0, 2, 20};
    widget = std::make_unique<MapWidget>(options);
    counter = std::make_shared<CountingLayer>();
    widget->view().setLayers({counter});
    window.set_default_size(400, 300);
    window.add(*widget);
    window.show_all();
    // Until the loop has run, the widget may have no size or GDK window, and the event helpers
    // need both. A timeout here is fatal, so the test body is skipped.
    ASSERT_TRUE(runUntil([&] { return counter->paints > 0 && widget->controller().hasViewport(); }));
  }

  // Takes the widget out of the window before destroying it, as the window outlives it as a
  // fixture member.
  void TearDown() override {
    window.remove();
    widget.reset();
  }

  void button(GdkEventType type, double x, double y) {
    GdkEvent* e = gdk_event_new(type);
    // gdk_event_free drops a reference on the event's window, so the event must own one of its
    // own.
    e->button.window = GDK_WINDOW(g_object_ref(widget->get_window()->gobj()));
    e->button.x = x;
    e->button.y = y;
    e->button.button = GDK_BUTTON_PRIMARY;
    e->button.time = GDK_CURRENT_TIME;
    // GTK expects input events to carry a device, and a hand-made one has none until it is set.
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(widget->gobj()), e);
    gdk_event_free(e);
  }

  void scroll(GdkScrollDirection dir, double x, double y) {
    GdkEvent* e = gdk_event_new(GDK_SCROLL);
    e->scroll.window = GDK_WINDOW(g_object_ref(widget->get_window()->gobj()));
    e->scroll.x = x;
    e->scroll.y = y;
    e->scroll.direction = dir;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(widget->gobj()), e);
    gdk_event_free(e);
  }

  MapViewOptions options;
  Gtk::Window window;
  // Built in SetUp rather than at construction, since it takes the filled-in options.
  std::unique_ptr<MapWidget> widget;
  std::shared_ptr<CountingLayer> counter;
};

}  // namespace

TEST_F(MapWidgetTest, LaysOutAndPaintsItsLayers) {
  const MapCamera& c = widget->controller().camera();
  EXPECT_EQ(c.width, widget->get_allocated_width());
  EXPECT_EQ(c.height, widget->get_allocated_height());
  // SetUp has already caused paints, so only a rise above this count shows that the move triggered
  // a redraw.
  const int before = counter->paints;
  widget->controller().move({47.1, 8.1}, 10);
  ASSERT_TRUE(runUntil([&] { return counter->paints > before; }));
}

TEST_F(MapWidgetTest, ClickIsATapAtTheGeographicPointAndHoldIsALongPress) {
  std::vector<LatLng> taps, presses, downs;
  MapViewCallbacks cb;
  cb.onTap = [&](LatLng p) { taps.push_back(p); };
  cb.onLongPress = [&](LatLng p) { presses.push_back(p); };
  cb.onPointerDown = [&](LatLng p) { downs.push_back(p); };
  widget->view().setCallbacks(cb);
  // Taken before any input, from the same pixel that is clicked.
  const LatLng expected = widget->controller().camera().screenToLatLng({100, 80});
  button(GDK_BUTTON_PRESS, 100, 80);
  button(GDK_BUTTON_RELEASE, 100, 80);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_NEAR(taps[0].latitude, expected.latitude, 1e-9);
  EXPECT_NEAR(taps[0].longitude, expected.longitude, 1e-9);
  // Held: the widget's timer fires the long press without a release.
  button(GDK_BUTTON_PRESS, 100, 80);
  ASSERT_TRUE(runUntil([&] { return presses.size() == 1; }, std::chrono::seconds(3)));
  button(GDK_BUTTON_RELEASE, 100, 80);
  // Still one tap: the release that ends a hold must not count as another. Both presses reported a
  // pointer down, hence two.
  EXPECT_EQ(taps.size(), 1u);
  EXPECT_EQ(downs.size(), 2u);
}

TEST_F(MapWidgetTest, WheelZoomsAsAUserMove) {
  std::vector<MapEventKind> kinds;
  MapViewCallbacks cb;
  cb.onEvent = [&](const MapEvent& e) { kinds.push_back(e.kind); };
  widget->view().setCallbacks(cb);
  scroll(GDK_SCROLL_UP, 200, 150);
  // One wheel step up adds half a level: 9 becomes 9.5.
  EXPECT_DOUBLE_EQ(widget->controller().camera().zoom, 9.5);
  // Compares the whole list, so a repeated, extra or reordered event fails too.
  EXPECT_EQ(kinds, (std::vector<MapEventKind>{MapEventKind::MoveStart, MapEventKind::Move, MapEventKind::MoveEnd}));
}
