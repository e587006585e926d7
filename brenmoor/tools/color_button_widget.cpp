/*
 * Draws a round colour button on a paint area inside a GTK button, with an optional icon laid over
 * it. The setters change the stored colours or flags and ask for a repaint; paint then derives the
 * whole picture from those fields.
 */
#include "brenmoor/tools/color_button_widget.h"

#include <numbers>

namespace brenmoor {

namespace {

// The colour is packed as 0xAARRGGBB and Cairo wants fractions: 0x80FF0000 gives red 1.0 and alpha
// 128/255, about 0.5.
void _source(const Cairo::RefPtr<Cairo::Context>& cr, std::uint32_t argb) {
  cr->set_source_rgba(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                      ((argb >> 24) & 0xFF) / 255.0);
}

}  // namespace

ColorButton::ColorButton(std::uint32_t fill, std::optional<std::uint32_t> outline, std::function<void()> action,
                         const std::string& icon)
    : fill_(fill), outline_(outline) {
  set_relief(Gtk::RELIEF_NONE);
  face_.set_size_request(kSize, kSize);
  face_.setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) { paint(cr, w, h); });
  overlay_.add(face_);
  if (!icon.empty()) {
    icon_.set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    overlay_.add_overlay(icon_);
    // The icon takes no input of its own: the press reaches the button.
    overlay_.set_overlay_pass_through(icon_, true);
  }
  add(overlay_);
  signal_clicked().connect(std::move(action));
  overlay_.show_all();
}

void ColorButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  face_.repaint();
}

void ColorButton::setLight(bool light) {
  light_ = light;
  face_.repaint();
}

void ColorButton::setColours(std::uint32_t fill, std::optional<std::uint32_t> outline) {
  fill_ = fill;
  outline_ = outline;
  face_.repaint();
}

void ColorButton::paint(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) const {
  const double cx = w / 2, cy = h / 2;
  const double outer = std::min(w, h) / 2;
  constexpr double ring = 2;
  // The fill, inside the ring and the inner border.
  _source(cr, fill_);
  // On a 40 by 40 area outer is 20, so the disc has radius 17, or 16 while active to make room for
  // the border.
  cr->arc(cx, cy, outer - ring - (active_ ? 2 : 1), 0, 2 * std::numbers::pi);
  cr->fill();
  if (!active_) return;
  _source(cr, outline_.value_or(fill_));
  cr->set_line_width(ring);
  // A stroke lies half on each side of its path: at radius 19 and width 2 it covers 18 to 20.
  cr->arc(cx, cy, outer - ring / 2, 0, 2 * std::numbers::pi);
  cr->stroke();
  _source(cr, light_ ? 0xFFFFFFFF : 0xFF000000);
  // At radius 17 the border covers 16 to 18, filling the gap between disc and ring.
  cr->arc(cx, cy, outer - ring - 1, 0, 2 * std::numbers::pi);
  cr->stroke();
}

}  // namespace brenmoor
