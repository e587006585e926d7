/*
 * Feeds GTK input into the view's gesture machine and redraws when the view asks. Mouse and touch
 * handlers translate events into pointer ids, points and monotonic milliseconds, then call
 * armTimer(), because input may change the machine's next deadline. Losing the grab or being
 * unmapped drops the pressed state, the touch ids, the running gesture and the timer together.
 */
#include "platform/map/map_widget.h"

#include <glibmm/main.h>

#include <algorithm>

#include "platform/ui/wheel_steps.h"

namespace platform::map {

MapWidget::MapWidget(const MapViewOptions& options) : view_(options) {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK);
  set_can_focus(false);
  view_.setRepaintHandler([this] { queue_draw(); });
  // Passing false runs the handler ahead of the widget's default one, so returning true ends the
  // handling there.
  signal_touch_event().connect(sigc::mem_fun(*this, &MapWidget::onTouch), false);
  signal_grab_broken_event().connect(sigc::mem_fun(*this, &MapWidget::onGrabBroken), false);
}

MapWidget::~MapWidget() {
  // The timer and the repaint handler both capture this; view_ is destroyed only after this body,
  // so its handler is cleared first.
  timer_.disconnect();
  view_.setRepaintHandler(nullptr);
}

// Monotonic time is unaffected by clock changes; microseconds become milliseconds, 1500000 giving
// 1500.
std::int64_t MapWidget::nowMs() { return g_get_monotonic_time() / 1000; }

bool MapWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  view_.paint(cr->cobj());
  return true;
}

void MapWidget::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  view_.resize(allocation.get_width(), allocation.get_height());
}

void MapWidget::armTimer() {
  // At most one timer is pending: the old one goes even when no deadline follows.
  timer_.disconnect();
  const auto deadline = view_.gestures().nextDeadline();
  if (!deadline) return;
  // Clamped before the cast, since a negative wait would wrap to a huge unsigned one. A deadline
  // of 1500 waits 300 at 1200 and 0 at 1600.
  const auto wait = unsigned(std::max<std::int64_t>(0, *deadline - nowMs()));
  timer_ = Glib::signal_timeout().connect(
      [this] {
        view_.gestures().timeReached(nowMs());
        armTimer();
        // One shot: armTimer() has already set up the next wait, if any.
        return false;
      },
      wait);
}

bool MapWidget::on_button_press_event(GdkEventButton* event) {
  // GDK sends double-click events on top of the ordinary presses; the type test keeps one
  // pointerDown for each press.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(event))) return true;
  mouseDown_ = true;
  view_.gestures().pointerDown(kMouseId, {event->x, event->y}, nowMs());
  armTimer();
  return true;
}

bool MapWidget::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !mouseDown_) return false;
  mouseDown_ = false;
  view_.gestures().pointerUp(kMouseId, {event->x, event->y}, nowMs());
  armTimer();
  return true;
}

bool MapWidget::on_motion_notify_event(GdkEventMotion* event) {
  if (!mouseDown_ || gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(event))) return false;
  view_.gestures().pointerMove(kMouseId, {event->x, event->y}, nowMs());
  armTimer();
  return true;
}

// Ids count up from 1, which leaves 0 free to mean an unknown sequence and keeps them apart from
// the mouse's -1.
int MapWidget::touchId(GdkEventSequence* sequence, bool create) {
  auto it = touches_.find(sequence);
  if (it != touches_.end()) return it->second;
  if (!create) return 0;
  const int id = nextTouchId_++;
  touches_.emplace(sequence, id);
  return id;
}

bool MapWidget::onTouch(GdkEventTouch* event) {
  const Point p{event->x, event->y};
  switch (event->type) {
    case GDK_TOUCH_BEGIN:
      view_.gestures().pointerDown(touchId(event->sequence, true), p, nowMs());
      break;
    case GDK_TOUCH_UPDATE:
      if (int id = touchId(event->sequence, false)) view_.gestures().pointerMove(id, p, nowMs());
      break;
    case GDK_TOUCH_END:
      if (int id = touchId(event->sequence, false)) view_.gestures().pointerUp(id, p, nowMs());
      touches_.erase(event->sequence);
      break;
    case GDK_TOUCH_CANCEL:
      // Cancelling one sequence ends the whole gesture, so the ids of the other fingers go too;
      // their later updates find 0 and are ignored.
      touches_.clear();
      view_.gestures().cancel();
      break;
    default:
      return false;
  }
  armTimer();
  return true;
}

bool MapWidget::on_scroll_event(GdkEventScroll* event) {
  const auto steps = platform::ui::wheelSteps(*event);
  if (!steps) return false;
  view_.gestures().scroll({event->x, event->y}, *steps);
  return true;
}

// The release may never arrive once the grab is lost, so the press is ended here.
bool MapWidget::onGrabBroken(GdkEventGrabBroken*) {
  mouseDown_ = false;
  touches_.clear();
  view_.gestures().cancel();
  timer_.disconnect();
  return false;
}

void MapWidget::on_unmap() {
  mouseDown_ = false;
  touches_.clear();
  view_.gestures().cancel();
  timer_.disconnect();
  Gtk::DrawingArea::on_unmap();
}

}  // namespace platform::map
