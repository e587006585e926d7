/*
 * Carries method calls from the app library to plug-in handlers and brings the answers back. A
 * call enters through the function table, is checked as JSON, waits for a turn of the main loop,
 * and reaches its channel's handler as a heap-allocated call object. The handler gives that object
 * back through one of the C respond functions, which queue the reply text for the app's callback.
 * Weak engine pointers travel with queued work, so whatever is still pending when the engine ends
 * is dropped.
 */
#include "embedder/engine.h"

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

struct BrenmoorAppBinding {
  std::weak_ptr<embedder::Engine> engine;
  std::string assetsPath;
  BrenmoorEmbedderApi api{};
};

// Holds its own reference on the context, so a plug-in can still answer after the engine has been
// destroyed; the weak pointer then stops the reply.
struct BrenmoorMethodCall {
  std::weak_ptr<embedder::Engine> engine;
  GMainContext* context = nullptr;
  std::string method;
  std::string args;
  BrenmoorReplyCallback callback = nullptr;
  void* userData = nullptr;
};

namespace embedder {
namespace {

// Runs fn on a later turn of the context's loop; safe from any thread.
void post(GMainContext* context, std::function<void()> fn) {
  // A GSource callback carries a single pointer, so the closure moves to the heap. The source's
  // destroy notify frees it, which also covers a source removed before it ran.
  auto* boxed = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority than GTK's redraws; at default priority a call doesn't
  // wait behind them.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  // The context holds its own reference after the attach, so ours can go.
  g_source_unref(source);
}

// Delivers an answer unless the engine has gone in the meantime.
void deliver(GMainContext* context, std::weak_ptr<Engine> engine, BrenmoorReplyCallback callback, void* userData,
             std::string reply) {
  if (callback == nullptr) return;
  post(context, [engine = std::move(engine), callback, userData, reply = std::move(reply)] {
    if (engine.lock()) callback(reply.c_str(), userData);
  });
}

// Consumes the call: it is freed on return, so a handler may answer each call only once and must
// not touch it, or texts read from it, afterwards.
void respond(BrenmoorMethodCall* call, std::string reply) {
  std::unique_ptr<BrenmoorMethodCall> owned(call);
  deliver(owned->context, owned->engine, owned->callback, owned->userData, std::move(reply));
  g_main_context_unref(owned->context);
}

// Bindings are handed to the app library, which is never unloaded and may keep them; they live
// for the process and only forget their engine.
std::vector<std::unique_ptr<BrenmoorAppBinding>>& bindings() {
  static std::vector<std::unique_ptr<BrenmoorAppBinding>> all;
  return all;
}

GtkContainer* apiContainer(BrenmoorAppBinding* binding) {
  auto engine = binding->engine.lock();
  return engine ? GTK_CONTAINER(engine->view()) : nullptr;
}

const char* apiAssetsPath(BrenmoorAppBinding* binding) { return binding->assetsPath.c_str(); }

// Once the engine is gone the call is dropped and the callback never runs. Null arguments become
// the JSON text "null", which passes the check in invoke.
void apiInvoke(BrenmoorAppBinding* binding, const char* channel, const char* method, const char* argsJson,
               BrenmoorReplyCallback callback, void* userData) {
  auto engine = binding->engine.lock();
  if (!engine) return;
  engine->invoke(channel ? channel : "", method ? method : "", argsJson ? argsJson : "null", callback, userData);
}

}  // namespace

// For example, code "no_channel" and message "no channel named x" give
// {"error":{"code":"no_channel","message":"no channel named x"}}.
std::string errorReply(const std::string& code, const std::string& message) {
  return nlohmann::json{{"error", {{"code", code}, {"message", message}}}}.dump();
}

// Takes the default context of the constructing thread; handlers and reply callbacks run on that
// context's loop.
Engine::Engine(GtkWidget* view, std::string assetsPath)
    : view_(view), assetsPath_(std::move(assetsPath)), context_(g_main_context_ref_thread_default()) {}

Engine::~Engine() {
  // The map is emptied before any destroy runs, so the loop walks a local copy that nothing
  // reached from a destroy can change.
  auto handlers = std::move(handlers_);
  handlers_.clear();
  for (auto& [name, h] : handlers) {
    if (h.destroy) h.destroy(h.userData);
  }
  g_main_context_unref(context_);
}

void Engine::setHandler(const std::string& channel, BrenmoorMethodHandler handler, gpointer userData,
                        GDestroyNotify destroy) {
  Handler old;
  auto it = handlers_.find(channel);
  if (it != handlers_.end()) old = it->second;
  handlers_[channel] = Handler{handler, userData, destroy};
  // Runs only after the new handler is in place, so a destroy that causes further calls to
  // setHandler meets a consistent map.
  if (old.destroy) old.destroy(old.userData);
}

void Engine::invoke(const std::string& channel, const std::string& method, const std::string& argsJson,
                    BrenmoorReplyCallback callback, void* userData) {
  if (!nlohmann::json::accept(argsJson)) {
    // Even this early refusal is posted, so the callback does not run inside the caller's own
    // invoke.
    deliver(context_, weak_from_this(), callback, userData,
            errorReply("bad_arguments", "the arguments are not JSON text"));
    return;
  }
  post(context_, [weak = weak_from_this(), channel, method, argsJson, callback, userData] {
    if (auto self = weak.lock()) self->dispatch(channel, method, argsJson, callback, userData);
  });
}

void Engine::dispatch(const std::string& channel, const std::string& method, const std::string& argsJson,
                      BrenmoorReplyCallback callback, void* userData) {
  auto it = handlers_.find(channel);
  // A channel registered with a null function answers like an unknown one, though its destroy is
  // still kept and called.
  if (it == handlers_.end() || it->second.fn == nullptr) {
    deliver(context_, weak_from_this(), callback, userData, errorReply("no_channel", "no channel named " + channel));
    return;
  }
  auto* call = new BrenmoorMethodCall{weak_from_this(), g_main_context_ref(context_), method, argsJson, callback,
                                      userData};
  // The handler owns the call until it answers.
  it->second.fn(call, it->second.userData);
}

// Builds the table on first use and returns the same one afterwards. The engine must already be
// owned by a shared_ptr, or the weak pointer stored here would be empty.
const BrenmoorEmbedderApi* Engine::appApi() {
  if (binding_ == nullptr) {
    auto binding = std::make_unique<BrenmoorAppBinding>();
    binding->engine = weak_from_this();
    binding->assetsPath = assetsPath_;
    binding->api.struct_size = sizeof(BrenmoorEmbedderApi);
    binding->api.binding = binding.get();
    binding->api.container = apiContainer;
    binding->api.assets_path = apiAssetsPath;
    binding->api.invoke_method = apiInvoke;
    // Moving the unique_ptr leaves the heap object where it is, so this pointer and api.binding
    // stay valid as the list grows.
    binding_ = binding.get();
    bindings().push_back(std::move(binding));
  }
  return &binding_->api;
}

}  // namespace embedder

extern "C" {

const char* brenmoor_method_call_get_method(BrenmoorMethodCall* call) { return call->method.c_str(); }

const char* brenmoor_method_call_get_args(BrenmoorMethodCall* call) { return call->args.c_str(); }

// The text {"n":1} is answered as {"result":{"n":1}}, and a null pointer as {"result":null}.
void brenmoor_method_call_respond_success(BrenmoorMethodCall* call, const char* result_json) {
  // With exceptions turned off, malformed text yields a discarded value instead of throwing
  // through the C interface.
  auto result = nlohmann::json::parse(result_json ? result_json : "null", nullptr, false);
  if (result.is_discarded()) {
    embedder::respond(call, embedder::errorReply("bad_result", "the plug-in answered with malformed JSON"));
    return;
  }
  embedder::respond(call, nlohmann::json{{"result", result}}.dump());
}

void brenmoor_method_call_respond_error(BrenmoorMethodCall* call, const char* code, const char* message) {
  embedder::respond(call, embedder::errorReply(code ? code : "error", message ? message : ""));
}

void brenmoor_method_call_respond_not_implemented(BrenmoorMethodCall* call) {
  std::string text = "the channel has no method " + call->method;
  embedder::respond(call, embedder::errorReply("not_implemented", text));
}

}  // extern "C"
