#pragma once
// The instrument strip as the plates screen places it: the one place where the plates screen makes
// its strip (named "instrument-strip"); the plates screen sizes and shows or hides what this
// returns. While it exists the strip also works out the flight display's course values.

#include <gtkmm/widget.h>

#include <memory>

namespace brenmoor {

class Storage;

std::unique_ptr<Gtk::Widget> makeInstrumentStrip(Storage& storage);

}  // namespace brenmoor
