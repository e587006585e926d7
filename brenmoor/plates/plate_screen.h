#pragma once
// PlateScreen: the PLATE tab. One plate of one airport, fitted to the screen inside a zoom-pan view
// (1 to 8 times), with the airport and, on a geo-referenced plate, the aircraft drawn on it; the
// instrument strip across the top when its setting says so, with a button that shows and hides it;
// at the bottom the plate chooser (left) and the airport chooser (right).
//
// The plate itself lives in the shared state; this screen reads the lists (PlatesFuture), writes
// the choice back ("key-current-plate-airport", Storage::currentPlate) and asks the shared state to
// load the plate. Every change of a control, and every take-off and landing, rebuilds the screen:
// a new read starts and the view is rebuilt from the newest finished one. Only the newest read
// writes the setting and starts a load; an older read that finishes late is dropped.
//
// The screen lives while the tab is shown. It has no timers: the plate repaints when a plate load
// finishes and with every new position. Main thread only.

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/plates/plate_painter.h"
#include "brenmoor/plates/plates_future.h"
#include "platform/async/liveness.h"
#include "platform/notify/value_notifier.h"
#include "platform/ui/palette.h"
#include "platform/ui/screen.h"
#include "platform/ui/zoom_pan_view.h"

namespace brenmoor {

class Storage;

class PlateScreen : public Gtk::Overlay {
 public:
  static constexpr double kMinScale = 1;
  static constexpr double kMaxScale = 8;
  // Space between the choosers and the bottom inset.
  static constexpr int kChooserGap = 5;
  static constexpr int kMenuLineHeight = 28;

  explicit PlateScreen(Storage& storage);
  ~PlateScreen() override;

  // Bumped to repaint the plate.
  platform::Counter paintNotifier;

  // --- what the view shows, for tests ---
  const std::vector<std::string>& shownAirports() const { return airports_; }
  const std::vector<std::string>& shownPlates() const { return plates_; }
  // Reads finished and used; a superseded read is not counted.
  int readsShown() const { return readsShown_; }
  platform::ui::ZoomPanView& plateView() { return view_; }
  // The strip while it is shown, else null.
  Gtk::Widget* instrumentStrip() { return strip_.get(); }
  Gtk::Button& instrumentsButton() { return instruments_; }
  Gtk::MenuButton& plateChooser() { return plateChooser_; }
  Gtk::Popover& plateMenu() { return plateMenu_; }
  // The plate menu's lines in menu order, and the plate each one chooses.
  const std::vector<Gtk::Button*>& plateMenuLines() const { return plateLines_; }
  Gtk::Widget& airportChooserBox() { return airportBox_; }
  Gtk::ComboBoxText& airportChooser() { return airportChooser_; }
  // The short text over the plate ("" when none).
  std::string message() const { return message_.get_visible() ? std::string(message_.get_text()) : std::string(); }

  // --- the controls' actions, as a press on them does ---
  void choosePlate(const std::string& name);
  void chooseAirport(const std::string& airport);
  void toggleInstruments();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void build();
  // The content from the newest finished read. `newest`: that read has just finished and nothing
  // newer has started, so it stores the airport and loads the plate; otherwise only the view is
  // rebuilt from it.
  void _makeContent(bool newest);
  void makePlateView(const std::vector<std::string>& airports, const std::vector<std::string>& plates);
  void _loadPlate();
  void _notifyPaint() { paintNotifier.bump(); }
  void fillPlateMenu(const std::vector<std::string>& plates);
  void fillAirportChooser(const std::vector<std::string>& airports);
  void buildControls();
  void placeControls();
  const platform::ui::Palette& palette() const;

  Storage& storage_;
  PlatesFuture::Sources sources_;
  platform::Liveness reads_;  // a generation per read: the newest wins
  platform::Liveness loads_;  // a generation per plate load
  std::optional<PlatesFuture> read_;  // the newest finished read
  bool readFailed_ = false;
  bool loadFailed_ = false;
  bool showPlate_ = true;
  int readsShown_ = 0;
  std::vector<std::string> airports_;
  std::vector<std::string> plates_;

  PlatePainter painter_;
  platform::ui::ZoomPanView view_;
  Gtk::Label message_;
  std::unique_ptr<Gtk::Widget> strip_;
  Gtk::Button instruments_;
  Gtk::MenuButton plateChooser_;
  Gtk::Popover plateMenu_;
  Gtk::ScrolledWindow plateScroll_;
  Gtk::Box plateList_{Gtk::ORIENTATION_VERTICAL, 4};
  std::vector<Gtk::Button*> plateLines_;
  std::vector<std::string> plateMenuNames_;
  std::string plateMenuSelected_;
  Gtk::Box airportBox_;
  Gtk::ComboBoxText airportChooser_;
  std::vector<std::string> airportNames_;
  bool filling_ = false;

  // Listener handles last, so they go first.
  platform::ListenerHandle paintListener_;
  platform::ListenerHandle flightListener_;
  platform::ListenerHandle plateListener_;
  platform::ListenerHandle positionListener_;
};

// The PLATE tab as a screen of the main shell: a new PlateScreen each time the tab is shown.
std::unique_ptr<platform::ui::Screen> makePlateTab(Storage& storage);

}  // namespace brenmoor
