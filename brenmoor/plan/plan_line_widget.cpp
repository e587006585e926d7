/*
 * Lays out five labels and fills them from a leg's calculations: setDestination() gets the texts
 * from PlanFigures and hands them to setFields().
 */
#include "brenmoor/plan/plan_line_widget.h"

#include "brenmoor/plan/plan_figures.h"

namespace brenmoor {

PlanLineWidget::PlanLineWidget(DestinationPtr destination) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_homogeneous(true);
  for (auto& l : labels_) {
    l.set_xalign(0);
    l.get_style_context()->add_class("brenmoor-secondary");
    pack_start(l, true, true);
  }
  setDestination(std::move(destination));
}

void PlanLineWidget::setDestination(DestinationPtr destination) {
  setFields(PlanFigures::fields(destination ? destination->calculations.get() : nullptr));
}

void PlanLineWidget::setFields(const std::array<std::string, 5>& fields) {
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    // Unchanged texts are left alone, so frequent refreshes cause no needless layout work.
    if (labels_[i].get_text() != fields[i]) labels_[i].set_text(fields[i]);
  }
}

}  // namespace brenmoor
