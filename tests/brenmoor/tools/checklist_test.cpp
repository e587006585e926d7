/*
 * Checks the plain functions behind checklists, without a screen or database. Text is split into
 * lines, the lines become a checklist or nothing, a selection rule names the one to show, and
 * followChecklist fits the ticks to it. Ticks belong to a checklist by its name and to a step by
 * its position, not its text.
 */
#include "brenmoor/tools/checklist.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/time/date_time.h"

namespace brenmoor {
namespace {

using Lines = std::vector<std::string>;

TEST(ChecklistTest, TextIsSplitAtEveryKindOfLineBreak) {
  // A break ends a line rather than separating two, so one at the very end adds no empty line.
  // "\r\n" counts as one break, "\r\r" as two.
  const std::pair<const char*, Lines> cases[] = {
      {"", {}},
      {"\n", {""}},
      {"Title", {"Title"}},
      {"Title\n", {"Title"}},
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\nb\n\n", {"a", "", "b", ""}},
      {"a\r\rb", {"a", "", "b"}},
      {"  \n\t", {"  ", "\t"}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(ChecklistImport::splitLines(text), lines) << text;
}

TEST(ChecklistTest, TheFirstLineIsTheTitleAndTheOtherNonEmptyLinesTheSteps) {
  ::setenv("TZ", "UTC", 1);
  const auto accented = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\xC3\xA9";
    return s;
  };
  // The time is passed in so that the title replacing an empty first line is known; at 23
  // characters it stays within the limit of 24.
  const std::int64_t now = platform::DateTime::fromUtcFields(2025, 3, 20, 14, 5, 33, 123)->ms();
  struct Case {
    Lines lines;
    std::optional<Checklist> made;
  };
  // Only a truly empty step line is dropped; one of two spaces stays a step.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"Before Takeoff", "", "Flaps", "  ", "Trim"}, Checklist{"Before Takeoff", "", {"Flaps", "  ", "Trim"}}},
      {{"Single line"}, Checklist{"Single line", "", {}}},
      {{"", "Fuel"}, Checklist{"2025-03-20T14:05:33.123", "", {"Fuel"}}},
      {{"123456789012345678901234567890", "x"}, Checklist{"123456789012345678901234", "", {"x"}}},
      {{"123456789012345678901234"}, Checklist{"123456789012345678901234", "", {}}},
      // Characters, not bytes: 30 accented letters give 24 of them.
      {{accented(30)}, Checklist{accented(24), "", {}}},
      {{" Run-up "}, Checklist{" Run-up ", "", {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChecklistImport::fromLines(c.lines, now), c.made);
}

TEST(ChecklistTest, TheShownChecklistAndItsTicks) {
  const std::optional<std::vector<Checklist>> list =
      std::vector<Checklist>{{"Landing", "", {"Gear", "Flaps"}}, {"Start", "", {"Master", "Mags", "Prime"}}};
  EXPECT_EQ(selectChecklist(list, "Start", std::nullopt), "Start");
  EXPECT_EQ(selectChecklist(list, "", std::nullopt), "Landing");
  // Start is in the list, yet a stored name that matches nothing falls back to the first entry;
  // the current name is kept when the list is empty, as in the next check.
  EXPECT_EQ(selectChecklist(list, "Gone", "Start"), "Landing");
  EXPECT_EQ(selectChecklist(std::vector<Checklist>{}, "", "Start"), "Start");
  EXPECT_EQ(shownChecklist(list, "Start").items.size(), 3u);
  EXPECT_EQ(shownChecklist(list, std::nullopt), Checklist{});

  std::string active;
  std::vector<bool> ticks;
  followChecklist(list->at(1), active, ticks);
  EXPECT_EQ(active, "Start");
  EXPECT_EQ(ticks, (std::vector<bool>{false, false, false}));
  ticks[0] = ticks[2] = true;
  followChecklist(list->at(1), active, ticks);
  EXPECT_EQ(ticks, (std::vector<bool>{true, false, true})) << "the same checklist keeps its ticks";
  // Cutting to two steps discards the third tick for good, so it is false when the list grows to
  // four below.
  followChecklist({"Start", "", {"Master", "Mags"}}, active, ticks);
  EXPECT_EQ(ticks, (std::vector<bool>{true, false})) << "fewer steps after an import: one tick per step";
  followChecklist({"Start", "", {"Master", "Mags", "Prime", "Throttle"}}, active, ticks);
  EXPECT_EQ(ticks, (std::vector<bool>{true, false, false, false}));
  followChecklist(list->at(0), active, ticks);
  EXPECT_EQ(ticks, (std::vector<bool>{false, false})) << "another checklist starts afresh";
}

}  // namespace
}  // namespace brenmoor
