#include "platform/async/testing/run_loop.h"

#include <glib.h>

namespace platform::testing {

bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  const gint64 end = g_get_monotonic_time() + limit.count() * 1000;
  GMainContext* ctx = g_main_context_default();
  while (!pred()) {
    if (g_get_monotonic_time() >= end) return pred();
    // Wake at least every 10 ms so the limit is honoured while nothing is due.
    guint timer = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_main_context_iteration(ctx, TRUE);
    GSource* s = g_main_context_find_source_by_id(ctx, timer);
    if (s) g_source_destroy(s);
  }
  return true;
}

void runFor(std::chrono::milliseconds time) {
  const gint64 end = g_get_monotonic_time() + time.count() * 1000;
  runUntil([&] { return g_get_monotonic_time() >= end; }, time + std::chrono::milliseconds(50));
}

void runPending() {
  // Bounded, so that a source that is always ready cannot hold the caller here.
  for (int i = 0; i < 100000 && g_main_context_iteration(g_main_context_default(), FALSE); ++i) {
  }
}

}  // namespace platform::testing
