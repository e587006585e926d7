#include "platform/text/utf8.h"

namespace platform::text {

namespace {

struct Unit {
  std::size_t length;  // bytes taken: the whole sequence, or the maximal invalid subpart
  bool valid;
};

// Decodes the sequence at `i` (which must be < s.size()). An invalid sequence is reported with the
// length of its maximal subpart: the lead byte and the continuation bytes that could still have
// formed a valid sequence, so that a broken sequence never swallows a following valid one.
Unit decodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {1, true};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
    else if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;       // no overlong forms
    else if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }
  std::size_t taken = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (i + taken >= s.size()) return {taken, false};
    const auto b = static_cast<unsigned char>(s[i + taken]);
    const unsigned char l = k == 0 ? lo : 0x80;
    const unsigned char h = k == 0 ? hi : 0xBF;
    if (b < l || b > h) return {taken, false};
    ++taken;
  }
  return {taken, true};
}

}  // namespace

std::string cutCodePoints(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < n && i < s.size(); ++count) i += decodeAt(s, i).length;
  return std::string(s.substr(0, i));
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string makeValidUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Unit u = decodeAt(bytes, i);
    if (u.valid) out.append(bytes.substr(i, u.length));
    else out.append(kReplacement);
    i += u.length;
  }
  return out;
}

std::size_t codePointCount(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeAt(s, i).length) ++count;
  return count;
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, most of any text, need no decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Unit u = decodeAt(bytes, i);
    if (!u.valid) return false;
    i += u.length;
  }
  return true;
}

}  // namespace platform::text
