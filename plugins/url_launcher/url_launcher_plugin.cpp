/*
 * Each call on the channel is checked before anything is opened: the method name, then the JSON
 * arguments, then the address itself. A call that fails a check is answered at once. One that
 * passes travels as user data through GLib's asynchronous launch and is answered in the completion
 * callback, so every path through the handler and callback gives one answer.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include <nlohmann/json.hpp>
#include <string>

namespace url_launcher {
namespace {

// Made at registration and passed to each call as user data; the release function given there
// drops the reference and frees it.
struct Plugin {
  BrenmoorPluginRegistrar* registrar;  // a reference of our own, for the view's display
};

void onLaunched(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<BrenmoorMethodCall*>(data);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    brenmoor_method_call_respond_success(call, "true");
  } else {
    // The message belongs to the error, so the answer must go out before the error is freed below.
    brenmoor_method_call_respond_error(call, "launch_failed", error ? error->message : "the address was not opened");
  }
  if (error) g_error_free(error);
}

void handle(BrenmoorMethodCall* call, gpointer data) {
  auto* plugin = static_cast<Plugin*>(data);
  if (g_strcmp0(brenmoor_method_call_get_method(call), "launch") != 0) {
    brenmoor_method_call_respond_not_implemented(call);
    return;
  }
  // With exceptions turned off, malformed JSON gives a discarded value that is not an object, so
  // the next check answers it as "bad_arguments".
  const auto args = nlohmann::json::parse(brenmoor_method_call_get_args(call), nullptr, false);
  // The order matters: indexing a const object by a key it lacks is undefined, so contains() must
  // come first.
  if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
    brenmoor_method_call_respond_error(call, "bad_arguments", "\"url\" must be a string");
    return;
  }
  const std::string url = args["url"].get<std::string>();
  if (!isWebAddress(url.c_str())) {
    brenmoor_method_call_respond_error(call, "bad_arguments", "only http and https addresses are opened");
    return;
  }
  GAppLaunchContext* context = nullptr;
  GtkWidget* view = brenmoor_plugin_registrar_get_view(plugin->registrar);
  // The context ties the launch to the display the view is on; without a view the launch goes
  // ahead with none.
  if (view) context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gtk_widget_get_display(view)));
  g_app_info_launch_default_for_uri_async(url.c_str(), context, nullptr, onLaunched, call);
  if (context) g_object_unref(context);
}

}  // namespace

bool isWebAddress(const char* url) {
  if (url == nullptr) return false;
  // Parsing accepts only absolute addresses, so "example.org/page" gives null here, and a parsed
  // address has a scheme to compare.
  GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok = (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
                  host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return ok;
}

}  // namespace url_launcher

void url_launcher_plugin_register_with_registrar(BrenmoorPluginRegistrar* registrar) {
  auto* plugin = new url_launcher::Plugin{BRENMOOR_PLUGIN_REGISTRAR(g_object_ref(registrar))};
  brenmoor_plugin_registrar_set_method_handler(registrar, url_launcher::kChannel, url_launcher::handle, plugin,
                                               [](gpointer data) {
                                                 auto* p = static_cast<url_launcher::Plugin*>(data);
                                                 g_object_unref(p->registrar);
                                                 delete p;
                                               });
}
