/*
 * Paints the flight display into a clipped inset. Nothing is drawn until setInsetSize() has made a
 * painter; while the inset is active, each storage tick asks for a repaint, and the paint callback
 * reads the record then.
 */
#include "brenmoor/instruments/pfd_widget.h"

#include <algorithm>
#include <numbers>

#include "brenmoor/core/storage.h"

namespace brenmoor {

PfdWidget::PfdWidget(Storage& storage) : storage_(storage) {
  set_name("flight-display");
  setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
    if (!painter_) return;
    cr->save();
    insetPath(cr, width, height);
    cr->clip();
    painter_->paint(cr->cobj());
    cr->restore();
    ++paints_;
  });
}

PfdWidget::~PfdWidget() = default;

void PfdWidget::insetPath(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  // Held to half the shorter side so that the corner fits a small inset: 60 high gives at most 30.
  const double r = std::min({kCornerRadius, width / 2, height / 2});
  cr->begin_new_path();
  cr->move_to(0, 0);
  cr->line_to(width, 0);
  cr->line_to(width, height - r);
  cr->arc(width - r, height - r, r, 0, std::numbers::pi / 2);
  cr->line_to(0, height);
  cr->close_path();
}

void PfdWidget::setInsetSize(double height, double width) {
  if (painter_ && painter_->height() == height && painter_->width() == width) return;
  painter_ = std::make_unique<PfdPainter>(storage_.pfdData, height, width);
  repaint();
}

void PfdWidget::setActive(bool active) {
  if (active == this->active()) return;
  if (active) {
    tickListener_ = storage_.tickNotifier.addListener([this] { repaint(); });
  } else {
    tickListener_.reset();
    // With the painter gone, the next activation needs setInsetSize() again, even for the same
    // size.
    painter_.reset();
  }
  set_visible(active);
}

}  // namespace brenmoor
