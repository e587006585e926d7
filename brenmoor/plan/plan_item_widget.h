#pragma once
// One entry of the route in the plan tab. A plain entry is a row with its type's icon, its
// identifier (a "GPS" point's name) and the figures of the leg that ends there; tapping it runs
// onTap. An airway or procedure entry opens and closes the list of its points; tapping a point flies
// the entry to that point and runs onTap. The current entry's title is in the purple of the current
// leg on the map; an airway or procedure without points has a red icon.
//
// update() shows the entry afresh (the figures change every second) and keeps the list of points
// open or closed as it was. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "brenmoor/plan/waypoint.h"

namespace brenmoor {

class PlanItemWidget : public Gtk::Box {
 public:
  static constexpr std::uint32_t kCurrentColour = 0xFFE040FB;
  static constexpr std::uint32_t kNoPointsColour = 0xFFF44336;

  PlanItemWidget(WaypointPtr waypoint, bool current, std::function<void()> onTap, std::uint32_t primaryArgb);

  void update(WaypointPtr waypoint, bool current);

  // What the tests drive and read.
  const WaypointPtr& waypoint() const { return waypoint_; }
  bool current() const { return current_; }
  std::string title() const { return title_.get_text(); }
  std::uint32_t titleColour() const { return titleColour_; }
  std::uint32_t iconColour() const { return iconColour_; }
  // The row of a plain entry; null for an airway or procedure.
  Gtk::Button* row() { return expander_ ? nullptr : &row_; }
  // The list of points of an airway or procedure; null for a plain entry.
  Gtk::Expander* expander() { return expander_.get(); }
  // The point rows, in expansion order.
  std::vector<Gtk::Button*> pointRows();
  std::vector<std::uint32_t> pointTitleColours() const { return pointColours_; }

 private:
  void build();
  void buildPlain();
  void buildExpandable();
  void _buildExpandableContent();
  Gtk::Image* icon(const std::string& type, std::uint32_t argb);

  WaypointPtr waypoint_;
  bool current_ = false;
  std::function<void()> onTap_;
  std::uint32_t primary_;

  Gtk::Button row_;
  Gtk::Label title_;
  std::unique_ptr<Gtk::Expander> expander_;
  std::vector<std::unique_ptr<Gtk::Widget>> owned_;
  std::vector<Gtk::Button*> points_;
  std::vector<std::uint32_t> pointColours_;
  std::uint32_t titleColour_ = 0;
  std::uint32_t iconColour_ = 0;
};

}  // namespace brenmoor
