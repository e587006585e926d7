#pragma once
// Driving real widgets under Xvfb: clicks and keys go through the X server (GDK's test events), so
// GTK routes them as it routes a user's; drags are synthesised pointer events fed to GTK's event
// dispatch, capture phase included.

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>

#include "platform/async/testing/run_loop.h"
#include "tests/platform/ui/frame_wait.h"

namespace uitest {

inline void initGtk() {
  static const bool done = [] {
    // GDK's test events are core X events; with the XInput 2 device manager GDK would not read them.
    g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

// Turns the loop until the window is mapped, the server's answers to its mapping and size have come
// back, and it has been laid out and drawn at that size.
inline bool settle(Gtk::Window& window) {
  if (!platform::testing::runUntil([&] { return window.get_mapped() && window.get_window(); })) return false;
  roundTrip();
  return frames(window, 2);
}

inline bool onScreen(Gtk::Widget& widget) {
  return widget.get_mapped() && widget.get_is_drawable() && widget.get_allocated_width() > 0;
}

// Waits until the widget is on screen and has stayed in the same place and size over a few frames,
// so that a click aimed at it does not land where a late layout pass has just moved it from.
inline bool placeSettled(Gtk::Widget& widget, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  struct Place {
    int x = -1, y = -1, w = -1, h = -1;
    bool operator==(const Place&) const = default;
  };
  Place last;
  int same = 0;
  return platform::testing::runUntil(
      [&] {
        if (!onScreen(widget)) return false;
        Place now;
        widget.translate_coordinates(*widget.get_toplevel(), 0, 0, now.x, now.y);
        now.w = widget.get_allocated_width();
        now.h = widget.get_allocated_height();
        same = now == last ? same + 1 : 0;
        last = now;
        if (same >= 3) return true;
        frames(widget, 1, limit);
        return false;
      },
      limit);
}

// Presses and releases the button at (x, y) of the widget.
inline bool clickAt(Gtk::Widget& widget, double x, double y, guint button = GDK_BUTTON_PRIMARY) {
  if (!onScreen(widget)) return false;
  Gtk::Widget* top = widget.get_toplevel();
  int tx = 0, ty = 0;
  if (!widget.translate_coordinates(*top, static_cast<int>(x), static_cast<int>(y), tx, ty)) return false;
  GdkWindow* window = top->get_window()->gobj();
  // The pointer goes there first: a button counts a click only while the pointer is inside it.
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  GdkDevice* pointerDevice = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gdk_device_warp(pointerDevice, gdk_window_get_screen(window), ox + tx, oy + ty);
  // The crossing events of the move have arrived and a frame has run over them, so the widget
  // under the pointer knows it is there.
  roundTrip();
  if (!frames(*top, 1)) return false;
  const bool ok = gdk_test_simulate_button(window, tx, ty, button, GdkModifierType(0), GDK_BUTTON_PRESS) &&
                  gdk_test_simulate_button(window, tx, ty, button, GdkModifierType(0), GDK_BUTTON_RELEASE);
  roundTrip();
  return ok;
}

// Presses and releases the button over the middle of the widget.
inline bool click(Gtk::Widget& widget, guint button = GDK_BUTTON_PRIMARY) {
  return clickAt(widget, widget.get_allocated_width() / 2, widget.get_allocated_height() / 2, button);
}

inline bool key(Gtk::Window& window, guint keyval, GdkModifierType mods = GdkModifierType(0)) {
  GdkWindow* w = window.get_window()->gobj();
  const bool ok = gdk_test_simulate_key(w, -1, -1, keyval, mods, GDK_KEY_PRESS) &&
                  gdk_test_simulate_key(w, -1, -1, keyval, mods, GDK_KEY_RELEASE);
  roundTrip();
  return ok;
}

// One pointer event at (x, y) of the widget's own GDK window, through GTK's dispatch.
inline void pointer(Gtk::Widget& widget, GdkEventType type, double x, double y, guint button = GDK_BUTTON_PRIMARY) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* window = widget.get_window()->gobj();
  GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  if (type == GDK_MOTION_NOTIFY) {
    e->motion.window = GDK_WINDOW(g_object_ref(window));
    e->motion.x = x;
    e->motion.y = y;
    e->motion.state = GDK_BUTTON1_MASK;
    e->motion.time = GDK_CURRENT_TIME;
  } else {
    e->button.window = GDK_WINDOW(g_object_ref(window));
    e->button.x = x;
    e->button.y = y;
    e->button.button = button;
    e->button.time = GDK_CURRENT_TIME;
    if (type == GDK_BUTTON_RELEASE) e->button.state = GDK_BUTTON1_MASK;
  }
  gdk_event_set_device(e, device);
  gdk_event_set_source_device(e, device);
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// A primary-button drag across the widget's own window from (x, y) by (dx, dy) in a few steps.
inline void drag(Gtk::Widget& widget, double x, double y, double dx, double dy, int steps = 8) {
  pointer(widget, GDK_BUTTON_PRESS, x, y);
  for (int i = 1; i <= steps; ++i) pointer(widget, GDK_MOTION_NOTIFY, x + dx * i / steps, y + dy * i / steps);
  pointer(widget, GDK_BUTTON_RELEASE, x + dx, y + dy);
  roundTrip();
}

// One wheel step at (x, y) of the widget's own window, through GTK's dispatch.
inline void wheel(Gtk::Widget& widget, double x, double y, GdkScrollDirection direction) {
  GdkEvent* e = gdk_event_new(GDK_SCROLL);
  e->scroll.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  e->scroll.x = x;
  e->scroll.y = y;
  e->scroll.direction = direction;
  e->scroll.time = GDK_CURRENT_TIME;
  GdkDevice* device = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  gdk_event_set_device(e, device);
  gtk_main_do_event(e);
  gdk_event_free(e);
}

// What the widget draws at its allocated size, through its own draw handler, on a transparent
// ARGB32 surface.
inline Cairo::RefPtr<Cairo::ImageSurface> snapshot(Gtk::Widget& widget) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  return surface;
}

// Tells GTK, as the window manager would, that the window's state is now `state`; the change
// reported is the iconified bit. The X server itself is left as it is.
inline void sendWindowState(Gtk::Window& window, GdkWindowState state) {
  GdkEvent* e = gdk_event_new(GDK_WINDOW_STATE);
  e->window_state.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  e->window_state.new_window_state = state;
  e->window_state.changed_mask = GDK_WINDOW_STATE_ICONIFIED;
  gtk_main_do_event(e);
  gdk_event_free(e);
}

}  // namespace uitest
