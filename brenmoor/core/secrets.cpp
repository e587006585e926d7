/*
 * Keeps secrets in a memory map in front of the Secret Service. A lookup answers from the map when
 * it can and otherwise asks the service, remembering what it finds; a store changes the map first
 * and then passes the change on. The libsecret callbacks are bridged to tasks by heap-allocated
 * requests with a time limit, and service errors are logged instead of reaching the caller.
 */
#include "brenmoor/core/secrets.h"

#include <libsecret/secret.h>

#include <memory>

#include "platform/async/bounded_request.h"
#include "platform/log/log.h"

namespace brenmoor {

using platform::Task;

namespace {

constexpr const char* kTimedOut = "the Secret Service did not answer in time";

// The single attribute "name" tells the items apart. Lookup, store and clear must all use this
// schema and attribute, or they would not address the same item.
const SecretSchema* schema() {
  // Made once and kept for the run.
  static const SecretSchema* s =
      secret_schema_new("com.olvenbury.brenmoor.Secret", SECRET_SCHEMA_NONE, "name", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return s;
}

using LookupRequest = platform::BoundedRequest<std::optional<std::string>>;
using WriteRequest = platform::BoundedRequest<bool>;

Task<std::optional<std::string>> serviceLookup(const std::string& name, unsigned timeoutMs) {
  auto request = std::make_unique<LookupRequest>(timeoutMs, kTimedOut);
  // The task and the cancellable are taken out before the call, because release() empties the
  // pointer and the order in which arguments are evaluated is unspecified.
  auto task = request->completer.task();
  GCancellable* cancellable = request->cancellable;
  secret_password_lookup(
      schema(), cancellable,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes back the ownership given up by release(), so the request is freed on each path out
        // of the callback.
        std::unique_ptr<LookupRequest> request(static_cast<LookupRequest*>(data));
        GError* error = nullptr;
        gchar* value = secret_password_lookup_finish(result, &error);
        if (error) {
          request->fail(error, "Secret Service error");
        } else if (value) {
          request->completer.complete(std::optional<std::string>(value));
        } else {
          // A null value without an error means that the service answered but holds no such
          // secret.
          request->completer.complete(std::optional<std::string>());
        }
        if (value) secret_password_free(value);
      },
      request.release(), "name", name.c_str(), nullptr);
  return task;
}

Task<bool> serviceWrite(const std::string& name, const std::string& value, unsigned timeoutMs) {
  auto request = std::make_unique<WriteRequest>(timeoutMs, kTimedOut);
  auto task = request->completer.task();
  GCancellable* cancellable = request->cancellable;
  auto done = [](GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<WriteRequest> request(static_cast<WriteRequest*>(data));
    GError* error = nullptr;
    // Both finish functions take the same result kind.
    const gboolean ok = secret_password_store_finish(result, &error);
    if (error) {
      request->fail(error, "Secret Service error");
    } else {
      request->completer.complete(ok != FALSE);
    }
  };
  // An empty value means removal. Clearing an item that does not exist is no error: it completes
  // the task with false.
  if (value.empty()) {
    secret_password_clear(
        schema(), cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<WriteRequest> request(static_cast<WriteRequest*>(data));
          GError* error = nullptr;
          const gboolean removed = secret_password_clear_finish(result, &error);
          if (error) {
            request->fail(error, "Secret Service error");
          } else {
            request->completer.complete(removed != FALSE);
          }
        },
        request.release(), "name", name.c_str(), nullptr);
  } else {
    // The label is only for display; lookups match the "name" attribute.
    const std::string label = "Tarlow: " + name;
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), cancellable, done,
                          request.release(), "name", name.c_str(), nullptr);
  }
  return task;
}

}  // namespace

Secrets& Secrets::instance() {
  static Secrets* instance = new Secrets();  // lives for the whole run
  return *instance;
}

// A secret that is not found is not remembered, so the next lookup asks the service again.
Task<std::optional<std::string>> Secrets::lookup(std::string name) {
  if (auto it = memory_.find(name); it != memory_.end()) co_return it->second;
  std::optional<std::string> value;
  try {
    auto found = serviceLookup(name, timeoutMs_);
    value = co_await found;
  } catch (const std::exception&) {
    platform::log::exception("looking up the secret " + name, std::current_exception());
    co_return std::nullopt;  // no Secret Service: nothing kept from earlier runs
  }
  // A store may have run while this lookup was waiting. If the service returns "old" but "new" was
  // stored meanwhile, the map already holds "new", which is kept and returned.
  if (value && !memory_.contains(name)) memory_[name] = *value;
  co_return memory_.contains(name) ? std::optional<std::string>(memory_[name]) : value;
}

Task<void> Secrets::store(std::string name, std::string value) {
  // The map changes before the first wait, so a lookup made while the service is still busy
  // already sees the new value.
  if (value.empty()) {
    memory_.erase(name);
  } else {
    memory_[name] = value;
  }
  try {
    auto written = serviceWrite(name, value, timeoutMs_);
    co_await written;
  } catch (const std::exception&) {
    // Kept in memory for this run only.
    platform::log::exception("storing the secret " + name, std::current_exception(), true);
  }
}

}  // namespace brenmoor
