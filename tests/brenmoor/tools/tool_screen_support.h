#pragma once
// The drawer's tool screens in a real window under Xvfb: the app root over a real shared state in a
// temporary folder (its user database a real SQLite file), past the introduction, with the tool
// opened from the drawer as a pilot opens it. Input goes through the X server.

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <handy.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/shell/main_app.h"
#include "brenmoor/shell/main_screen.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "tests/brenmoor/core/location_support.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor::tooltest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Scrolls the scrolled window round the widget (if any) until the widget is in view, and waits for
// it to settle there.
inline bool reveal(Gtk::Widget& widget) {
  if (!platform::testing::runUntil([&] { return uitest::onScreen(widget); }, std::chrono::seconds(5))) return false;
  for (Gtk::Widget* w = widget.get_parent(); w != nullptr; w = w->get_parent()) {
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(w);
    if (scroll == nullptr || scroll->get_child() == nullptr) continue;
    int x = 0, y = 0;
    if (!widget.translate_coordinates(*scroll->get_child(), 0, 0, x, y)) break;
    auto adj = scroll->get_vadjustment();
    const double page = adj->get_page_size();
    const double h = widget.get_allocated_height();
    if (y < adj->get_value() || y + h > adj->get_value() + page) adj->set_value(std::max(0.0, y - (page - h) / 2));
    break;
  }
  return uitest::placeSettled(widget);
}

inline bool tap(Gtk::Widget& widget) { return reveal(widget) && uitest::click(widget); }

// Presses and releases the primary button at (x, y) of the widget, once it is in view.
inline bool clickAt(Gtk::Widget& widget, double x, double y) { return reveal(widget) && uitest::clickAt(widget, x, y); }

// Swipes the control from its right end leftward, as a finger deleting a record would, and waits
// for `done`.
template <typename Swipe>
bool swipeAway(Swipe& control, const std::function<bool()>& done) {
  if (!reveal(control)) return false;
  const double w = control.get_allocated_width();
  uitest::drag(control, w - 4, control.get_allocated_height() / 2.0, -0.8 * w, 0);
  return platform::testing::runUntil(done);
}

class ToolScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initGtk();
    hdy_init();
  }

  void SetUp() override {
    char* dir = g_dir_make_tmp("tools-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    window.set_default_size(640, 900);
    window.add(container);
    window.show_all();
    ASSERT_TRUE(uitest::settle(window));
  }

  void TearDown() override {
    stop();
    window.remove();
    platform::testing::runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  fs::path dataDir() const { return root_ / "docs" / Storage::kDataFolderName; }

  // One start of the program over the same folders, past the introduction.
  void start() {
    // Every service is kept off the internet.
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, platform::RealClock::instance()));
    platform::testing::runTask(storage_->init());
    platform::testing::runTask(storage_->settings.setIntro(false));
    auto context = std::make_unique<ShellContext>(*storage_);
    context->assetsDir = storage_->config().assetsDir;
    app_ = std::make_unique<MainApp>(container, std::move(context));
    ASSERT_TRUE(platform::testing::runUntil([&] { return dynamic_cast<MainScreen*>(app_->navigator().top()); }));
  }

  void stop() {
    app_.reset();
    // Disposed screens go and what they began (reads, stored settings) ends while the state lives.
    platform::testing::runUntilDatabaseQuiet();
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
  }

  // Opens the drawer and taps the entry, then waits for the tool's screen on top.
  template <typename S>
  S* openFromDrawer(const std::string& entry) {
    auto* main = dynamic_cast<MainScreen*>(app_->navigator().top());
    if (main == nullptr) return nullptr;
    main->openDrawer();
    Gtk::Button* button = main->drawerEntry(entry);
    if (button == nullptr || !button->get_sensitive()) return nullptr;
    if (!uitest::placeSettled(*button) || !uitest::click(*button)) return nullptr;
    S* shown = nullptr;
    platform::testing::runUntil([&] { return (shown = dynamic_cast<S*>(app_->navigator().top())) != nullptr; });
    if (shown != nullptr) uitest::placeSettled(shown->widget());
    return shown;
  }

  // Back to the main screen, through the navigator's back (Escape).
  bool leave() {
    return uitest::key(window, GDK_KEY_Escape) &&
           platform::testing::runUntil([&] { return dynamic_cast<MainScreen*>(app_->navigator().top()) != nullptr; });
  }

  // Types the text into the entry from the keyboard, in place of what it held.
  ::testing::AssertionResult type(Gtk::Entry& entry, const std::string& text) {
    if (!reveal(entry)) return ::testing::AssertionFailure() << "not revealed";
    entry.grab_focus();
    if (!entry.has_focus()) return ::testing::AssertionFailure() << "no focus";
    entry.select_region(0, -1);
    uitest::key(window, GDK_KEY_BackSpace);
    for (gunichar c : Glib::ustring(text)) {
      const guint keyval = gdk_unicode_to_keyval(c);
      // Characters on the second level of their key ("C", "&") are typed with Shift.
      GdkKeymapKey* keys = nullptr;
      gint count = 0;
      GdkModifierType mods = GdkModifierType(0);
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                            &count) &&
          count > 0 && keys[0].level == 1) {
        mods = GDK_SHIFT_MASK;
      }
      g_free(keys);
      if (!uitest::key(window, keyval, mods)) return ::testing::AssertionFailure() << "key failed";
    }
    // The server may hand the last key back after the round trip that followed it.
    if (platform::testing::runUntil([&] { return entry.get_text() == text; }, std::chrono::seconds(5))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "entry holds \"" << entry.get_text() << "\" focus " << entry.has_focus();
  }

  fs::path root_;
  Gtk::Window window;
  Gtk::Box container;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MainApp> app_;
};

}  // namespace brenmoor::tooltest
