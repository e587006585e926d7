#pragma once
// The embedder as the host program and the native plug-ins see it: the project description, the
// view that runs the app library, the plug-in registry and the plug-ins' side of message channels.
// The app library's side is embedder/app_api.h. All of it belongs to the main thread, except
// brenmoor_method_call_respond_*, which may be called from any thread.

#include <gtk/gtk.h>

#include "embedder/app_api.h"

G_BEGIN_DECLS

// ---- Project description: where the app library and its assets lie, and the entry arguments.

#define BRENMOOR_TYPE_PROJECT (brenmoor_project_get_type())
G_DECLARE_FINAL_TYPE(BrenmoorProject, brenmoor_project, BRENMOOR, PROJECT, GObject)

// A project with the default locations beside the running program: "lib/libbrenmoor_app.so" and
// "data/assets". The entry-point arguments start empty.
BrenmoorProject* brenmoor_project_new(void);

// Copies the NULL-terminated list (NULL means none).
void brenmoor_project_set_entrypoint_arguments(BrenmoorProject* project, char** arguments);
// The kept list, NULL-terminated, never NULL; owned by the project.
const char* const* brenmoor_project_get_entrypoint_arguments(BrenmoorProject* project);

// The locations can be changed before a view is made for the project (a test points them at a
// stand-in app library); the host keeps the defaults.
void brenmoor_project_set_app_library_path(BrenmoorProject* project, const char* path);
const char* brenmoor_project_get_app_library_path(BrenmoorProject* project);
void brenmoor_project_set_assets_path(BrenmoorProject* project, const char* path);
const char* brenmoor_project_get_assets_path(BrenmoorProject* project);

// ---- The view: a widget that loads the app library, calls its entry routine and lets it fill the
// view. The library is loaded, and the entry routine called, from the main loop after the view is
// made, so that the plug-ins registered right after making the view are there when the app starts.
// A library that cannot be loaded leaves a plain message in the view.

#define BRENMOOR_TYPE_VIEW (brenmoor_view_get_type())
G_DECLARE_FINAL_TYPE(BrenmoorView, brenmoor_view, BRENMOOR, VIEW, GtkEventBox)

BrenmoorView* brenmoor_view_new(BrenmoorProject* project);
BrenmoorProject* brenmoor_view_get_project(BrenmoorView* view);
// True once the entry routine has returned; the text of the load failure, if any, else NULL.
gboolean brenmoor_view_app_started(BrenmoorView* view);
const char* brenmoor_view_get_start_error(BrenmoorView* view);

// ---- Plug-in registry: the view hands out one registrar per plug-in, by the plug-in's name.

typedef struct BrenmoorPluginRegistry BrenmoorPluginRegistry;
BrenmoorPluginRegistry* brenmoor_view_get_registry(BrenmoorView* view);

#define BRENMOOR_TYPE_PLUGIN_REGISTRAR (brenmoor_plugin_registrar_get_type())
G_DECLARE_FINAL_TYPE(BrenmoorPluginRegistrar, brenmoor_plugin_registrar, BRENMOOR, PLUGIN_REGISTRAR, GObject)

// A new reference; release it with g_object_unref once the plug-in has registered.
BrenmoorPluginRegistrar* brenmoor_plugin_registry_get_registrar_for_plugin(BrenmoorPluginRegistry* registry,
                                                                            const char* plugin_name);
const char* brenmoor_plugin_registrar_get_name(BrenmoorPluginRegistrar* registrar);
// The view (NULL once it is destroyed) and the project's assets folder.
GtkWidget* brenmoor_plugin_registrar_get_view(BrenmoorPluginRegistrar* registrar);
const char* brenmoor_plugin_registrar_get_assets_path(BrenmoorPluginRegistrar* registrar);

// ---- The plug-ins' side of message channels.

// One incoming call. The handler must answer it exactly once, now or later, with one of the
// respond functions; answering frees it.
typedef struct BrenmoorMethodCall BrenmoorMethodCall;
const char* brenmoor_method_call_get_method(BrenmoorMethodCall* call);
// The arguments as JSON text, already checked to be well formed.
const char* brenmoor_method_call_get_args(BrenmoorMethodCall* call);
void brenmoor_method_call_respond_success(BrenmoorMethodCall* call, const char* result_json);
void brenmoor_method_call_respond_error(BrenmoorMethodCall* call, const char* code, const char* message);
void brenmoor_method_call_respond_not_implemented(BrenmoorMethodCall* call);

typedef void (*BrenmoorMethodHandler)(BrenmoorMethodCall* call, gpointer user_data);

// Registers the handler of a channel, replacing any earlier one (whose destroy is called). When the
// view is destroyed every handler's destroy is called with its user_data; answers given after that
// are dropped.
void brenmoor_plugin_registrar_set_method_handler(BrenmoorPluginRegistrar* registrar, const char* channel,
                                                  BrenmoorMethodHandler handler, gpointer user_data,
                                                  GDestroyNotify destroy);

G_END_DECLS
