#pragma once
// Waiting on the toolkit's own events instead of on time: the X server's answers (one round trip)
// and the frames of a window's frame clock. For any test with a real window; driving the pointer and
// keyboard is ui_test_support.h.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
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

// Counts the exposures the X server reports while it lives: another program's window moving off or
// closing over this program's windows makes them draw again, which the program did not ask for.
// (Test windows open at the screen's corner, one over the other, without a window manager.)
class ExposureCounter {
 public:
  ExposureCounter() {
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer self) {
          if (event->type == GDK_EXPOSE) ++static_cast<ExposureCounter*>(self)->count_;
          gtk_main_do_event(event);
        },
        this, nullptr);
  }
  // Back to the toolkit's own dispatch, as gtk_init set it.
  ~ExposureCounter() {
    gdk_event_handler_set(+[](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  }
  ExposureCounter(const ExposureCounter&) = delete;
  ExposureCounter& operator=(const ExposureCounter&) = delete;

  int count() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace uitest
