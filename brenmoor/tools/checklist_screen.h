#pragma once
// The checklists screen: the chosen checklist's steps with their ticks, the import of a text file,
// a menu of the stored checklists and the delete swipe. Every rebuild shows an empty area until the
// checklists are read again. The chosen checklist is the setting "key-user-checklist"; the ticks
// live in Storage, so they outlast the screen. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/tools/checklist.h"
#include "brenmoor/tools/tool_page_widget.h"
#include "platform/async/liveness.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class ChecklistScreen : public platform::ui::Screen {
 public:
  static constexpr const char* kImportHelp =
      "Import a text (.txt) checklist, with the first line as the title and the subsequent lines as the steps.";

  explicit ChecklistScreen(Storage& storage, platform::ui::FilePicker picker = platform::ui::desktopFilePicker());
  ~ChecklistScreen() override;
  Gtk::Widget& widget() override { return page_.root(); }

  void setFilePicker(platform::ui::FilePicker picker) { picker_ = std::move(picker); }
  const std::optional<std::string>& selectedName() const { return selected_; }
  int readsDone() const { return readsDone_; }
  bool contentShown() const { return shown_; }
  // Imports that have ended (stored, or given up for a file that could not be read).
  int importsDone() const { return importsDone_; }

  // What the tests drive and read.
  Gtk::Label& title() { return page_.title(); }
  InfoButton& help() { return help_; }
  Gtk::Button& importButton() { return import_; }
  Gtk::MenuButton& selector() { return selector_; }
  // The menu's names, in order, and the choice of one.
  std::vector<std::string> menuNames() const;
  void choose(std::size_t index);
  std::vector<Gtk::CheckButton*> steps();
  DeleteSwipe& deleteControl() { return delete_; }

 private:
  void build();
  void makeContent();
  void makeBody(const Checklist& shown);
  platform::Task<void> importFile();
  void onDelete();

  Storage& storage_;
  platform::ui::FilePicker picker_;
  platform::Liveness alive_;
  std::optional<std::string> selected_;
  std::optional<std::vector<Checklist>> list_;
  int readsDone_ = 0;
  int importsDone_ = 0;
  bool shown_ = false;

  ToolPage page_{"Check Lists"};
  InfoButton help_{kImportHelp};
  Gtk::Button import_{"Import"};
  Gtk::MenuButton selector_;
  Gtk::Menu menu_;
  std::vector<std::unique_ptr<Gtk::CheckMenuItem>> menuItems_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box stepsBox_{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<std::unique_ptr<Gtk::CheckButton>> steps_;
  DeleteSwipe delete_;
};

}  // namespace brenmoor
