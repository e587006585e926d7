#pragma once
// FindScreen: the FIND tab. A search field over a list of destinations: without search text the
// recent list or the airports nearest the aircraft (all, or with a runway of at least 2000 or 4000
// feet), with it what the navigation database's search finds. Each row shows the identifier, the
// name and type, the type's icon and the magnetic bearing and distance from the aircraft ("273°@12").
// A tap on a row opens the point information screen; its bearing button moves the map there; a GPS
// point's pencil renames it; a swipe removes the destination from the recent list.
//
// Every build (each keystroke, each mode button, each action) runs the mode's query again; the list
// shows the previous answer with a progress indicator until the newest query answers, and an
// answer that a newer query overtook is dropped. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/destination/destination.h"
#include "brenmoor/info/find_query.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/ui/screen.h"

namespace platform::ui {
class SwipeToDeleteRow;
}

namespace brenmoor {

class Storage;

class FindScreen : public platform::ui::Screen {
 public:
  // Runs one query; none: runFindQuery over the shared state's user database.
  using Query = std::function<platform::Task<DestinationList>(FindQuery query, Coordinate position)>;
  static constexpr const char* kModes[] = {"Recent", "Nearest", "Nearest 2K", "Nearest 4K"};

  explicit FindScreen(Storage& storage, Query query = {});
  ~FindScreen() override;

  Gtk::Widget& widget() override { return root_; }

  // --- state, for tests ---
  const FindQuery& query() const { return query_; }
  const std::optional<DestinationList>& results() const { return results_; }
  bool busy() const { return busy_; }
  Gtk::Entry& searchField() { return search_; }
  Gtk::Button& modeButton(const std::string& label);
  Gtk::ScrolledWindow& listScroll() { return scroll_; }
  Gtk::Spinner& progress() { return spinner_; }

  struct Row {
    DestinationPtr destination;
    Gtk::ListBoxRow* row = nullptr;
    platform::ui::SwipeToDeleteRow* swipe = nullptr;
    Gtk::Label* id = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Button* edit = nullptr;  // GPS points only
    Gtk::Button* go = nullptr;
  };
  int rowCount() const { return static_cast<int>(rows_.size()); }
  const Row& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
  // The rename dialog while it is open, and its field.
  Gtk::Dialog* renameDialog() { return rename_.get(); }
  Gtk::Entry* renameField() { return renameField_; }

  // --- the actions, as the widgets do them ---
  void setSearchText(const std::string& text);
  void setMode(int modeIndex);
  void openRow(int index);
  void goToMap(int index);
  void editRow(int index);
  void renameTo(int index, const std::string& name);
  void deleteRow(int index);

 private:
  void build();
  void showRows();

  Storage& storage_;
  Query run_;
  FindQuery query_;
  std::optional<DestinationList> results_;
  bool busy_ = false;
  platform::Liveness alive_;

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Entry search_;
  Gtk::Overlay overlay_;
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox list_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow modesScroll_;
  Gtk::Box modes_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::map<std::string, Gtk::Button*> modeButtons_;
  std::vector<Row> rows_;
  std::unique_ptr<Gtk::Dialog> rename_;
  Gtk::Entry* renameField_ = nullptr;
};

}  // namespace brenmoor
