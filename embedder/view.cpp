/*
 * Provides the GTK widget that hosts the app and the registrars through which plug-ins attach to
 * it. Creating a view makes its engine at once but puts off loading the app library to a later
 * turn of the main loop, so the caller can register plug-in handlers first. A failed start is kept
 * as text and shown in the widget. Disposing the view drops the engine, after which the
 * registrars, which hold it weakly, answer with null.
 */
#include <gmodule.h>

#include <memory>
#include <string>
#include <vector>

#include "embedder/embedder.h"
#include "embedder/engine.h"

// The registry is the view itself seen through another type; registrars hold the engine weakly.
struct BrenmoorPluginRegistry {};

// Allocated in the view's init and freed in finalize, so it exists even after dispose, when the
// engine is already empty.
struct ViewState {
  std::shared_ptr<embedder::Engine> engine;
  // Id of the pending start, or 0 when none is waiting.
  guint startSource = 0;
  bool started = false;
  std::string startError;
};

struct _BrenmoorView {
  GtkEventBox parent_instance;
  BrenmoorProject* project;
  ViewState* state;  // owned; GObject instances are plain memory, so C++ state lives behind a pointer
};

G_DEFINE_TYPE(BrenmoorView, brenmoor_view, GTK_TYPE_EVENT_BOX)

struct _BrenmoorPluginRegistrar {
  GObject parent_instance;
  gchar* name;
  std::weak_ptr<embedder::Engine>* engine;  // owned, as above
};

G_DEFINE_TYPE(BrenmoorPluginRegistrar, brenmoor_plugin_registrar, G_TYPE_OBJECT)

namespace {

// A GtkBin holds one child, so whatever is there has to be removed before the label goes in.
void showMessage(BrenmoorView* self, const std::string& text) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(self));
  if (child) gtk_container_remove(GTK_CONTAINER(self), child);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(label), text.c_str());  // plain text, never markup
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  gtk_widget_show(label);
  gtk_container_add(GTK_CONTAINER(self), label);
}

// Loads the app library and runs its entry routine with the project's entry-point arguments. The
// library stays loaded for the life of the process: the app keeps callbacks and objects in it.
void startApp(BrenmoorView* self) {
  const char* path = brenmoor_project_get_app_library_path(self->project);
  GModule* module = g_module_open(path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  gpointer symbol = nullptr;
  // Both failures leave their text in startError, which is what the common exit below tests. Only
  // the second has a module to close.
  if (module == nullptr) {
    self->state->startError = std::string("The app library could not be loaded: ") + g_module_error();
  } else if (!g_module_symbol(module, BRENMOOR_APP_ENTRY_SYMBOL, &symbol) || symbol == nullptr) {
    self->state->startError = std::string("The app library has no entry routine: ") + path;
    g_module_close(module);
  }
  if (!self->state->startError.empty()) {
    g_warning("%s", self->state->startError.c_str());
    showMessage(self, self->state->startError);
    return;
  }
  // Done before the entry routine runs, since from then on the app may hand out pointers into the
  // library.
  g_module_make_resident(module);
  const char* const* args = brenmoor_project_get_entrypoint_arguments(self->project);
  // Counts up to the terminating null; a project without arguments gives 0.
  const int argc = static_cast<int>(g_strv_length(const_cast<gchar**>(args)));
  auto entry = reinterpret_cast<BrenmoorAppEntry>(symbol);
  entry(self->state->engine->appApi(), argc, args);
  // Set only after the entry routine has returned, so the view does not count as started while it
  // runs.
  self->state->started = true;
}

// GObject may run dispose more than once. Each step leaves a cleared field behind, so a second
// pass finds nothing to release.
void brenmoor_view_dispose(GObject* object) {
  BrenmoorView* self = BRENMOOR_VIEW(object);
  // The start callback holds the view without a reference; left in the loop, it would run on a
  // freed view.
  if (self->state->startSource != 0) {
    g_source_remove(self->state->startSource);
    self->state->startSource = 0;
  }
  // Dropping the engine tells the plug-ins (their handlers' destroy) and forgets pending answers.
  self->state->engine.reset();
  g_clear_object(&self->project);
  G_OBJECT_CLASS(brenmoor_view_parent_class)->dispose(object);
}

void brenmoor_view_finalize(GObject* object) {
  delete BRENMOOR_VIEW(object)->state;
  G_OBJECT_CLASS(brenmoor_view_parent_class)->finalize(object);
}

void brenmoor_plugin_registrar_finalize(GObject* object) {
  BrenmoorPluginRegistrar* self = BRENMOOR_PLUGIN_REGISTRAR(object);
  g_free(self->name);
  delete self->engine;
  G_OBJECT_CLASS(brenmoor_plugin_registrar_parent_class)->finalize(object);
}

}  // namespace

static void brenmoor_view_class_init(BrenmoorViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = brenmoor_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = brenmoor_view_finalize;
}

// Engine and project are still empty here; brenmoor_view_new fills them in.
static void brenmoor_view_init(BrenmoorView* self) {
  self->state = new ViewState();
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
}

// Returns a floating reference, as GTK widgets do, which the container it is added to takes over.
// The view keeps its own reference on the project until dispose.
BrenmoorView* brenmoor_view_new(BrenmoorProject* project) {
  g_return_val_if_fail(BRENMOOR_IS_PROJECT(project), nullptr);
  BrenmoorView* self = BRENMOOR_VIEW(g_object_new(BRENMOOR_TYPE_VIEW, nullptr));
  self->project = BRENMOOR_PROJECT(g_object_ref(project));
  // The assets path is copied now, so changing it on the project later has no effect on this view.
  // The library path and the arguments are read only when the start runs.
  self->state->engine =
      std::make_shared<embedder::Engine>(GTK_WIDGET(self), brenmoor_project_get_assets_path(project));
  self->state->startSource = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* view = BRENMOOR_VIEW(data);
        // Cleared first because the source ends with this callback; dispose would otherwise try to
        // remove an id that no longer exists.
        view->state->startSource = 0;
        startApp(view);
        return G_SOURCE_REMOVE;
      },
      self, nullptr);
  return self;
}

// Lent to the caller without a new reference; null once the view has been disposed.
BrenmoorProject* brenmoor_view_get_project(BrenmoorView* view) {
  g_return_val_if_fail(BRENMOOR_IS_VIEW(view), nullptr);
  return view->project;
}

gboolean brenmoor_view_app_started(BrenmoorView* view) {
  g_return_val_if_fail(BRENMOOR_IS_VIEW(view), FALSE);
  return view->state->started;
}

// Null before the start was tried and also after it succeeded; brenmoor_view_app_started tells the
// two apart. The text belongs to the view.
const char* brenmoor_view_get_start_error(BrenmoorView* view) {
  g_return_val_if_fail(BRENMOOR_IS_VIEW(view), nullptr);
  return view->state->startError.empty() ? nullptr : view->state->startError.c_str();
}

BrenmoorPluginRegistry* brenmoor_view_get_registry(BrenmoorView* view) {
  g_return_val_if_fail(BRENMOOR_IS_VIEW(view), nullptr);
  return reinterpret_cast<BrenmoorPluginRegistry*>(view);
}

static void brenmoor_plugin_registrar_class_init(BrenmoorPluginRegistrarClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = brenmoor_plugin_registrar_finalize;
}

// The weak pointer starts empty, so a registrar made without the registry behaves like one whose
// view is gone.
static void brenmoor_plugin_registrar_init(BrenmoorPluginRegistrar* self) {
  self->engine = new std::weak_ptr<embedder::Engine>();
}

// Makes a new registrar on each call, even for a name used before, and the caller owns the
// reference. It may outlive the view, since it doesn't keep the engine alive.
BrenmoorPluginRegistrar* brenmoor_plugin_registry_get_registrar_for_plugin(BrenmoorPluginRegistry* registry,
                                                                            const char* plugin_name) {
  BrenmoorView* view = reinterpret_cast<BrenmoorView*>(registry);
  // The cast above is unchecked; this test of the instance's real type is what catches a wrong
  // pointer.
  g_return_val_if_fail(BRENMOOR_IS_VIEW(view) && plugin_name != nullptr, nullptr);
  auto* registrar = BRENMOOR_PLUGIN_REGISTRAR(g_object_new(BRENMOOR_TYPE_PLUGIN_REGISTRAR, nullptr));
  registrar->name = g_strdup(plugin_name);
  *registrar->engine = view->state->engine;
  return registrar;
}

const char* brenmoor_plugin_registrar_get_name(BrenmoorPluginRegistrar* registrar) {
  g_return_val_if_fail(BRENMOOR_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  return registrar->name;
}

GtkWidget* brenmoor_plugin_registrar_get_view(BrenmoorPluginRegistrar* registrar) {
  g_return_val_if_fail(BRENMOOR_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  auto engine = registrar->engine->lock();
  return engine ? engine->view() : nullptr;
}

// The text lives inside the engine, so it must be copied if it's needed beyond the view's end.
const char* brenmoor_plugin_registrar_get_assets_path(BrenmoorPluginRegistrar* registrar) {
  g_return_val_if_fail(BRENMOOR_IS_PLUGIN_REGISTRAR(registrar), nullptr);
  auto engine = registrar->engine->lock();
  return engine ? engine->assetsPath().c_str() : nullptr;
}

// Takes charge of user_data when the view is alive: destroy runs when the channel gets another
// handler or the engine ends.
void brenmoor_plugin_registrar_set_method_handler(BrenmoorPluginRegistrar* registrar, const char* channel,
                                                  BrenmoorMethodHandler handler, gpointer user_data,
                                                  GDestroyNotify destroy) {
  g_return_if_fail(BRENMOOR_IS_PLUGIN_REGISTRAR(registrar) && channel != nullptr);
  auto engine = registrar->engine->lock();
  if (!engine) {
    // The view is gone: the plug-in is told at once, as it would have been at the view's end.
    if (destroy) destroy(user_data);
    return;
  }
  engine->setHandler(channel, handler, user_data, destroy);
}
