// The checklists screen used as a pilot would: text files imported (the file dialog answered by the
// test), steps ticked and found ticked again after leaving, another checklist chosen, one replaced
// by a new import of its name, and checklists deleted.

#include "brenmoor/tools/checklist_screen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/brenmoor/tools/tool_screen_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;

class ChecklistScreenTest : public tooltest::ToolScreenTest {
 protected:
  ChecklistScreen* open() {
    auto* s = openFromDrawer<ChecklistScreen>("Check Lists");
    if (s == nullptr) return nullptr;
    // The person at the file dialog: picks `chosen`, or closes the dialog when it is empty.
    s->setFilePicker([this](Gtk::Widget&, const platform::ui::FileChoice& choice) {
      lastChoice = choice;
      return platform::Task<std::optional<std::string>>::ready(chosen.empty() ? std::nullopt
                                                                              : std::optional<std::string>(chosen));
    });
    return runUntil([&] { return s->readsDone() > 0 && s->contentShown(); }) ? s : nullptr;
  }

  std::string file(const std::string& name, const std::string& bytes) {
    const auto path = (root_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Imports the file through the Import button and waits for the screen to be built again.
  bool import(ChecklistScreen& s, const std::string& path) {
    chosen = path;
    const int imports = s.importsDone();
    const int reads = s.readsDone();
    return tooltest::tap(s.importButton()) && runUntil([&] { return s.importsDone() > imports; }) &&
           runUntil([&] { return s.readsDone() > reads && s.contentShown(); });
  }

  std::vector<std::string> stepTexts(ChecklistScreen& s) {
    std::vector<std::string> out;
    for (auto* b : s.steps()) out.push_back(dynamic_cast<Gtk::Label*>(b->get_child())->get_text());
    return out;
  }
  std::vector<bool> ticks(ChecklistScreen& s) {
    std::vector<bool> out;
    for (auto* b : s.steps()) out.push_back(b->get_active());
    return out;
  }

  bool swipeDelete(ChecklistScreen& s) {
    const int before = s.readsDone();
    return tooltest::swipeAway(s.deleteControl(), [&] { return s.readsDone() > before && s.contentShown(); });
  }

  std::string chosen;
  platform::ui::FileChoice lastChoice;
};

TEST_F(ChecklistScreenTest, ImportTickChooseReplaceAndDelete) {
  start();
  ChecklistScreen* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->title().get_text(), "Check Lists");
  EXPECT_FALSE(s->selector().get_visible());
  EXPECT_TRUE(s->importButton().get_visible());
  EXPECT_EQ(s->help().text(), ChecklistScreen::kImportHelp);
  EXPECT_TRUE(s->steps().empty());
  EXPECT_FALSE(s->deleteControl().get_visible());

  // A closed dialog and a file that is not text import nothing.
  chosen.clear();
  ASSERT_TRUE(tooltest::tap(s->importButton()));
  EXPECT_EQ(lastChoice.extensions, std::vector<std::string>{"txt"});
  chosen = file("broken.txt", "Title\n\xFF\xFE step\n");
  ASSERT_TRUE(tooltest::tap(s->importButton()));
  ASSERT_TRUE(runUntil([&] { return s->importsDone() == 1; }));
  EXPECT_TRUE(runTask(storage_->userDatabase().getAllChecklist()).empty());

  ASSERT_TRUE(import(*s, file("takeoff.txt", "Before Takeoff\r\n\r\nFlaps\r\n  \r\nTrim\r\n")));
  EXPECT_EQ(s->title().get_text(), "Before Takeoff");
  EXPECT_EQ(stepTexts(*s), (std::vector<std::string>{"Flaps", "  ", "Trim"}));
  EXPECT_TRUE(s->selector().get_visible());
  EXPECT_TRUE(s->deleteControl().get_visible());

  // Ticks outlast the screen.
  ASSERT_TRUE(tooltest::tap(*s->steps()[0]));
  ASSERT_TRUE(tooltest::tap(*s->steps()[2]));
  EXPECT_EQ(ticks(*s), (std::vector<bool>{true, false, true}));
  ASSERT_TRUE(leave());
  s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(ticks(*s), (std::vector<bool>{true, false, true}));

  // A second import, with nothing chosen, is shown as the newest; its ticks start afresh.
  ASSERT_TRUE(import(*s, file("landing.txt", "Landing\nGear\nFlaps\nLights")));
  EXPECT_EQ(s->title().get_text(), "Landing");
  EXPECT_EQ(ticks(*s), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(s->menuNames(), (std::vector<std::string>{"Landing", "Before Takeoff"}));

  // Chosen from the menu, and ticked.
  int reads = s->readsDone();
  s->choose(1);
  ASSERT_TRUE(runUntil([&] { return s->readsDone() > reads && s->contentShown(); }));
  EXPECT_EQ(s->title().get_text(), "Before Takeoff");
  EXPECT_EQ(storage_->settings.getChecklist(), "Before Takeoff");
  ASSERT_TRUE(tooltest::tap(*s->steps()[1]));

  // Imported again under its name with more steps: replaced, one tick per step, kept by place.
  ASSERT_TRUE(import(*s, file("takeoff2.txt", "Before Takeoff\nFlaps\nTrim\nDoors\nLights\n")));
  EXPECT_EQ(s->title().get_text(), "Before Takeoff");
  EXPECT_EQ(stepTexts(*s), (std::vector<std::string>{"Flaps", "Trim", "Doors", "Lights"}));
  EXPECT_EQ(ticks(*s), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(storage_->checklistChecks.size(), 4u);
  EXPECT_EQ(s->menuNames(), (std::vector<std::string>{"Before Takeoff", "Landing"}));

  // Deleting shows the newest remaining checklist, then none.
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(s->title().get_text(), "Landing");
  EXPECT_EQ(storage_->settings.getChecklist(), "");
  ASSERT_TRUE(swipeDelete(*s));
  EXPECT_EQ(s->title().get_text(), "Check Lists");
  EXPECT_FALSE(s->selector().get_visible());
  EXPECT_FALSE(s->deleteControl().get_visible());
  EXPECT_TRUE(s->steps().empty());
}

}  // namespace
}  // namespace brenmoor
