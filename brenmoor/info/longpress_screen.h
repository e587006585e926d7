#pragma once
// The point information screen opened by a long press on the map, as far as it goes for now: the
// points found near the pressed place, nearest kinds first and the pressed point itself last, and a
// way back. The full screen (frequencies, diagram, weather, actions) replaces this one.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>

#include <any>

#include "brenmoor/destination/destination.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class LongpressScreen : public platform::ui::Screen {
 public:
  // `args` holds a DestinationList; anything else shows an empty list.
  explicit LongpressScreen(const std::any& args);
  Gtk::Widget& widget() override { return root_; }
  const DestinationList& destinations() const { return destinations_; }

 private:
  DestinationList destinations_;
  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Button back_{"Back"};
  Gtk::Label title_;
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox list_;
};

}  // namespace brenmoor
