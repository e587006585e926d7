/*
 * Limits the length of search text, upper-cases it, splits it at dots and recognises two special
 * forms in it. The functions share no state, and text without the form sought gives nullopt.
 */
#include "brenmoor/data/search_text.h"

#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace brenmoor::data::search {

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string capped(std::string text) {
  if (text.size() <= kMaxSearchText) return text;  // bytes: never fewer than characters
  std::string cut = platform::text::cutCodePoints(text, kMaxSearchText);
  if (cut.size() < text.size()) {
    platform::log::debug("search text of " + std::to_string(text.size()) + " bytes cut to its first " +
                         std::to_string(kMaxSearchText) + " characters");
  }
  return cut;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// stay intact.
std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Keeps empty parts: "A..B" gives "A", "" and "B", and empty text gives one empty part.
std::vector<std::string> splitDots(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::optional<RadialForm> findRadialForm(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The leftmost start wins, then the longest identifier, which may hold digits: "xABC090020"
    // gives "XABC", 90 and 20.
    for (std::size_t len = 4; len >= 2; --len) {
      if (i + len + 6 > text.size()) continue;
      bool ok = true;
      for (std::size_t k = i; k < i + len && ok; ++k) ok = isAlnum(text[k]);
      for (std::size_t k = i + len; k < i + len + 6 && ok; ++k) ok = isDigit(text[k]);
      if (!ok) continue;
      auto digits = text.substr(i + len, 6);
      // Six digits are certain here, so stoi cannot throw and each number is 0 to 999.
      return RadialForm{upper(text.substr(i, len)), std::stoi(digits.substr(0, 3)), std::stoi(digits.substr(3, 3))};
    }
  }
  return std::nullopt;
}

std::optional<std::string> addressForm(const std::string& text) {
  // The size test stops a lone "!" from serving as both marks; "!!" gives an empty string.
  if (text.size() < 2 || text.front() != '!' || text.back() != '!') return std::nullopt;
  return text.substr(1, text.size() - 2);
}

}  // namespace brenmoor::data::search
