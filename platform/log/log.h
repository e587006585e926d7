#pragma once
// The program's trace, through GLib's structured log under the domain "brenmoor". Debug lines show
// with G_MESSAGES_DEBUG=brenmoor (or all); "no data" answers leave one there, so a user can see why a
// feature is empty. Safe to call from any thread.

#include <exception>
#include <string>
#include <string_view>

namespace platform::log {

inline constexpr const char* kDomain = "brenmoor";

void debug(std::string_view message);
void info(std::string_view message);
void warning(std::string_view message);

// "<what>: <the exception's text>" at the given level; for catch clauses that keep going.
void exception(std::string_view what, const std::exception_ptr& e, bool asWarning = false);

// The text of an exception, or "unknown error" for one that is not a std::exception.
std::string describe(const std::exception_ptr& e);

}  // namespace platform::log
