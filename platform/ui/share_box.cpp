/*
 * Lays out visible children in one pass along the box's direction: children without shares get
 * their natural size, the rest is split by shares, and then all are placed end to end. The shares
 * sit in a map keyed by widget address, filled by add() and cleared by on_remove().
 */
#include "platform/ui/share_box.h"

#include <algorithm>
#include <vector>

namespace platform::ui {

ShareBox::ShareBox(Gtk::Orientation orientation) : Gtk::Box(orientation, 0) {}

void ShareBox::add(Gtk::Widget& child, int shares) {
  // A negative number is stored as 0, which means natural size.
  shares_[&child] = std::max(0, shares);
  pack_start(child, shares > 0, true);
}

// A child that was packed without add() is not in the map and counts as 0 shares.
int ShareBox::sharesOf(const Gtk::Widget& child) const {
  auto it = shares_.find(&child);
  return it == shares_.end() ? 0 : it->second;
}

void ShareBox::on_remove(Gtk::Widget* child) {
  // Erased while the pointer is still good, so a later widget at the same address cannot inherit
  // the shares.
  shares_.erase(child);
  Gtk::Box::on_remove(child);
}

void ShareBox::on_size_allocate(Gtk::Allocation& allocation) {
  // The base class handler is not called, so the box has to record its own allocation.
  set_allocation(allocation);
  const bool vertical = get_orientation() == Gtk::ORIENTATION_VERTICAL;
  const int total = vertical ? allocation.get_height() : allocation.get_width();
  const int across = vertical ? allocation.get_width() : allocation.get_height();

  std::vector<Gtk::Widget*> shown;
  for (Gtk::Widget* child : get_children()) {
    // Hidden children take no room, and their shares go to the others.
    if (child->get_visible()) shown.push_back(child);
  }
  // The natural sizes first, then the shares of what is left (never less than a child's minimum).
  std::vector<int> sizes(shown.size(), 0);
  int fixed = 0;
  int shares = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int s = sharesOf(*shown[i]);
    if (s > 0) {
      shares += s;
      continue;
    }
    int minimum = 0, natural = 0;
    if (vertical) {
      // The size across is already settled, so the length is asked for that width; a wrapping
      // label then reports its true height.
      shown[i]->get_preferred_height_for_width(across, minimum, natural);
    } else {
      shown[i]->get_preferred_width_for_height(across, minimum, natural);
    }
    sizes[i] = natural;
    fixed += natural;
  }
  // No room is left, rather than a negative amount, when the natural sizes alone overfill the box.
  const int room = std::max(0, total - fixed);
  int given = 0;
  int shareSeen = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const int s = sharesOf(*shown[i]);
    if (s <= 0) continue;
    shareSeen += s;
    // Rounded on the running sum, so the pieces add up to the room exactly.
    const int upTo = shares > 0 ? room * shareSeen / shares : 0;
    int minimum = 0, natural = 0;
    if (vertical) {
      shown[i]->get_preferred_height_for_width(across, minimum, natural);
    } else {
      shown[i]->get_preferred_width_for_height(across, minimum, natural);
    }
    // Three children of 1 share in a room of 100 reach 33, 66 and 100, so they get 33, 33 and 34.
    sizes[i] = std::max(upTo - given, minimum);
    given = upTo;
  }
  int at = vertical ? allocation.get_y() : allocation.get_x();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    Gtk::Allocation a;
    if (vertical) {
      a = Gtk::Allocation(allocation.get_x(), at, across, sizes[i]);
    } else {
      a = Gtk::Allocation(at, allocation.get_y(), sizes[i], across);
    }
    shown[i]->size_allocate(a);
    at += sizes[i];
  }
}

}  // namespace platform::ui
