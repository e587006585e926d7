#pragma once
// The aircraft profiles screen: a form of the fifteen fields of the chosen profile with a help
// bubble beside each, Save and the delete swipe, and a selector of the stored profiles. Every
// rebuild shows an empty area until the profiles are read again; the form is then made afresh from
// the stored profile, so unsaved typing goes. The chosen profile is the setting "key-user-aircraft".
// Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/tools/aircraft.h"
#include "brenmoor/tools/tool_page_widget.h"
#include "platform/async/liveness.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class AircraftScreen : public platform::ui::Screen {
 public:
  explicit AircraftScreen(Storage& storage);
  ~AircraftScreen() override;
  Gtk::Widget& widget() override { return page_.root(); }

  const std::optional<std::string>& selectedTail() const { return selected_; }
  int readsDone() const { return readsDone_; }
  // Shown once a read has come back; an empty area while one is under way.
  bool contentShown() const { return shown_; }

  // What the tests drive and read: the field of a profile column, its help button.
  Gtk::Entry& entry(const std::string& column);
  InfoButton& info(const std::string& column);
  Gtk::Button& saveButton() { return save_; }
  DeleteSwipe& deleteControl() { return delete_; }
  TextSelector& selector() { return selector_; }

 private:
  struct Row {
    const AircraftEntry* entry;
    Gtk::Entry field;
    std::unique_ptr<InfoButton> info;
  };

  void build();
  void makeContent();
  platform::Task<void> save();
  void onDelete();
  Row& row(const std::string& column);

  Storage& storage_;
  platform::Liveness alive_;
  std::optional<std::string> selected_;
  std::optional<std::vector<Aircraft>> list_;
  int readsDone_ = 0;
  bool shown_ = false;

  ToolPage page_{"Aircraft"};
  TextSelector selector_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 6};
  std::vector<std::unique_ptr<Row>> rows_;
  Gtk::Box controls_{Gtk::ORIENTATION_HORIZONTAL, 12};
  DeleteSwipe delete_;
  Gtk::Button save_{"Save"};
};

}  // namespace brenmoor
