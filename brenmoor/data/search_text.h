#pragma once
// The search parser's reading of a typed text: the radial-and-distance form, the address form and the
// dotted airport.procedure.transition form. Pure text work; the queries are MainDatabaseHelper's.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brenmoor::data::search {

// The most characters of a text that a search reads: more than any identifier, procedure or street
// address holds, and few enough that a pasted page cannot hold the database worker.
inline constexpr std::size_t kMaxSearchText = 256;

// The text's first kMaxSearchText characters (whole UTF-8 sequences).
std::string capped(std::string text);

// ASCII letters upper-cased; every other byte as it is.
std::string upper(std::string s);

// The parts between "." marks; one part (the whole text) when there is none.
std::vector<std::string> splitDots(const std::string& text);

struct RadialForm {
  std::string identifier;  // upper-cased
  int radial;
  int distance;
};

// The first 2 to 4 letters or digits followed directly by 6 digits; the identifier takes as many
// characters as it can while 6 digits still follow (BOS090010: BOS, 090, 010).
std::optional<RadialForm> findRadialForm(const std::string& text);

// The address of a text between "!" marks; none for any other text (a lone "!" included).
std::optional<std::string> addressForm(const std::string& text);

}  // namespace brenmoor::data::search
