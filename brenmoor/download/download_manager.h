#pragma once
// The registry of running chart and database downloads and uninstalls. The download worker comes
// with the download work; after every download and uninstall it calls the shared state's chart
// checks.
//
// Main thread only.

#include <string>
#include <vector>

#include "platform/notify/value_notifier.h"

namespace brenmoor {

class DownloadManager {
 public:
  DownloadManager() = default;
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Names of the catalogue items being downloaded or uninstalled.
  std::vector<std::string> running;
  // Bumped when a download or uninstall has finished.
  platform::Counter finishedNotifier;
};

}  // namespace brenmoor
