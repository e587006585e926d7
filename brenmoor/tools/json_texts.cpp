/*
 * Writes texts as compact JSON through one shared helper, and reads a list back only if it is an
 * array of nothing but strings.
 */
#include "brenmoor/tools/json_texts.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace brenmoor {

namespace {

// Non-ASCII letters stay unescaped. Without the replace handler, dump() would throw on invalid
// UTF-8.
std::string _dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

std::string jsonQuoted(std::string_view text) { return _dump(nlohmann::json(std::string(text))); }

std::string jsonTextList(const std::vector<std::string>& texts) { return _dump(nlohmann::json(texts)); }

std::vector<std::string> parseJsonTextList(std::string_view json) {
  const auto parsed = nlohmann::json::parse(json);
  if (!parsed.is_array()) throw std::invalid_argument("not a JSON list");
  std::vector<std::string> out;
  out.reserve(parsed.size());
  for (const auto& item : parsed) {
    // One wrong entry rejects the whole list: ["a",1] throws although "a" was already read.
    if (!item.is_string()) throw std::invalid_argument("a list entry that is not a text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace brenmoor
