#pragma once
// The main screen: one of the four tabs (MAP, PLATE, PLAN, FIND) under a bottom bar drawn over it,
// the drawer that the map's "Menu" button opens, back handling, and the receivers, which run while
// the main screen exists and its window is shown. Main thread only.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/overlay.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/shell/shell_context.h"
#include "platform/async/liveness.h"
#include "platform/ui/screen.h"

namespace brenmoor {

class MainScreen : public platform::ui::Screen {
 public:
  static constexpr int kTabCount = 4;
  static constexpr int kMapTab = 0;
  static constexpr int kPlateTab = 1;
  static constexpr int kPlanTab = 2;
  static constexpr int kFindTab = 3;

  // Starts the receivers, then follows the window's life cycle.
  explicit MainScreen(ShellContext& context);
  // Stops the receivers and stops following the life cycle.
  ~MainScreen() override;

  Gtk::Widget& widget() override;
  // The back rules: another tab goes to MAP; an open drawer closes; else "Exit App?". Never popped.
  bool onBack() override;

  void mOnItemTapped(int index);
  int selectedIndex() const { return selectedIndex_; }
  platform::ui::Screen* currentTab() const { return tab_.get(); }

  void openDrawer();
  void closeDrawer();
  bool isDrawerOpen() const { return isDrawerOpen_; }

  // Switch the main screen that is shown to MAP or PLATE; false when none is shown.
  static bool gotoMap();
  static bool gotoPlate();
  static MainScreen* current();

  // What the tests drive.
  Gtk::Button& tabButton(int index) { return *tabButtons_[index]; }
  Gtk::Label& versionLabel() { return version_; }
  Gtk::Button& drawerExitButton() { return drawerExit_; }
  Gtk::Button* drawerEntry(const std::string& label);
  // The drawer's entries by label, in drawer order.
  std::vector<std::string> drawerLabels() const;
  Gtk::MessageDialog* exitDialog() { return exitDialog_.get(); }

 private:
  struct DrawerEntry {
    std::string label;
    std::string icon;
    std::string route;  // empty: not a route
    std::unique_ptr<Gtk::Button> button;
  };

  void buildBottomBar();
  void buildDrawer();
  void showTab();
  void askExit();
  void onLifecycle();
  void exitToIntroduction();

  ShellContext& context_;
  platform::Liveness alive_;
  int selectedIndex_ = kMapTab;
  bool isDrawerOpen_ = false;

  Gtk::Box root_;
  GtkWidget* flap_ = nullptr;  // the drawer's frame (owned by root_)
  Gtk::Overlay content_;
  Gtk::Box body_;
  Gtk::Box bottomBar_;
  std::array<Gtk::Button*, kTabCount> tabButtons_{};
  std::array<Gtk::Label*, kTabCount> tabLabels_{};
  std::unique_ptr<platform::ui::Screen> tab_;
  std::vector<std::unique_ptr<platform::ui::Screen>> oldTabs_;
  sigc::connection disposeOldTabs_;

  Gtk::Box drawer_;
  Gtk::Label version_;
  Gtk::Button drawerExit_;
  std::vector<DrawerEntry> entries_;
  std::unique_ptr<Gtk::MessageDialog> exitDialog_;

  platform::ListenerHandle lifecycleListener_;
};

// The screen of a tab: MAP (with the "Menu" button that opens the drawer), PLATE, PLAN or FIND.
std::unique_ptr<platform::ui::Screen> makeMainTab(int index, ShellContext& context, MainScreen& owner);

}  // namespace brenmoor
