#pragma once
// JSON texts of the drawer tools' rows: a quoted text and a list of texts. Text that is not valid
// UTF-8 is written with each bad sequence replaced, never refused.

#include <string>
#include <string_view>
#include <vector>

namespace brenmoor {

// The JSON string literal of the text, quotes included.
std::string jsonQuoted(std::string_view text);
// The JSON array of the texts, no blanks: ["a","b"].
std::string jsonTextList(const std::vector<std::string>& texts);
// The texts of a JSON array of texts; throws (std::invalid_argument or a JSON error) for anything else.
std::vector<std::string> parseJsonTextList(std::string_view json);

}  // namespace brenmoor
