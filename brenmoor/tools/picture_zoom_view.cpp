/*
 * Paints a picture centred and as large as fits, inside the base class's zoom and pan, and reports
 * a press and release close together as a tap.
 */
#include "brenmoor/tools/picture_zoom_view.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

namespace brenmoor {

namespace {
constexpr double kTapSlop = 6;
}

PictureZoomView::PictureZoomView(bool wheelZooms) : platform::ui::ZoomPanView({}, 1, kMaxScale) {
  setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    if (!picture_ || picture_->get_width() <= 0 || picture_->get_height() <= 0) return;
    // The smaller ratio shows the whole picture: 512 by 512 in a view of 256 by 128 gives 0.25, so
    // it is drawn 128 wide with 64 free on each side.
    const double s = std::min(w / picture_->get_width(), h / picture_->get_height());
    cr->translate((w - picture_->get_width() * s) / 2, (h - picture_->get_height() * s) / 2);
    cr->scale(s, s);
    Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
    cr->paint();
  });
  // Without the wheel's events the view's window lets them through to the scrolling grid.
  if (!wheelZooms) set_events(get_events() & ~(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK));
}

// An empty pointer clears the view.
void PictureZoomView::setPicture(Glib::RefPtr<Gdk::Pixbuf> picture) {
  picture_ = std::move(picture);
  resetZoom();
  repaint();
}

// The type test leaves out the extra events GDK sends for double clicks.
bool PictureZoomView::on_button_press_event(GdkEventButton* event) {
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
    pressed_ = true;
    pressX_ = event->x;
    pressY_ = event->y;
  }
  return platform::ui::ZoomPanView::on_button_press_event(event);
}

bool PictureZoomView::on_button_release_event(GdkEventButton* event) {
  const bool handled = platform::ui::ZoomPanView::on_button_release_event(event);
  if (event->button == GDK_BUTTON_PRIMARY && pressed_) {
    pressed_ = false;
    // Moving 3 across and 4 down is a distance of 5, still a tap.
    if (std::hypot(event->x - pressX_, event->y - pressY_) <= kTapSlop) tapped_.emit();
  }
  return handled;
}

}  // namespace brenmoor
