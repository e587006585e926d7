#pragma once
// The map's instruments: the strip across the top of the map and, below it at the left, the flight
// display inset, both over the map view of an overlay. The strip is the window's width and the
// strip height high; the inset is a third of the window's height high in portrait and three fifths
// in landscape, 0.7 times as wide as high, drawn in the "PFD" layer's opacity and shown only while
// that is above 0 (the map view's gestures pass through it).
//
// Main thread only; the widgets live as long as this object, which must outlive its attachment to
// the overlay.

#include <gtkmm/overlay.h>

#include <memory>

#include "brenmoor/instruments/instrument_list_widget.h"
#include "brenmoor/instruments/pfd_widget.h"

namespace brenmoor {

class Storage;

class MapInstruments {
 public:
  explicit MapInstruments(Storage& storage);
  MapInstruments(const MapInstruments&) = delete;
  MapInstruments& operator=(const MapInstruments&) = delete;

  // Adds the inset and then the strip to the overlay's layers, on top of what it holds so far.
  void attach(Gtk::Overlay& overlay);
  // The "PFD" layer's opacity: 0 hides the inset.
  void setPfdOpacity(double opacity);

  InstrumentListWidget& strip() { return strip_; }
  PfdWidget& inset() { return inset_; }

  // Where the two go in an overlay of width × height, relative to it.
  static Gdk::Rectangle stripPlace(double width, double height);
  static Gdk::Rectangle insetPlace(double width, double height);

 private:
  bool place(Gtk::Widget* child, Gdk::Rectangle& allocation);

  Gtk::Overlay* overlay_ = nullptr;
  PfdWidget inset_;
  InstrumentListWidget strip_;
};

}  // namespace brenmoor
