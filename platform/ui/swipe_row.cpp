#include "platform/ui/swipe_row.h"

#include <pangomm/layout.h>

#include "platform/ui/palette.h"

namespace platform::ui {

SwipeToDeleteRow::SwipeToDeleteRow() {
  set_visible_window(true);
  get_style_context()->add_class("brenmoor-swipe-row");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  // Capture phase: a swipe that starts on a button of the row still slides the row; the press is
  // claimed only once the drag is known to be sideways, so plain clicks reach the content.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double, double) { tracker_.begin(); });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    const auto before = tracker_.axis();
    tracker_.update(dx, dy);
    if (tracker_.axis() == SwipeTracker::Axis::Horizontal) {
      if (before != SwipeTracker::Axis::Horizontal) drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      queue_resize();
    }
    // A vertical drag is never claimed, so it reaches the scrolled list around the row.
  });
  drag_->signal_drag_end().connect([this](double, double) {
    const bool dismissed = tracker_.end(get_allocated_width());
    queue_resize();
    if (dismissed) deleted_.emit();
  });
  drag_->signal_cancel().connect([this](GdkEventSequence*) {
    tracker_.cancel();
    queue_resize();
  });
}

SwipeToDeleteRow::~SwipeToDeleteRow() { drag_.reset(); }

void SwipeToDeleteRow::reset() {
  tracker_.cancel();
  queue_resize();
}

void SwipeToDeleteRow::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  Gtk::Widget* child = get_child();
  if (child == nullptr || !child->get_visible()) return;
  Gtk::Allocation shifted = child->get_allocation();
  shifted.set_x(shifted.get_x() + static_cast<int>(tracker_.offset()));
  child->size_allocate(shifted);
}

bool SwipeToDeleteRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (tracker_.offset() != 0) {
    // The delete colour comes from the style (palette), the word on the side the row uncovers.
    const int w = get_allocated_width();
    const int h = get_allocated_height();
    get_style_context()->render_background(cr, 0, 0, w, h);
    auto layout = create_pango_layout("Delete");
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    const double x = tracker_.offset() > 0 ? 16 : w - tw - 16;
    const Gdk::RGBA colour = get_style_context()->get_color(get_state_flags());
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(), colour.get_alpha());
    cr->move_to(x, (h - th) / 2.0);
    layout->show_in_cairo_context(cr);
  }
  if (Gtk::Widget* child = get_child()) propagate_draw(*child, cr);
  return true;
}

}  // namespace platform::ui
