#pragma once
// DLAC, the 6-bit character set of FIS-B text: four codes in every three bytes, most significant
// first.
//
//  code     character
//   0       end of text (3)
//   1-26    A-Z
//   27, 31  none (0)
//   28      tab; the next code is a count of blanks
//   29      record separator (30)
//   30      line feed
//   32-63   blank, punctuation and the digits, as themselves

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace brenmoor {

class Dlac {
 public:
  static constexpr int kTab = 28;
  static constexpr char kRecordSeparator = 30;
  static constexpr char kEndOfText = 3;

  // The character of one code.
  static char charOf(int code);
  // The four characters of one group, a code with no character giving '\0'.
  static std::array<char, 4> decode(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
  // Every whole group of the bytes, with each tab and its count written as that many blanks (at the
  // start of a line, where the tab only indents, as nothing). A trailing part group is not text.
  static std::string decodeText(std::span<const std::uint8_t> bytes);
  // The text before the first record separator or end of text, without characters of code 0, a
  // line feed followed by a tab and a capital letter made a single line feed, and trailing line feeds
  // and blanks dropped. An empty text is returned as it is.
  static std::string format(std::string text);
};

}  // namespace brenmoor
