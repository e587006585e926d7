#pragma once
// The Load & Save tab: the name to save the active route under, and the saved plans, newest first,
// each with a menu to load it, load it reversed or delete it. Every build reads the list again; the
// tab shows nothing until the first answer. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <vector>

#include "brenmoor/plan/plan_action_screen.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"

namespace brenmoor {

class PlanLoadSaveWidget : public PlanActionTab {
 public:
  static constexpr std::array<const char*, 3> kMenu{"Load", "Load Reversed", "Delete"};

  explicit PlanLoadSaveWidget(PlanActionScreen& page);
  ~PlanLoadSaveWidget() override;
  Gtk::Widget& widget() override { return root_; }

  // Starts a read of the plan names and shows the list held.
  void build();

  bool contentShown() const { return content_.get_visible(); }
  int readsDone() const { return readsDone_; }
  Gtk::Entry& nameField() { return name_; }
  Gtk::Button& saveButton() { return save_; }
  const std::vector<std::string>& names() const { return names_; }
  // The menu entry of the row ("Load", "Load Reversed", "Delete").
  Gtk::MenuItem& menuItem(int row, const std::string& entry);

 private:
  struct Row;

  void showRows();
  void save();
  void remove(int index, std::string name);
  static platform::Task<void> load(PlanActionScreen* page, platform::Liveness::Watch pageAlive, std::string name,
                                   bool reverse);

  PlanActionScreen& page_;
  std::string planName_;
  std::vector<std::string> names_;
  bool nameShown_ = false;
  int readsDone_ = 0;

  Gtk::Box root_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label heading_;
  Gtk::Box saveRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Entry name_;
  Gtk::Button save_{"Save"};
  Gtk::ScrolledWindow scroll_;
  Gtk::ListBox list_;
  std::vector<std::unique_ptr<Row>> rows_;
  platform::Liveness alive_;
};

}  // namespace brenmoor
