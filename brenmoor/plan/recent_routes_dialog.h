#pragma once
// The recent ATC routes between two airports, over the whole page: one row per route in the order
// received, its text selectable (to copy into the Route field) and its last departure in local
// time, with a close button at the top right corner. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/plan/plan_lmfs.h"

namespace brenmoor {

class RecentRoutesDialog : public Gtk::EventBox {
 public:
  RecentRoutesDialog(const std::vector<LmfsRoute>& routes, std::function<void()> onClose);

  // "Last Departure at YYYY-MM-DD HH:MM", local time.
  static std::string departureText(const LmfsRoute& route);

  int rowCount() const { return static_cast<int>(titles_.size()); }
  Gtk::Label& title(int index) { return *titles_.at(index); }
  Gtk::Label& subtitle(int index) { return *subtitles_.at(index); }
  Gtk::Button& closeButton() { return close_; }

 private:
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button close_;
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox list_;
  std::vector<Gtk::Label*> titles_;
  std::vector<Gtk::Label*> subtitles_;
};

}  // namespace brenmoor
