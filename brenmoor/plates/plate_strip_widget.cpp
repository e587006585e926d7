/*
 * Makes the strip as an InstrumentListWidget on the given storage; the caller owns the result.
 */
#include "brenmoor/plates/plate_strip_widget.h"

#include "brenmoor/instruments/instrument_list_widget.h"

namespace brenmoor {

std::unique_ptr<Gtk::Widget> makeInstrumentStrip(Storage& storage) {
  return std::make_unique<InstrumentListWidget>(storage);
}

}  // namespace brenmoor
