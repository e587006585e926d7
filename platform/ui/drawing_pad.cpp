/*
 * Turns pointer events into strokes on a DrawingState and paints that state over a background
 * colour. A primary press begins a stroke, motion extends it, and the release adds the last point
 * and ends it.
 */
#include "platform/ui/drawing_pad.h"

namespace platform::ui {

namespace {

double _pressure(GdkEvent* event) {
  double p = 0;
  // Devices without a pressure axis, such as a plain mouse, count as half pressure.
  return gdk_event_get_axis(event, GDK_AXIS_PRESSURE, &p) ? p : 0.5;
}

}  // namespace

DrawingPad::DrawingPad(DrawingState& state) : state_(state) {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK | Gdk::TOUCH_MASK);
  set_hexpand(true);
  set_vexpand(true);
  listener_ = state_.changed.addListener([this] { queue_draw(); });
}

void DrawingPad::setBackground(const Rgba& colour) {
  background_ = colour;
  queue_draw();
}

bool DrawingPad::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->set_source_rgba(background_.r, background_.g, background_.b, background_.a);
  cr->paint();
  state_.paint(cr->cobj());
  return true;
}

bool DrawingPad::on_button_press_event(GdkEventButton* event) {
  // GDK reports a double click as an extra event of another type, which must not begin a second
  // stroke.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  state_.beginStroke({event->x, event->y, _pressure(reinterpret_cast<GdkEvent*>(event))});
  // Beginning or extending a stroke doesn't move `changed`, so the redraw is asked for here;
  // ending one does.
  queue_draw();
  return true;
}

bool DrawingPad::on_motion_notify_event(GdkEventMotion* event) {
  if (!state_.strokeInProgress()) return false;
  state_.extendStroke({event->x, event->y, _pressure(reinterpret_cast<GdkEvent*>(event))});
  queue_draw();
  return true;
}

bool DrawingPad::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !state_.strokeInProgress()) return false;
  state_.extendStroke({event->x, event->y, _pressure(reinterpret_cast<GdkEvent*>(event))});
  state_.endStroke();
  return true;
}

}  // namespace platform::ui
