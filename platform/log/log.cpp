/*
 * Sends messages to GLib's structured log through one helper, and turns exceptions into text for
 * it.
 */
#include "platform/log/log.h"

#include <glib.h>

#include <stdexcept>
#include <string>

namespace platform::log {
namespace {

// The copy supplies the terminating null that a string_view may lack, and "%s" keeps percent signs
// in a message from being read as a format.
void write(GLogLevelFlags level, std::string_view message) {
  std::string text(message);
  g_log_structured(kDomain, level, "MESSAGE", "%s", text.c_str());
}

}  // namespace

void debug(std::string_view message) { write(G_LOG_LEVEL_DEBUG, message); }
void info(std::string_view message) { write(G_LOG_LEVEL_INFO, message); }
void warning(std::string_view message) { write(G_LOG_LEVEL_WARNING, message); }

std::string describe(const std::exception_ptr& e) {
  // Rethrowing a null exception_ptr is undefined, so it is answered first.
  if (!e) return "no error";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

void exception(std::string_view what, const std::exception_ptr& e, bool asWarning) {
  std::string text(what);
  text += ": ";
  text += describe(e);
  write(asWarning ? G_LOG_LEVEL_WARNING : G_LOG_LEVEL_DEBUG, text);
}

}  // namespace platform::log
