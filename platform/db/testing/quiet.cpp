#include "platform/db/testing/quiet.h"

#include <glib.h>

#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"

namespace platform::testing {

bool runUntilDatabaseQuiet(std::chrono::milliseconds limit) {
  const gint64 end = g_get_monotonic_time() + limit.count() * 1000;
  for (;;) {
    // The answers of the jobs drained are posted to the main loop before the thread goes idle.
    db::DbWorker::drain();
    if (!g_main_context_pending(g_main_context_default())) return true;
    if (g_get_monotonic_time() >= end) return false;
    runPending();
  }
}

}  // namespace platform::testing
