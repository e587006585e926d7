#pragma once
// A failed property check in a harness: names the check, prints the input (C-escaped, the first 4000
// bytes) so that the case can be turned into a test, and aborts like a crash would.

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void fuzzRequire(bool ok, const char* harness, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s for input of %zu bytes:\n\"", harness, what, input.size());
  for (unsigned char c : input.substr(0, 4000)) {
    if (c == '"' || c == '\\') {
      std::fprintf(stderr, "\\%c", c);
    } else if (c >= 32 && c < 127) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x\"\"", c);
    }
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}
