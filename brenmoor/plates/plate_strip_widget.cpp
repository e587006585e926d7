#include "brenmoor/plates/plate_strip_widget.h"

#include <gtkmm/box.h>

namespace brenmoor {

std::unique_ptr<Gtk::Widget> makeInstrumentStrip(Storage& /*storage*/) {
  auto slot = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  slot->set_name("instrument-strip");
  return slot;
}

}  // namespace brenmoor
