// The notes screen used as a pilot would: opened with the map's note button, drawn on in colours
// and erased, undone and redone, saved as a picture among the documents, left and found again.

#include "brenmoor/tools/writing_screen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "brenmoor/tools/sketch_json.h"
#include "platform/ui/toast.h"
#include "tests/brenmoor/tools/tool_screen_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;
namespace fs = std::filesystem;

// Searches depth first and tests a widget before its children, so the first match in tree order is
// returned, or null when there is none. The tooltip must match exactly: if the map's note button
// is reworded, openNotes returns null and the test stops at its first assertion.
Gtk::Button* findByTooltip(Gtk::Widget& w, const std::string& tooltip) {
  if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_tooltip_text() == tooltip) return b;
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* found = findByTooltip(*child, tooltip)) return found;
    }
  }
  return nullptr;
}

class WritingScreenTest : public tooltest::ToolScreenTest {
 protected:
  // Returns null as soon as one step fails, and the caller asserts on that. The waits run in
  // order: the screen must be on top before its loading can be asked about, and the pad must have
  // settled before strokes are dragged on it.
  WritingScreen* openNotes() {
    auto* main = dynamic_cast<MainScreen*>(app_->navigator().top());
    if (main == nullptr) return nullptr;
    Gtk::Button* note = findByTooltip(main->widget(), "Write a note");
    if (note == nullptr || !tooltest::tap(*note)) return nullptr;
    WritingScreen* s = nullptr;
    // The condition assigns s on every poll, so when the wait ends s holds the screen found on
    // top, or null if the notes never came up.
    runUntil([&] { return (s = dynamic_cast<WritingScreen*>(app_->navigator().top())) != nullptr; });
    if (s == nullptr || !runUntil([&] { return s->loaded(); }) || !uitest::placeSettled(s->pad())) return nullptr;
    return s;
  }

  // The count is taken before the drag because the new line is waited for, not assumed to be there
  // when the drag returns. Exactly one more line must appear, so a drag split into two lines would
  // fail here.
  void stroke(WritingScreen& s, double y) {
    const std::size_t before = s.notifier().sketch().lines.size();
    uitest::drag(s.pad(), 20, y, 200, 0);
    ASSERT_TRUE(runUntil([&] { return s.notifier().sketch().lines.size() == before + 1; }));
  }

  // A directory iterator gives no fixed order, so callers may rely on the number of files and on
  // what holds for every one of them, but not on which comes first.
  std::vector<fs::path> notesFiles() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dataDir())) {
      // Searching backwards from position 0 can match at the very start alone, which makes this a
      // test for the prefix.
      if (e.path().filename().string().rfind("notes_", 0) == 0) out.push_back(e.path());
    }
    return out;
  }
};

// One long session in which each part builds on the last. The three strokes, white, red and
// eraser, are the drawing that the later undo, clear, theme, save and reopen steps count on, so
// adding or removing a stroke changes the numbers further down.
TEST_F(WritingScreenTest, DrawEraseUndoSaveAndFindTheNoteAgain) {
  start();
  WritingScreen* s = openNotes();
  ASSERT_NE(s, nullptr) << "the map's note button opens the notes";
  EXPECT_TRUE(s->notifier().sketch().lines.empty());
  EXPECT_FALSE(s->undoButton().get_sensitive());
  EXPECT_FALSE(s->redoButton().get_sensitive());
  // The dark theme draws in white on black.
  EXPECT_EQ(s->notifier().color(), 0xFFFFFFFFu);
  EXPECT_TRUE(s->colorButton(0).active());

  stroke(*s, 40);
  EXPECT_TRUE(s->undoButton().get_sensitive());
  EXPECT_EQ(s->notifier().sketch().lines[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(s->notifier().sketch().lines[0].width, 2);

  ASSERT_TRUE(tooltest::tap(s->colorButton(1)));
  EXPECT_TRUE(s->colorButton(1).active());
  EXPECT_FALSE(s->colorButton(0).active());
  stroke(*s, 80);
  EXPECT_EQ(s->notifier().sketch().lines[1].color, WritingScreen::kRed);

  ASSERT_TRUE(tooltest::tap(s->eraserButton()));
  EXPECT_TRUE(s->eraserButton().active());
  EXPECT_FALSE(s->colorButton(1).active());
  // Drawn at the same height as the red stroke. Erasing takes no line away: it adds a third one
  // that is marked as erasing and is wider, 10 against 2.
  stroke(*s, 80);
  EXPECT_TRUE(s->notifier().sketch().lines[2].erases());
  EXPECT_EQ(s->notifier().sketch().lines[2].width, 10);

  ASSERT_TRUE(tooltest::tap(s->undoButton()));
  EXPECT_EQ(s->notifier().sketch().lines.size(), 2u);
  EXPECT_TRUE(s->redoButton().get_sensitive());
  ASSERT_TRUE(tooltest::tap(s->redoButton()));
  EXPECT_EQ(s->notifier().sketch().lines.size(), 3u);
  ASSERT_TRUE(tooltest::tap(s->clearButton()));
  EXPECT_TRUE(s->notifier().sketch().lines.empty());
  // Brings back all three lines at once. The clearing now lies on the redo side, which is why redo
  // must still be available after the change of theme below.
  ASSERT_TRUE(tooltest::tap(s->undoButton()));
  EXPECT_EQ(s->notifier().sketch().lines.size(), 3u) << "clearing is a step of its own";

  // A change of theme keeps the strokes, adds no step and sets the pen to the theme's colour.
  storage_->themeNotifier->setValue(AppTheme::light);
  EXPECT_EQ(s->notifier().sketch().lines.size(), 3u);
  EXPECT_EQ(s->notifier().color(), 0xFF000000u);
  // The eraser was still chosen from the third stroke, and the change of theme puts it aside in
  // favour of the first colour.
  EXPECT_FALSE(s->notifier().erasing());
  EXPECT_TRUE(s->colorButton(0).active());
  EXPECT_TRUE(s->redoButton().get_sensitive()) << "the history is as it was";

  // Saved twice: two pictures, each announced.
  for (int i = 1; i <= 2; ++i) {
    ASSERT_TRUE(tooltest::tap(s->saveButton()));
    // The tap only starts the save, so the files are counted once the save reports itself done.
    // Finding i files after save i shows that the second did not overwrite the first.
    ASSERT_TRUE(runUntil([&] { return s->savesDone() == i; }));
    ASSERT_EQ(notesFiles().size(), static_cast<std::size_t>(i));
  }
  const auto files = notesFiles();
  const std::string name = files[0].filename().string();
  // The time in the name differs from run to run, so its length is compared with that of a sample:
  // 6 characters of prefix, 26 of date and time and 4 of extension make 36.
  EXPECT_EQ(name.size(), std::string("notes_2025-03-20T14:05:33.123456.jpg").size()) << name;
  std::ifstream picture(files[0], std::ios::binary);
  char magic[4] = {};
  picture.read(magic, 4);
  // A PNG file starts with a byte that is not text, followed by the letters PNG, hence the offset
  // of one. The content is PNG although the name ends in .jpg.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  auto& toasts = app_->toasts();
  EXPECT_TRUE(toasts.showing());
  EXPECT_EQ(toasts.text().rfind("Saved to Documents as notes_", 0), 0u) << toasts.text();
  EXPECT_EQ(toasts.text().substr(toasts.text().size() - 4), ".jpg");

  // Left, the drawing is stored; opened again it is back, and one undo takes it away.
  ASSERT_TRUE(leave());
  // The drawing is written after the screen has been left, so the stored text is polled until it
  // is no longer empty.
  ASSERT_TRUE(runUntil([&] { return !runTask(storage_->userDatabase().getSketch()).empty(); }));
  const auto stored = sketchFromJson(runTask(storage_->userDatabase().getSketch()));
  EXPECT_EQ(stored.lines.size(), 3u);
  s = openNotes();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->notifier().sketch(), stored);
  EXPECT_TRUE(s->undoButton().get_sensitive());
  ASSERT_TRUE(tooltest::tap(s->undoButton()));
  EXPECT_TRUE(s->notifier().sketch().lines.empty());
  EXPECT_FALSE(s->undoButton().get_sensitive());
}

}  // namespace
}  // namespace brenmoor
