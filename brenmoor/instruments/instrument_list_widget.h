#pragma once
// The instrument strip on screen: a menu button at its head ("Expand", "Contract") and a row of
// tiles, one per instrument, that scrolls sideways when it is longer than the window. Each tile
// shows its code in the upper two fifths and its value in the lower three, shrunk to fit. A click
// on a tile is its tap; a drag or the wheel scrolls the row; after a long press the tile follows the
// pointer and is dropped at the gap nearest the pointer's release.
//
// The parent gives the strip its height; the tiles take their width from the window and the width
// factor. The strip's state lives as long as the widget. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/instruments/instrument_list.h"
#include "platform/ui/paint_area.h"

namespace brenmoor {

class Storage;

class InstrumentListWidget : public Gtk::Box {
 public:
  static constexpr std::uint32_t kAlertColor = 0xFFF44336;
  static constexpr double kCardOpacity = 0.6;
  static constexpr int kSpacing = 2;

  explicit InstrumentListWidget(Storage& storage);
  ~InstrumentListWidget() override;

  InstrumentListState& state() { return *state_; }
  std::size_t tileCount() const { return tiles_.size(); }
  platform::ui::PaintArea& tile(std::size_t position) { return *tiles_.at(position); }
  // The tile under the point of the row (in the row's own coordinates, which scroll with it); none
  // between or beyond the tiles.
  std::optional<std::size_t> tileAt(double x) const;
  // The gap a tile dropped at the point would go to: the number of tiles whose middle lies left of it.
  int gapAt(double x) const;
  // The width the tiles were last given.
  int tileWidth() const { return tileWidth_; }
  Gtk::MenuButton& headButton() { return head_; }
  Gtk::MenuItem& expandItem() { return expand_; }
  Gtk::MenuItem& contractItem() { return contract_; }
  Gtk::EventBox& row() { return rowEvents_; }
  Gtk::ScrolledWindow& scroller() { return scroll_; }
  // The tile lifted by a long press, while it is being dragged.
  std::optional<std::size_t> lifted() const { return lifted_; }

  // Paints one tile: the rounded card in its colour, the code above, the value below.
  static void paintTile(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, const std::string& code,
                        const std::string& value, std::uint32_t background, std::uint32_t text);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void makeTiles();
  void sizeTiles();
  void onChanged();
  void drop(double x);
  // A point of the scrolled window in the row's coordinates.
  double rowX(double x) const;
  bool onScroll(GdkEventScroll* event);
  bool drawGap(const Cairo::RefPtr<Cairo::Context>& cr);

  std::unique_ptr<InstrumentListState> state_;
  Storage& storage_;

  Gtk::MenuButton head_;
  Gtk::Menu menu_;
  Gtk::MenuItem expand_{"Expand"};
  Gtk::MenuItem contract_{"Contract"};
  Gtk::ScrolledWindow scroll_;
  Gtk::EventBox rowEvents_;
  Gtk::Box rowBox_{Gtk::ORIENTATION_HORIZONTAL, kSpacing};
  std::vector<std::unique_ptr<platform::ui::PaintArea>> tiles_;
  std::vector<std::string> shownOrder_;
  // What each tile last showed.
  struct Shown {
    std::string value;
    bool alert = false;
    bool operator==(const Shown&) const = default;
  };
  std::vector<std::optional<Shown>> shown_;
  double shownFactor_ = 0;
  int tileWidth_ = 0;

  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  std::optional<std::size_t> lifted_;
  bool pressed_ = false;  // a press is being followed
  bool longPressed_ = false;
  bool panning_ = false;
  double panStart_ = 0;
  std::optional<double> dragX_;

  platform::ListenerHandle changed_;
};

}  // namespace brenmoor
