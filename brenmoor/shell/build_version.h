#pragma once
// The version text of the packaged build description (a YAML file with a "version" entry), read
// without blocking the main loop. No GTK here.

#include <string>

#include "platform/async/task.h"

namespace brenmoor {

inline constexpr const char* kBuildDescriptionFile = "build.yaml";
inline constexpr const char* kUnknownVersion = "Unknown";

// The "version" entry's text; "Unknown" when the file is missing or unreadable, is not YAML, or has
// no scalar "version". Never fails.
platform::Task<std::string> readBuildVersion(std::string path);

// The same from the file's text.
std::string parseBuildVersion(const std::string& yamlText);

}  // namespace brenmoor
