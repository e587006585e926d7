#include "platform/ui/zoom_view.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {
constexpr double kTapSlop = 6;
}

ZoomView::ZoomView() {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK | Gdk::SCROLL_MASK |
             Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_begin().connect([this](double, double) {
    dragStartX_ = panX_;
    dragStartY_ = panY_;
    moved_ = false;
  });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    if (std::hypot(dx, dy) > kTapSlop) moved_ = true;
    if (scale_ <= kMinScale) return;
    panX_ = dragStartX_ + dx;
    panY_ = dragStartY_ + dy;
    clampPan();
    queue_draw();
  });
  drag_->signal_drag_end().connect([this](double dx, double dy) {
    if (!moved_ && std::hypot(dx, dy) <= kTapSlop) tapped_.emit();
  });
  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->signal_begin().connect([this](GdkEventSequence*) { pinchStart_ = scale_; });
  pinch_->signal_scale_changed().connect([this](double factor) {
    double x = get_allocated_width() / 2.0, y = get_allocated_height() / 2.0;
    pinch_->get_bounding_box_center(x, y);
    zoomTo(pinchStart_ * factor, x, y);
  });
}

ZoomView::~ZoomView() {
  drag_.reset();
  pinch_.reset();
}

void ZoomView::setPicture(Glib::RefPtr<Gdk::Pixbuf> picture) {
  picture_ = std::move(picture);
  scale_ = 1;
  panX_ = panY_ = 0;
  queue_draw();
}

double ZoomView::fitScale() const {
  if (!picture_ || picture_->get_width() <= 0 || picture_->get_height() <= 0) return 1;
  return std::min(get_allocated_width() / static_cast<double>(picture_->get_width()),
                  get_allocated_height() / static_cast<double>(picture_->get_height()));
}

void ZoomView::clampPan() {
  // The zoomed picture may move until its edge reaches the edge of its fitted place.
  const double w = get_allocated_width(), h = get_allocated_height();
  const double maxX = w * (scale_ - 1) / 2, maxY = h * (scale_ - 1) / 2;
  panX_ = std::clamp(panX_, -maxX, maxX);
  panY_ = std::clamp(panY_, -maxY, maxY);
}

void ZoomView::zoomTo(double scale, double x, double y) {
  const double next = std::clamp(scale, kMinScale, kMaxScale);
  const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  // The point under (x, y) stays there.
  panX_ = (x - cx) - (x - cx - panX_) * next / scale_;
  panY_ = (y - cy) - (y - cy - panY_) * next / scale_;
  scale_ = next;
  clampPan();
  queue_draw();
}

bool ZoomView::on_scroll_event(GdkEventScroll* event) {
  double factor = 1;
  if (event->direction == GDK_SCROLL_UP)
    factor = 1.25;
  else if (event->direction == GDK_SCROLL_DOWN)
    factor = 0.8;
  else if (event->direction == GDK_SCROLL_SMOOTH)
    factor = std::pow(1.25, -event->delta_y);
  if (factor == 1 || !picture_) return false;
  // Zooming is the wheel's work only with Ctrl held or once zoomed: a plain turn scrolls the page.
  if (scale_ <= kMinScale && factor > 1 && !(event->state & GDK_CONTROL_MASK)) return false;
  if (scale_ <= kMinScale && factor < 1) return false;
  zoomTo(scale_ * factor, event->x, event->y);
  return true;
}

bool ZoomView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!picture_) return true;
  const double w = get_allocated_width(), h = get_allocated_height();
  const double s = fitScale() * scale_;
  const double pw = picture_->get_width() * s, ph = picture_->get_height() * s;
  cr->rectangle(0, 0, w, h);
  cr->clip();
  cr->translate((w - pw) / 2 + panX_, (h - ph) / 2 + panY_);
  cr->scale(s, s);
  Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
  cr->paint();
  return true;
}

}  // namespace platform::ui
