#pragma once
// Test helper: collects the lines the program writes to its structured log (domain "brenmoor").
//
// GLib takes one log writer per process, so the first capture installs a writer for the rest of the
// run; it hands every line on to GLib's default writer as well, and keeps a copy of the program's
// own lines while a capture exists. Captures may be made and dropped freely after that. A test
// program that installs its own writer cannot use this helper.

#include <glib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::testing {

class LogCapture {
 public:
  struct Line {
    GLogLevelFlags level;
    std::string message;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines written since the capture began (or was cleared), oldest first.
  std::vector<Line> lines() const;
  // How many of them are at the level and contain the text.
  std::size_t count(GLogLevelFlags level, std::string_view text) const;
  void clear();
};

}  // namespace platform::testing
