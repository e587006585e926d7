/*
 * Unpacks 6-bit codes from groups of three bytes and maps them to characters through a table built
 * at compile time. For a whole text, decodeText comes first and expands tabs into blanks; format
 * then cuts the result at its end mark and tidies it. decode serves callers that want a single
 * group, and it leaves a tab as a tab.
 */
#include "brenmoor/weather/dlac.h"

#include <vector>

namespace brenmoor {

namespace {

constexpr std::array<char, 64> makeTable() {
  std::array<char, 64> t{};
  t[0] = Dlac::kEndOfText;
  for (int i = 1; i <= 26; ++i) t[static_cast<std::size_t>(i)] = static_cast<char>('A' + i - 1);
  t[27] = 0;
  t[28] = '\t';
  t[29] = Dlac::kRecordSeparator;
  t[30] = '\n';
  t[31] = 0;
  for (int i = 32; i < 64; ++i) t[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return t;
}

constexpr std::array<char, 64> kTable = makeTable();

}  // namespace

// The mask keeps the index inside the 64 entries whatever code is passed.
char Dlac::charOf(int code) { return kTable[static_cast<std::size_t>(code & 0x3F)]; }

// The bytes 0x04, 0x20, 0xC4 split into the codes 1, 2, 3, 4 and give "ABCD".
std::array<char, 4> Dlac::decode(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  return {charOf(b0 >> 2), charOf(((b0 & 0x03) << 4) | (b1 >> 4)), charOf(((b1 & 0x0F) << 2) | (b2 >> 6)),
          charOf(b2 & 0x3F)};
}

std::string Dlac::decodeText(std::span<const std::uint8_t> bytes) {
  // The codes are gathered before any is turned into a character, because a tab can be the last
  // code of one group and its count the first of the next.
  std::vector<int> codes;
  codes.reserve(bytes.size() / 3 * 4);
  for (std::size_t at = 0; at + 3 <= bytes.size(); at += 3) {
    const std::uint8_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2];
    codes.push_back(b0 >> 2);
    codes.push_back(((b0 & 0x03) << 4) | (b1 >> 4));
    codes.push_back(((b1 & 0x0F) << 2) | (b2 >> 6));
    codes.push_back(b2 & 0x3F);
  }
  std::string text;
  text.reserve(codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != kTab) {
      text.push_back(charOf(codes[i]));
      continue;
    }
    if (i + 1 == codes.size()) break;  // a tab without its count ends the text
    // The count is the raw code, 0 to 63, and is consumed here even when the tab writes nothing,
    // so that it is not read as a character.
    const int count = codes[++i];
    if (!text.empty() && text.back() == '\n') continue;
    text.append(static_cast<std::size_t>(count), ' ');
  }
  return text;
}

std::string Dlac::format(std::string text) {
  if (text.empty()) return text;
  const std::size_t end = text.find_first_of(std::string{kRecordSeparator, kEndOfText});
  if (end != std::string::npos) text.resize(end);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 0) continue;
    out.push_back(c);
    if (c == '\n' && i + 2 < text.size() && text[i + 1] == '\t' && text[i + 2] >= 'A' && text[i + 2] <= 'Z') i += 2;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace brenmoor
