// Fuzz harness: the drawer tools' texts that come from outside, as an imported text file or an
// imported user database brings them. As a checklist file: its lines and the checklist made of them,
// whose steps go through the stored list of texts and back unchanged. As a stored list of texts (the
// weight-and-balance lines and corners): read or refused with a reason, and what is read writes back
// to the same list; the corners read are finite, every line reads as a loading line that writes back
// to itself. As a stored loading line and as the notes sketch: the same.
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/tools/checklist.h"
#include "brenmoor/tools/json_texts.h"
#include "brenmoor/tools/sketch_json.h"
#include "brenmoor/tools/wnb.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/utf8.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "tool_texts_fuzz", what, input); }

// The text with every line break as one line feed and without the break at its very end.
std::string normalisedLines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void asChecklistFile(std::string_view text) {
  // The import takes only UTF-8 text.
  if (!platform::text::isValidUtf8(text)) return;
  const auto lines = brenmoor::ChecklistImport::splitLines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    require(lines[i].find_first_of("\r\n") == std::string::npos, "a line that holds a line break", text);
    if (i > 0) joined.push_back('\n');
    joined += lines[i];
  }
  require(joined == normalisedLines(text), "lines that are not the text's own", text);

  constexpr std::int64_t kNowMs = 1735687800000LL;  // 2024-12-31 23:30 UTC
  const auto checklist = brenmoor::ChecklistImport::fromLines(lines, kNowMs);
  require(checklist.has_value() == !lines.empty(), "a checklist of no lines, or none of some", text);
  if (!checklist) return;
  const std::string& title = lines.front();
  require(!checklist->name.empty(), "a checklist without a name", text);
  require(platform::text::isValidUtf8(checklist->name), "a name cut inside a character", text);
  if (!title.empty()) {
    require(title.starts_with(checklist->name), "a name that is not the title's start", text);
    const std::size_t count = platform::text::codePointCount(checklist->name);
    require(count <= brenmoor::ChecklistImport::kMaxTitle, "a name longer than a title may be", text);
    require(checklist->name == title || count == brenmoor::ChecklistImport::kMaxTitle, "a title cut short", text);
  }
  std::vector<std::string> steps;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty()) steps.push_back(lines[i]);
  }
  require(checklist->items == steps, "steps that are not the non-empty lines after the title", text);
  require(brenmoor::parseJsonTextList(brenmoor::jsonTextList(checklist->items)) == checklist->items,
          "steps that change on their way through the store", text);
}

void asLoadingLine(std::string_view text, std::string_view input) {
  const brenmoor::WnbItem item = brenmoor::WnbItem::fromJson(text);
  if (!std::isfinite(item.weight) || !std::isfinite(item.arm)) return;
  require(brenmoor::WnbItem::fromJson(item.toJson()) == item, "a loading line that writes back otherwise", input);
}

void asTextList(std::string_view text) {
  std::vector<std::string> list;
  try {
    list = brenmoor::parseJsonTextList(text);
  } catch (const std::invalid_argument&) {
    return;  // refused with its reason
  } catch (const nlohmann::json::exception&) {
    return;
  }
  require(brenmoor::parseJsonTextList(brenmoor::jsonTextList(list)) == list, "a list that writes back otherwise", text);
  for (const auto& corner : brenmoor::Wnb::getPoints(list)) {
    require(std::isfinite(corner.arm) && std::isfinite(corner.weight), "a corner that is not finite", text);
  }
  for (const auto& line : list) asLoadingLine(line, text);
  (void)brenmoor::wnbTotals(list);
}

void asSketch(std::string_view text) {
  platform::ui::Sketch sketch;
  try {
    sketch = brenmoor::sketchFromJson(text);
  } catch (const std::invalid_argument&) {
    return;
  } catch (const nlohmann::json::exception&) {
    return;
  }
  for (const auto& stroke : sketch.lines) {
    require(std::isfinite(stroke.width), "a stroke width that is not finite", text);
    for (const auto& p : stroke.points) {
      require(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.pressure), "a point that is not finite",
              text);
    }
  }
  require(brenmoor::sketchFromJson(brenmoor::sketchToJson(sketch)) == sketch, "a sketch that writes back otherwise",
          text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  asChecklistFile(text);
  asTextList(text);
  asLoadingLine(text, text);
  asSketch(text);
  return 0;
}
