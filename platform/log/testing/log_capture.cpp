/*
 * Records the program's own log lines while at least one LogCapture exists. A process-wide writer
 * function sees each structured message, stores those of the program's domain under a mutex and
 * passes all on to GLib's default writer. Captures that overlap share one list.
 */
#include "platform/log/testing/log_capture.h"

#include <cstring>
#include <mutex>

#include "platform/log/log.h"

namespace platform::testing {
namespace {

struct Captured {
  std::mutex mutex;
  int captures = 0;
  std::vector<LogCapture::Line> lines;
};

Captured& captured() {
  static auto* c = new Captured();  // written to from any thread until the process ends
  return *c;
}

GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const char* domain = nullptr;
  const char* message = nullptr;
  for (gsize i = 0; i < count; ++i) {
    // A negative length marks a null-terminated string; fields with an explicit length are passed
    // over, as strcmp needs the terminator.
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0) {
      domain = static_cast<const char*>(fields[i].value);
    } else if (std::strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0) {
      message = static_cast<const char*>(fields[i].value);
    }
  }
  if (domain && message && std::strcmp(domain, log::kDomain) == 0) {
    auto& c = captured();
    std::lock_guard lock(c.mutex);
    if (c.captures > 0) {
      c.lines.push_back({GLogLevelFlags(level & G_LOG_LEVEL_MASK), message});
    }
  }
  return g_log_writer_default(level, fields, count, nullptr);
}

}  // namespace

LogCapture::LogCapture() {
  static std::once_flag installed;
  // GLib allows the writer to be set once per process, so it stays installed and the captures
  // count switches recording.
  std::call_once(installed, [] { g_log_set_writer_func(write, nullptr, nullptr); });
  auto& c = captured();
  std::lock_guard lock(c.mutex);
  // An inner capture keeps the lines of the outer one.
  if (c.captures++ == 0) c.lines.clear();
}

LogCapture::~LogCapture() {
  auto& c = captured();
  std::lock_guard lock(c.mutex);
  --c.captures;
}

std::vector<LogCapture::Line> LogCapture::lines() const {
  auto& c = captured();
  std::lock_guard lock(c.mutex);
  return c.lines;
}

std::size_t LogCapture::count(GLogLevelFlags level, std::string_view text) const {
  std::size_t n = 0;
  // lines() returns a copy, so the search runs without the lock.
  for (const auto& line : lines()) {
    if (line.level == level && line.message.find(text) != std::string::npos) ++n;
  }
  return n;
}

void LogCapture::clear() {
  auto& c = captured();
  std::lock_guard lock(c.mutex);
  c.lines.clear();
}

}  // namespace platform::testing
