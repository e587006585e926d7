#pragma once
// Waiting on the toolkit's own events instead of on time: the X server's answers (one round trip)
// and the frames of a window's frame clock. For any test with a real window; driving the pointer and
// keyboard is ui_test_support.h.

#include <gdk/gdk.h>
#include <gtkmm/widget.h>

#include <chrono>

#include "platform/async/testing/run_loop.h"

namespace uitest {

// One round trip to the X server, so that it has handled every request made so far and the events
// it sent back are queued here; then dispatches what is due, so those events reach their widgets.
inline void roundTrip() {
  gdk_display_sync(gdk_display_get_default());
  platform::testing::runPending();
}

// Turns the loop until the frame clock of the widget's window has finished `count` more frames
// (layout and paint included); a frame is asked for each time, so an idle window runs one too.
inline bool frames(Gtk::Widget& widget, int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget.gobj());
  if (!clock) return false;
  int painted = 0;
  const gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* n) { ++*n; }), &painted);
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const int before = painted;
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
    ok = platform::testing::runUntil([&] { return painted > before; }, limit);
  }
  g_signal_handler_disconnect(clock, handler);
  return ok;
}

}  // namespace uitest
