/*
 * Lays a strip across the top of a Gtk::Overlay and an inset below it at the left. After attach(),
 * the overlay asks place() for each child's rectangle, which follows from the overlay's current
 * size; setPfdOpacity() switches the inset on and off.
 */
#include "brenmoor/instruments/map_instruments_widget.h"

#include <cmath>

#include "brenmoor/core/constants.h"

namespace brenmoor {

MapInstruments::MapInstruments(Storage& storage) : inset_(storage), strip_(storage) {
  // Keeps a show_all() on a parent from revealing the inset, which starts hidden.
  inset_.set_no_show_all(true);
  inset_.set_visible(false);
}

void MapInstruments::attach(Gtk::Overlay& overlay) {
  overlay_ = &overlay;
  overlay.add_overlay(inset_);
  // Pointer events over the inset go on to what lies beneath it.
  overlay.set_overlay_pass_through(inset_, true);
  overlay.add_overlay(strip_);
  overlay.signal_get_child_position().connect(sigc::mem_fun(*this, &MapInstruments::place), /*after=*/false);
}

void MapInstruments::setPfdOpacity(double opacity) {
  inset_.setActive(opacity > 0);
  if (opacity > 0 && inset_.get_opacity() != opacity) inset_.set_opacity(opacity);
}

Gdk::Rectangle MapInstruments::stripPlace(double width, double height) {
  const double s = Constants::screenHeightForInstruments(WindowMetrics{width, height, 0});
  return Gdk::Rectangle(0, 0, static_cast<int>(width), static_cast<int>(s));
}

Gdk::Rectangle MapInstruments::insetPlace(double width, double height) {
  const WindowMetrics window{width, height, 0};
  const double top = Constants::screenHeightForInstruments(window);
  // In a landscape window of 1200 by 900 the inset is 540 high and 0.7 * 540 = 378 wide; in
  // portrait, 600 by 900 gives 300 and 210.
  const double h = Constants::isPortrait(window) ? height / 3 : height * 3 / 5;
  return Gdk::Rectangle(0, static_cast<int>(top), static_cast<int>(std::lround(h * 0.7)),
                        static_cast<int>(std::lround(h)));
}

bool MapInstruments::place(Gtk::Widget* child, Gdk::Rectangle& allocation) {
  // False leaves any other child to the overlay's own placing.
  if (!overlay_ || (child != &strip_ && child != &inset_)) return false;
  const double w = overlay_->get_allocated_width(), h = overlay_->get_allocated_height();
  if (child == &strip_) {
    allocation = stripPlace(w, h);
  } else {
    allocation = insetPlace(w, h);
    inset_.setInsetSize(allocation.get_height(), allocation.get_width());
  }
  // Never smaller than what the widget needs, which GTK would refuse.
  int minimum = 0, natural = 0;
  // The height is asked for the width already raised to its minimum, since it may depend on it.
  child->get_preferred_width(minimum, natural);
  allocation.set_width(std::max(allocation.get_width(), minimum));
  child->get_preferred_height_for_width(allocation.get_width(), minimum, natural);
  allocation.set_height(std::max(allocation.get_height(), minimum));
  return true;
}

}  // namespace brenmoor
