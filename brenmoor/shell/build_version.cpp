/*
 * Gets a version text out of a YAML file, with "Unknown" as the result when that fails.
 * readBuildVersion() starts an asynchronous GIO load and returns its task without waiting; the
 * load's callback parses the contents and completes the task.
 */
#include "brenmoor/shell/build_version.h"

#include <gio/gio.h>
#include <yaml-cpp/yaml.h>

#include <memory>

#include "platform/log/log.h"

namespace brenmoor {

std::string parseBuildVersion(const std::string& yamlText) {
  try {
    const YAML::Node root = YAML::Load(yamlText);
    if (!root.IsMap()) return kUnknownVersion;
    const YAML::Node version = root["version"];
    if (!version || !version.IsScalar()) return kUnknownVersion;
    // The scalar's text is taken as written, so 1.10 stays "1.10" and does not become 1.1.
    const std::string text = version.Scalar();
    return text.empty() ? kUnknownVersion : text;
  } catch (const YAML::Exception&) {
    platform::log::exception("reading the build description", std::current_exception(), true);
    return kUnknownVersion;
  }
}

platform::Task<std::string> readBuildVersion(std::string path) {
  auto completer = std::make_shared<platform::Completer<std::string>>();
  GFile* file = g_file_new_for_path(path.c_str());
  // Carries a share of the completer through the C callback's void pointer; the unique_ptr in the
  // callback takes it back and deletes it on both paths.
  auto* hold = new std::shared_ptr<platform::Completer<std::string>>(completer);
  g_file_load_contents_async(
      file, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<platform::Completer<std::string>>> done(
            static_cast<std::shared_ptr<platform::Completer<std::string>>*>(data));
        char* contents = nullptr;
        gsize length = 0;
        if (g_file_load_contents_finish(G_FILE(source), result, &contents, &length, nullptr, nullptr)) {
          (*done)->complete(parseBuildVersion(std::string(contents, length)));
          g_free(contents);
        } else {
          (*done)->complete(std::string(kUnknownVersion));
        }
      },
      hold);
  // The running load keeps its own reference to the file, so this one can go now.
  g_object_unref(file);
  return completer->task();
}

}  // namespace brenmoor
