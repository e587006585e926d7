#pragma once
// The five figures of the leg that ends at a destination, in five equal columns. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <array>
#include <string>

#include "brenmoor/destination/destination.h"

namespace brenmoor {

class PlanLineWidget : public Gtk::Box {
 public:
  explicit PlanLineWidget(DestinationPtr destination = nullptr);

  // Shows the figures of the destination's leg (the placeholders without one).
  void setDestination(DestinationPtr destination);
  // Shows the figures of a record (the placeholders for none); the totals line uses it too.
  void setFields(const std::array<std::string, 5>& fields);
  std::string text(int column) const { return labels_[static_cast<std::size_t>(column)].get_text(); }

 private:
  std::array<Gtk::Label, 5> labels_;
};

}  // namespace brenmoor
