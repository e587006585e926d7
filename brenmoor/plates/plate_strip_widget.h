#pragma once
// The instrument strip as the plates screen places it: the one place where the plates screen makes
// its strip. Until the strip itself exists this is an empty slot of the strip's place, named
// "instrument-strip"; the plates screen sizes and shows or hides whatever this returns.

#include <gtkmm/widget.h>

#include <memory>

namespace brenmoor {

class Storage;

std::unique_ptr<Gtk::Widget> makeInstrumentStrip(Storage& storage);

}  // namespace brenmoor
