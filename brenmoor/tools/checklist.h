#pragma once
// Checklists: a title and its steps, stored in the user database by name; the import of a text file
// (its first line the title, its other non-empty lines the steps); the choice of the checklist
// shown; and the ticks, which Storage keeps for the rest of the run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/data/user_database_helper.h"

namespace brenmoor {

// name, aircraft (always empty here) and the steps in order.
using Checklist = data::ChecklistRow;

struct ChecklistImport {
  // A title is cut to this many characters.
  static constexpr std::size_t kMaxTitle = 24;

  // The text's lines: broken at a line feed, a carriage return with a line feed, or a carriage
  // return alone; a break at the very end adds no empty line.
  static std::vector<std::string> splitLines(std::string_view text);

  // The checklist of the lines: none for no lines; the first line is the title (an empty one is the
  // local time `nowMs` in ISO 8601 to the millisecond, without zone), the other non-empty lines the
  // steps. Nothing is trimmed.
  static std::optional<Checklist> fromLines(const std::vector<std::string>& lines, std::int64_t nowMs);
};

// The name shown after a read: the stored selection when a checklist has it, else the newest
// checklist's; an absent or empty list leaves `current`.
std::optional<std::string> selectChecklist(const std::optional<std::vector<Checklist>>& list, const std::string& stored,
                                           std::optional<std::string> current);
// The checklist shown: the selected one, else the empty checklist.
Checklist shownChecklist(const std::optional<std::vector<Checklist>>& list, const std::optional<std::string>& selected);

// Keeps the ticks in step with the checklist shown: another name starts them afresh (none ticked);
// the same name with another number of steps (replaced by an import) keeps the ticks by index and
// adds unticked ones or drops those past the end.
void followChecklist(const Checklist& shown, std::string& activeName, std::vector<bool>& ticks);

}  // namespace brenmoor
