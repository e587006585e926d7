/*
 * Shows a picture by keeping a zoom factor and the picture point that lies at the view's centre.
 * Wheel and pinch go through zoomAt() and drags through panBy(); both convert view pixels to
 * picture pixels with pixelScale(), clamp the centre and ask for a repaint. Painting builds its
 * transform from the same two values, so no offset in view pixels is stored.
 */
#include "platform/ui/zoom_view.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace platform::ui {

ZoomView::ZoomView() {
  setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) { paint(cr, w, h); });
  add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
             Gdk::POINTER_MOTION_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->signal_drag_begin().connect([this](double, double) { dragX_ = dragY_ = 0; });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    // The gesture reports the whole travel since the drag began, while panBy() takes a step:
    // reports of 10 and then 25 pan by 10 and 15.
    panBy(dx - dragX_, dy - dragY_);
    dragX_ = dx;
    dragY_ = dy;
  });
  pinch_ = Gtk::GestureZoom::create(*this);
  pinch_->signal_begin().connect([this](GdkEventSequence*) { pinchStart_ = zoom_; });
  pinch_->signal_scale_changed().connect([this](double scale) {
    double x = get_allocated_width() / 2.0, y = get_allocated_height() / 2.0;
    pinch_->get_bounding_box_center(x, y);
    // The gesture's scale is relative to the pinch's start, so it is turned into a factor on the
    // present zoom. Started at 2, now at 2.5 and with scale 1.5, the factor is 1.2 and the zoom
    // becomes 3.
    zoomAt(pinchStart_ * scale / zoom_, x, y);
  });
}

void ZoomView::setPicture(Glib::RefPtr<Gdk::Pixbuf> picture) {
  picture_ = std::move(picture);
  reset();
}

void ZoomView::reset() {
  zoom_ = 1;
  centreX_ = picture_ ? picture_->get_width() / 2.0 : 0;
  centreY_ = picture_ ? picture_->get_height() / 2.0 : 0;
  repaint();
}

double ZoomView::pixelScale() const {
  if (!picture_) return 1;
  // At least one pixel, so the scale is never zero where zoomAt() and panBy() divide by it.
  const double w = std::max(1, get_allocated_width());
  const double h = std::max(1, get_allocated_height());
  // The smaller ratio fits the whole picture: 1600 by 900 in a view of 800 by 600 gives 0.5 at
  // zoom 1.
  return std::min(w / picture_->get_width(), h / picture_->get_height()) * zoom_;
}

void ZoomView::clampCentre() {
  if (!picture_) return;
  centreX_ = std::clamp(centreX_, 0.0, static_cast<double>(picture_->get_width()));
  centreY_ = std::clamp(centreY_, 0.0, static_cast<double>(picture_->get_height()));
}

void ZoomView::zoomAt(double factor, double x, double y) {
  if (!picture_ || !(factor > 0)) return;
  const double vx = x - get_allocated_width() / 2.0;
  const double vy = y - get_allocated_height() / 2.0;
  // The picture point under (x, y) stays under it.
  const double before = pixelScale();
  // Must use the scale from before zoom_ changes. With centre 800, vx 100 and a scale going from
  // 0.5 to 1, px is 1000 and the new centre is 900.
  const double px = centreX_ + vx / before;
  const double py = centreY_ + vy / before;
  zoom_ = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
  const double after = pixelScale();
  centreX_ = px - vx / after;
  centreY_ = py - vy / after;
  clampCentre();
  repaint();
}

void ZoomView::panBy(double dx, double dy) {
  if (!picture_) return;
  const double s = pixelScale();
  // Moving the picture right brings a point further left to the view's centre, hence the minus.
  centreX_ -= dx / s;
  centreY_ -= dy / s;
  clampCentre();
  repaint();
}

void ZoomView::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const {
  if (!picture_) return;
  // Worked out from the size passed in, not from pixelScale(), which uses the widget's own
  // allocation.
  const double s = std::min(width / picture_->get_width(), height / picture_->get_height()) * zoom_;
  cr->translate(width / 2, height / 2);
  cr->scale(s, s);
  // Cairo applies the last transform first: the centre point goes to the origin, is scaled there,
  // then moves to the middle of the view.
  cr->translate(-centreX_, -centreY_);
  Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
  cr->paint();
}

bool ZoomView::on_scroll_event(GdkEventScroll* event) {
  double factor = 1;
  if (event->direction == GDK_SCROLL_UP) factor = kWheelStep;
  if (event->direction == GDK_SCROLL_DOWN) factor = 1 / kWheelStep;
  if (event->direction == GDK_SCROLL_SMOOTH) factor = std::pow(kWheelStep, -event->delta_y);
  // Sideways scrolling leaves the factor at 1, so it changes nothing, though the event is still
  // consumed.
  if (factor != 1) zoomAt(factor, event->x, event->y);
  return true;
}

}  // namespace platform::ui
