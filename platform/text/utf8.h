#pragma once
// UTF-8 helpers for text that comes from outside (receivers, downloads, files).
// "Valid" means well-formed UTF-8 per RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// The first `n` code points of `s`, never splitting a sequence. Each maximal invalid subsequence
// counts as one code point (as it would become one U+FFFD) and is kept as it is (run makeValidUtf8
// first when the input is untrusted).
std::string cutCodePoints(std::string_view s, std::size_t n);

// ISO-8859-1 bytes to UTF-8 (every byte maps to the code point of its value).
std::string latin1ToUtf8(std::string_view bytes);

// `bytes` with each maximal invalid subsequence replaced by U+FFFD (the WHATWG/Unicode "best
// practice" substitution). Valid input is returned unchanged.
std::string makeValidUtf8(std::string_view bytes);

// Number of code points; each maximal invalid subsequence counts as one.
std::size_t codePointCount(std::string_view s);

// True when `bytes` is well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace platform::text
