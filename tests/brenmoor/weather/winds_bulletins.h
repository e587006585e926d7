#pragma once
// Winds-aloft bulletins as the data service sends them, made in the test: the heading lines, the
// column header, then one fixed-column line per station.

#include <array>
#include <string>
#include <vector>

namespace brenmoor::test {

// The groups of 3,000 to 39,000 ft (Pacific lines use the first six).
using Groups = std::array<std::string, 9>;

inline const std::string kContinentalHeader = "FT  3000    6000    9000   12000   18000   24000  30000  34000  39000";
inline const std::string kPacificHeader = "FT  1000    2000    3000    6000    9000   12000   15000   18000   24000";

inline std::string placed(std::string line, std::size_t at, const std::string& text) {
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
  return line;
}

inline std::string continentalLine(const std::string& code, const Groups& g) {
  static constexpr std::size_t kAt[] = {4, 9, 17, 25, 33, 41, 49, 56, 63};
  std::string line = code;
  for (std::size_t i = 0; i < 9; ++i) line = placed(line, kAt[i], g[i]);
  return line;
}

// Columns of 1,000 and 2,000 ft and of 15,000 ft hold groups the reader does not take.
inline std::string pacificLine(const std::string& code, const Groups& g) {
  static constexpr std::size_t kAt[] = {19, 24, 32, 40, 56, 64};
  std::string line = placed(placed(placed(code, 4, "0710"), 12, "0712"), 48, "0910-02");
  for (std::size_t i = 0; i < 6; ++i) line = placed(line, kAt[i], g[i]);
  return line;
}

inline std::string windsBulletin(const std::string& heading, const std::string& header,
                                 const std::vector<std::string>& lines, const std::vector<std::string>& before = {}) {
  std::string out = "000\n" + heading + "\nFD1US1\nDATA BASED ON 251200Z\n";
  out += "VALID 251800Z   FOR USE 1400-2100Z. TEMPS NEG ABV 24000\n\n";
  // Lines ahead of the column header are never data, whatever they look like.
  for (const auto& l : before) out += l + "\n";
  if (!header.empty()) out += "  " + header + "  \n";
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace brenmoor::test
