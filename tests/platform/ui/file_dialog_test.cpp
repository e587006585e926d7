// The file-open dialog in a real window: answered with a file it gives the path, closed without a
// choice it gives none.

#include "platform/ui/file_dialog.h"

#include <gtest/gtest.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/async/testing/run_loop.h"
#include "tests/platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

using platform::testing::runUntil;

// Turns the loop until a file chooser shows up among the toplevel windows, since pickFile hands
// back a task and not the dialog. Gives null if the wait ends without one.
Gtk::FileChooserDialog* openDialog() {
  Gtk::FileChooserDialog* found = nullptr;
  runUntil([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      // A hidden chooser is passed over, so one that was already answered is not taken for the
      // next.
      if (auto* d = dynamic_cast<Gtk::FileChooserDialog*>(w); d && d->get_visible()) found = d;
    }
    return found != nullptr;
  });
  return found;
}

TEST(FileDialogTest, GivesTheChosenFileOrNone) {
  uitest::initGtk();
  Gtk::Window window;
  window.set_default_size(400, 300);
  window.show_all();
  ASSERT_TRUE(uitest::settle(window));
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("filedialog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = (dir / "Steps.TXT").string();
  std::ofstream(path) << "x";

  auto chosen = pickFile(window, FileChoice{"Pick", {"txt"}});
  Gtk::FileChooserDialog* dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_title(), "Pick");
  EXPECT_EQ(dialog->get_transient_for(), &window);
  ASSERT_TRUE(dialog->get_filter());
  EXPECT_EQ(dialog->get_filter()->get_name(), ".txt");
  ASSERT_TRUE(dialog->set_filename(path));
  // GTK loads the folder in the background, and the selection can be read back once that is done;
  // answering sooner could report no file.
  ASSERT_TRUE(runUntil([&] { return dialog->get_filename() == path; }));
  dialog->response(Gtk::RESPONSE_ACCEPT);
  EXPECT_EQ(platform::testing::runTask(chosen), path);

  auto closed = pickFile(window, FileChoice{});
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  // This is the response GTK sends when a dialog is closed by its window's close button.
  dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  EXPECT_EQ(platform::testing::runTask(closed), std::nullopt);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace platform::ui
