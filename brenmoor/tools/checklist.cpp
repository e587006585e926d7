/*
 * Turns the text of a file into a checklist and decides which stored checklist is shown with which
 * ticks. An import runs splitLines and then fromLines. After a read, selectChecklist settles the
 * name, shownChecklist finds its steps, and followChecklist fits the ticks to them.
 */
#include "brenmoor/tools/checklist.h"

#include "brenmoor/tools/selection.h"
#include "platform/text/utf8.h"
#include "platform/time/date_time.h"

namespace brenmoor {

std::vector<std::string> ChecklistImport::splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    // The line feed of a pair is skipped so that it does not end a second, empty line: "a\r\n\nb"
    // gives "a", "" and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::optional<Checklist> ChecklistImport::fromLines(const std::vector<std::string>& lines, std::int64_t nowMs) {
  if (lines.empty()) return std::nullopt;
  Checklist c;
  const std::string& title = lines.front();
  if (title.empty()) {
    c.name = platform::toIso8601(platform::DateTime::fromMsLocal(nowMs));
  } else if (platform::text::codePointCount(title) > kMaxTitle) {
    c.name = platform::text::cutCodePoints(title, kMaxTitle);
  } else {
    c.name = title;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty()) c.items.push_back(lines[i]);
  }
  return c;
}

std::optional<std::string> selectChecklist(const std::optional<std::vector<Checklist>>& list, const std::string& stored,
                                           std::optional<std::string> current) {
  return selectStored(list, stored, std::move(current), [](const Checklist& c) { return c.name; });
}

Checklist shownChecklist(const std::optional<std::vector<Checklist>>& list,
                         const std::optional<std::string>& selected) {
  const Checklist* found = findSelected(list, selected, [](const Checklist& c) { return c.name; });
  return found ? *found : Checklist{};
}

void followChecklist(const Checklist& shown, std::string& activeName, std::vector<bool>& ticks) {
  if (shown.name != activeName) {
    activeName = shown.name;
    ticks.assign(shown.items.size(), false);
  } else if (ticks.size() != shown.items.size()) {
    // Ticks {true, false, true} become {true, false} for two steps and gain a final false for
    // four.
    ticks.resize(shown.items.size(), false);
  }
}

}  // namespace brenmoor
