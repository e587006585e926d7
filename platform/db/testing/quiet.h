#pragma once
// Test helper: waits until the database thread has nothing left to do.

#include <chrono>

namespace platform::testing {

// Turns the main loop until every database job issued so far has run and been answered, and so has
// every job those answers issued in turn (a settings write awaits one job, then starts the next).
// Returns false when work is still arriving after the limit.
bool runUntilDatabaseQuiet(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace platform::testing
