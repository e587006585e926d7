/*
 * Turns mouse, wheel and touch input into changes of one scale and offset, then paints the content
 * through them. The view's handlers all end in zoomAbout() or panBy() of the transform, which
 * finish with clamp(), so the limits hold after every change. The viewport size comes from the
 * size allocation, and nothing is painted until it is positive. Mouse and touch positions are kept
 * between events because movement is applied as the difference from the last one.
 */
#include "platform/ui/zoom_pan_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/ui/wheel_steps.h"

namespace platform::ui {

void ZoomPan::resize(double w, double h) {
  width = std::max(0.0, w);
  height = std::max(0.0, h);
  clamp();
}

void ZoomPan::zoomAbout(double fx, double fy, double factor) {
  // Written as a negation so that NaN is turned away too.
  if (!(factor > 0) || !std::isfinite(factor)) return;
  // The limit is applied before the offset is worked out, so a zoom at the largest scale does not
  // shift the content.
  const double next = std::clamp(scale * factor, minScale, maxScale);
  // The content point under (fx, fy) stays there.
  const double cx = contentX(fx);
  const double cy = contentY(fy);
  // The content point has to be read with the old scale and offset, before this line. From scale 1
  // and x 0, doubling about fx 100 gives cx 100 and x = 100 - 200 = -100.
  scale = next;
  x = fx - cx * scale;
  y = fy - cy * scale;
  clamp();
}

void ZoomPan::panBy(double dx, double dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  x += dx;
  y += dy;
  clamp();
}

void ZoomPan::reset() {
  scale = std::clamp(1.0, minScale, maxScale);
  x = 0;
  y = 0;
  clamp();
}

void ZoomPan::clamp() {
  scale = std::clamp(scale, minScale, maxScale);
  // The scaled content reaches every edge: its left edge never right of the viewport's, its right
  // edge never left of it. Content smaller than the viewport (a scale below 1) stays at the origin.
  const double spareX = width - width * scale;
  // For a width of 400 at scale 2 the spare is -400, so x may run from -400 to 0.
  const double spareY = height - height * scale;
  x = spareX < 0 ? std::clamp(x, spareX, 0.0) : 0;
  y = spareY < 0 ? std::clamp(y, spareY, 0.0) : 0;
}

ZoomPanView::ZoomPanView(PaintFn content, double minScale, double maxScale) : content_(std::move(content)) {
  zoomPan_.minScale = minScale;
  // std::clamp needs its lower limit not to exceed the upper one; a smaller maximum is raised to
  // the minimum.
  zoomPan_.maxScale = std::max(minScale, maxScale);
  // Brings the starting scale within the new limits: with a minimum of 2 the view starts at 2, not
  // 1.
  zoomPan_.reset();
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK);
  set_can_focus(false);
  signal_touch_event().connect(sigc::mem_fun(*this, &ZoomPanView::onTouch), false);
  signal_grab_broken_event().connect(sigc::mem_fun(*this, &ZoomPanView::onGrabBroken), false);
}

ZoomPanView::~ZoomPanView() = default;

void ZoomPanView::setPainter(PaintFn content) {
  content_ = std::move(content);
  queue_draw();
}

void ZoomPanView::zoomAbout(double fx, double fy, double factor) {
  zoomPan_.zoomAbout(fx, fy, factor);
  queue_draw();
}

void ZoomPanView::panBy(double dx, double dy) {
  zoomPan_.panBy(dx, dy);
  queue_draw();
}

void ZoomPanView::resetZoom() {
  zoomPan_.reset();
  queue_draw();
}

bool ZoomPanView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!content_ || zoomPan_.width <= 0 || zoomPan_.height <= 0) return true;
  cr->save();
  // Clipped before the transform is set, so the rectangle is in view pixels and the enlarged
  // content cannot spill over the view's edge.
  cr->rectangle(0, 0, zoomPan_.width, zoomPan_.height);
  cr->clip();
  cr->translate(zoomPan_.x, zoomPan_.y);
  cr->scale(zoomPan_.scale, zoomPan_.scale);
  content_(cr, zoomPan_.width, zoomPan_.height);
  cr->restore();
  return true;
}

void ZoomPanView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  zoomPan_.resize(allocation.get_width(), allocation.get_height());
}

bool ZoomPanView::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  // Taken without setting mouseDown_, so the touch that caused it does not pan a second time as a
  // mouse drag.
  if (gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(event))) return true;
  mouseDown_ = true;
  mouse_ = {event->x, event->y};
  return true;
}

bool ZoomPanView::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !mouseDown_) return false;
  mouseDown_ = false;
  return true;
}

bool ZoomPanView::on_motion_notify_event(GdkEventMotion* event) {
  if (!mouseDown_ || gdk_event_get_pointer_emulated(reinterpret_cast<GdkEvent*>(event))) return false;
  // Steps run from the last event, not from the press. After a drag has pushed against an edge,
  // turning back moves the content at once.
  panBy(event->x - mouse_.x, event->y - mouse_.y);
  mouse_ = {event->x, event->y};
  return true;
}

bool ZoomPanView::on_scroll_event(GdkEventScroll* event) {
  const auto steps = wheelSteps(*event);
  if (!steps) return false;
  // The wheel turned towards the user (positive steps) zooms out.
  zoomAbout(event->x, event->y, std::pow(kWheelFactor, -*steps));
  return true;
}

bool ZoomPanView::onTouch(GdkEventTouch* event) {
  switch (event->type) {
    case GDK_TOUCH_BEGIN:
      touches_[event->sequence] = {event->x, event->y};
      return true;
    case GDK_TOUCH_UPDATE: {
      auto it = touches_.find(event->sequence);
      // A finger whose start is not on record, for instance after endInput(), has no earlier
      // position to measure from.
      if (it == touches_.end()) return false;
      // Copied before the new position is written, so both maps hold the same keys and before.at()
      // in followTouches() finds each one.
      const auto before = touches_;
      it->second = {event->x, event->y};
      followTouches(before);
      return true;
    }
    case GDK_TOUCH_END:
      touches_.erase(event->sequence);
      return true;
    case GDK_TOUCH_CANCEL:
      touches_.clear();
      return true;
    default:
      return false;
  }
}

void ZoomPanView::followTouches(const std::map<GdkEventSequence*, Point>& before) {
  if (touches_.empty()) return;
  if (touches_.size() == 1) {
    const auto& [sequence, now] = *touches_.begin();
    const Point then = before.at(sequence);
    panBy(now.x - then.x, now.y - then.y);
    return;
  }
  // The first two fingers: zoom by how far apart they went, about where their midpoint was, then
  // move with the midpoint.
  const auto first = touches_.begin();
  // The map is ordered by sequence pointer, so with three fingers down the pair is the two lowest
  // keys, whichever landed first. A move of the third finger changes neither, giving factor 1 and
  // no pan.
  const auto second = std::next(first);
  const Point a0 = before.at(first->first), b0 = before.at(second->first);
  const Point a1 = first->second, b1 = second->second;
  const double d0 = std::hypot(b0.x - a0.x, b0.y - a0.y);
  const double d1 = std::hypot(b1.x - a1.x, b1.y - a1.y);
  const Point m0{(a0.x + b0.x) / 2, (a0.y + b0.y) / 2};
  const Point m1{(a1.x + b1.x) / 2, (a1.y + b1.y) / 2};
  // Fingers going from 100 to 150 pixels apart zoom by 1.5. A zero distance is left out, as it
  // gives no usable ratio; the midpoint still moves the content.
  if (d0 > 0 && d1 > 0) zoomPan_.zoomAbout(m0.x, m0.y, d1 / d0);
  panBy(m1.x - m0.x, m1.y - m0.y);
}

bool ZoomPanView::onGrabBroken(GdkEventGrabBroken*) {
  endInput();
  return false;
}

void ZoomPanView::on_unmap() {
  // The release may not arrive once the view is hidden; a press left on record would let a later
  // plain motion drag the content.
  endInput();
  Gtk::DrawingArea::on_unmap();
}

void ZoomPanView::endInput() {
  mouseDown_ = false;
  touches_.clear();
}

}  // namespace platform::ui
