#include "platform/async/task.h"

#include <glib.h>

namespace platform {

namespace {
gboolean runPosted(gpointer data) {
  auto* fn = static_cast<std::function<void()>*>(data);
  (*fn)();
  return G_SOURCE_REMOVE;
}
void freePosted(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void postToMain(std::function<void()> fn) {
  // An idle source on the default context: it runs from a fresh dispatch even when called on the
  // main thread, so completion never re-enters the code that completed.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runPosted, new std::function<void()>(std::move(fn)), freePosted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

Task<void> delay(unsigned ms) {
  Completer<void> done;
  auto* holder = new Completer<void>(done);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer data) -> gboolean {
        static_cast<Completer<void>*>(data)->complete();
        return G_SOURCE_REMOVE;
      },
      holder, [](gpointer data) { delete static_cast<Completer<void>*>(data); });
  return done.task();
}

Task<void> yieldToMain() {
  Completer<void> done;
  postToMain([done]() mutable { done.complete(); });
  return done.task();
}

}  // namespace platform
