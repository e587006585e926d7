#pragma once
// ShareBox: a box that lays its children out in a row or column, giving children without shares
// their natural size and dividing the rest between the others by their shares (a child of 10 shares
// gets ten times the room of one of 1). Main thread only.

#include <gtkmm/box.h>

#include <map>

namespace platform::ui {

class ShareBox : public Gtk::Box {
 public:
  explicit ShareBox(Gtk::Orientation orientation);

  // Adds the child at the end; `shares` 0: its natural size.
  void add(Gtk::Widget& child, int shares);
  int sharesOf(const Gtk::Widget& child) const;

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  void on_remove(Gtk::Widget* child) override;

 private:
  std::map<const Gtk::Widget*, int> shares_;
};

}  // namespace platform::ui
