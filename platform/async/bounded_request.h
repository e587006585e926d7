#pragma once
// One GLib asynchronous call bounded in time, bridged into a Task.
//
// The GLib callback and a main-loop time-out share the request: whichever comes first settles the
// completer. On the time-out the call's GCancellable is cancelled; GLib still calls the callback,
// which frees the request. So nothing waits past the bound, and nothing is freed twice.
//
// Usage: auto* r = new BoundedRequest<T>(ms); start the call with r->cancellable and r as user data;
// in the callback complete or fail it and `delete r`.

#include <gio/gio.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/async/task.h"

namespace platform {

template <typename T>
struct BoundedRequest {
  platform::Completer<T> completer;
  GCancellable* cancellable = g_cancellable_new();
  guint timeoutId = 0;
  std::string timeoutMessage;

  BoundedRequest(unsigned timeoutMs, std::string whatTimedOut) : timeoutMessage(std::move(whatTimedOut)) {
    timeoutId = g_timeout_add(timeoutMs, &BoundedRequest::onTimeout, this);
  }
  ~BoundedRequest() {
    if (timeoutId) g_source_remove(timeoutId);
    g_object_unref(cancellable);
  }
  BoundedRequest(const BoundedRequest&) = delete;
  BoundedRequest& operator=(const BoundedRequest&) = delete;

  static gboolean onTimeout(gpointer data) {
    auto* self = static_cast<BoundedRequest*>(data);
    self->timeoutId = 0;
    self->completer.fail(std::make_exception_ptr(std::runtime_error(self->timeoutMessage)));
    g_cancellable_cancel(self->cancellable);
    return G_SOURCE_REMOVE;
  }

  // Fails the request with the GLib error (and frees it).
  void fail(GError* error, const char* fallback) {
    completer.fail(std::make_exception_ptr(std::runtime_error(error ? error->message : fallback)));
    if (error) g_error_free(error);
  }
};

}  // namespace platform
