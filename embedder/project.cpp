/*
 * Holds the settings a view needs to start an app: the app library's path, the assets folder and
 * the entry-point arguments. A new project gets defaults beside the running program, and the
 * setters replace them with copies. The project owns its strings, and the getters lend them out.
 */
#include <string>

#include "embedder/embedder.h"

struct _BrenmoorProject {
  GObject parent_instance;
  gchar* app_library_path;
  gchar* assets_path;
  // Null-terminated and not null itself, even without arguments, so its length can be taken
  // without a check.
  gchar** entrypoint_arguments;
};

G_DEFINE_TYPE(BrenmoorProject, brenmoor_project, G_TYPE_OBJECT)

namespace {

// The folder of the running program, so that a build or install folder runs as it lies.
std::string programFolder() {
  // Reads the link to the running executable, so the result doesn't depend on the working
  // directory. If that fails, "." makes the default paths relative to it.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (exe == nullptr) return ".";
  gchar* dir = g_path_get_dirname(exe);
  std::string result = dir;
  g_free(dir);
  g_free(exe);
  return result;
}

void brenmoor_project_finalize(GObject* object) {
  BrenmoorProject* self = BRENMOOR_PROJECT(object);
  g_free(self->app_library_path);
  g_free(self->assets_path);
  g_strfreev(self->entrypoint_arguments);
  G_OBJECT_CLASS(brenmoor_project_parent_class)->finalize(object);
}

}  // namespace

static void brenmoor_project_class_init(BrenmoorProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = brenmoor_project_finalize;
}

// For a program at /opt/demo/run the defaults are /opt/demo/lib/libbrenmoor_app.so and
// /opt/demo/data/assets. Neither is checked for existence here.
static void brenmoor_project_init(BrenmoorProject* self) {
  const std::string folder = programFolder();
  self->app_library_path = g_build_filename(folder.c_str(), "lib", "libbrenmoor_app.so", nullptr);
  self->assets_path = g_build_filename(folder.c_str(), "data", "assets", nullptr);
  // One zeroed element is an empty list: just the terminator.
  self->entrypoint_arguments = g_new0(gchar*, 1);
}

BrenmoorProject* brenmoor_project_new(void) {
  return BRENMOOR_PROJECT(g_object_new(BRENMOOR_TYPE_PROJECT, nullptr));
}

// Copies the whole array; null resets it to the empty list.
void brenmoor_project_set_entrypoint_arguments(BrenmoorProject* project, char** arguments) {
  g_return_if_fail(BRENMOOR_IS_PROJECT(project));
  g_strfreev(project->entrypoint_arguments);
  project->entrypoint_arguments = arguments ? g_strdupv(arguments) : g_new0(gchar*, 1);
}

// The array stays the project's and is valid until the next set or the project's end.
const char* const* brenmoor_project_get_entrypoint_arguments(BrenmoorProject* project) {
  g_return_val_if_fail(BRENMOOR_IS_PROJECT(project), nullptr);
  return project->entrypoint_arguments;
}

// A null path is refused and the earlier one kept.
void brenmoor_project_set_app_library_path(BrenmoorProject* project, const char* path) {
  g_return_if_fail(BRENMOOR_IS_PROJECT(project) && path != nullptr);
  g_free(project->app_library_path);
  project->app_library_path = g_strdup(path);
}

const char* brenmoor_project_get_app_library_path(BrenmoorProject* project) {
  g_return_val_if_fail(BRENMOOR_IS_PROJECT(project), nullptr);
  return project->app_library_path;
}

void brenmoor_project_set_assets_path(BrenmoorProject* project, const char* path) {
  g_return_if_fail(BRENMOOR_IS_PROJECT(project) && path != nullptr);
  g_free(project->assets_path);
  project->assets_path = g_strdup(path);
}

const char* brenmoor_project_get_assets_path(BrenmoorProject* project) {
  g_return_val_if_fail(BRENMOOR_IS_PROJECT(project), nullptr);
  return project->assets_path;
}
