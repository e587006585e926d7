#pragma once
// What the download tests share: a data folder in a fresh temporary folder, a loopback server, a
// download manager over both (its chart checks and database releases counted), the cycles around a
// fixed day, and a small catalogue.

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/download/download.h"
#include "brenmoor/download/download_manager.h"
#include "platform/async/testing/run_loop.h"
#include "platform/http/testing/test_server.h"
#include "tests/brenmoor/download/zip_support.h"

namespace downloadtest {

// 2025-03-01 12:00 UTC.
inline constexpr std::int64_t kNowMs = 1740830400000;

class Harness {
 public:
  Harness() {
    char* dir = g_dir_make_tmp("download-XXXXXX", nullptr);
    if (!dir) throw std::runtime_error("no temporary folder");
    root_ = dir;
    g_free(dir);
    data_ = root_ / "tarlow";
    std::filesystem::create_directories(data_);
    server_ = {http_.baseUrl(), ""};
    manager_ = std::make_unique<brenmoor::DownloadManager>(brenmoor::DownloadManager::Sources{
        [this] { return data_.string(); }, [this] { return server_; }, [] { return kNowMs; },
        [this] {
          ++checks;
          return platform::Task<void>::ready();
        },
        [this] {
          ++reopens;
          return platform::Task<void>::ready();
        }});
  }
  ~Harness() {
    stopAll();
    manager_.reset();
    std::filesystem::remove_all(root_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // Stops the jobs still running and waits for their ends.
  bool stopAll() {
    for (const auto& chart : manager_->running()) chart->download->stop();
    return platform::testing::runUntil([&] { return manager_->total() == 0; }, std::chrono::seconds(10));
  }

  static std::string archivePath(const std::string& cycle, const std::string& item) {
    return std::string(brenmoor::Download::kArchivePrefix) + cycle + "/" + item + ".zip";
  }

  // An installation made by hand: the manifest and the files it lists.
  void install(const std::string& item, const std::string& cycle,
               const std::vector<std::pair<std::string, std::string>>& files = {}) {
    std::vector<std::string> paths;
    for (const auto& [name, data] : files) {
      ziptest::writeFile(data_ / name, data);
      paths.push_back(name);
    }
    ziptest::writeFile(data_ / item, ziptest::manifest(cycle, paths));
  }

  // The database, then one category of charts with the given region codes.
  static std::vector<std::shared_ptr<brenmoor::ChartCategory>> smallCatalogue(const std::vector<std::string>& codes) {
    auto databases = std::make_shared<brenmoor::ChartCategory>("Databases", false);
    databases->charts.push_back(std::make_shared<brenmoor::Chart>("DatabasesT", "databasest"));
    auto sectional = std::make_shared<brenmoor::ChartCategory>("Sectional", true);
    for (const auto& code : codes) sectional->charts.push_back(std::make_shared<brenmoor::Chart>(code, code + "_SEC"));
    return {databases, sectional};
  }

  const std::string current = brenmoor::FaaDates::getCurrentCycle(kNowMs);
  const std::string previous = brenmoor::FaaDates::getCurrentCycle(kNowMs - brenmoor::FaaDates::kCycleMs);
  const std::string next = brenmoor::FaaDates::getNextCycle(brenmoor::FaaDates::getCurrentCycle(kNowMs));

  std::filesystem::path root_;
  std::filesystem::path data_;
  platform::http::testing::TestServer http_;
  brenmoor::DownloadServer server_;
  std::unique_ptr<brenmoor::DownloadManager> manager_;
  int checks = 0;
  int reopens = 0;
};

}  // namespace downloadtest
