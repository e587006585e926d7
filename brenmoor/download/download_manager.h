#pragma once
// The registry of running chart and database downloads and uninstalls: one job per item at a time,
// every job at once, each item's progress, status text and enabled flag kept from its job's
// reports, and a notifier bumped after each successful job.
//
// A report counts only for the job that made it: once a job has ended (100 or below 0) nothing it
// might still report touches its item, even when a newer job of the item has begun.
//
// Leaving the download screen does not stop jobs. Destroying the manager stops every job it runs;
// their reports are dropped from then on.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/charts/chart.h"
#include "brenmoor/download/download.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

class AppSettings;

class DownloadManager {
 public:
  // Status texts of an item.
  static constexpr char kDownloading[] = "Downloading";
  static constexpr char kInstalling[] = "Installing";
  static constexpr char kSuccess[] = "Download Success";
  static constexpr char kFailed[] = "Download Failed";
  static constexpr char kUninstalling[] = "Uninstalling";

  // What the manager reads of the program each time a job begins.
  struct Sources {
    std::function<std::string()> dataDir;
    std::function<DownloadServer()> server;
    std::function<std::int64_t()> nowMs;
    // Awaited after every installation and removal: the chart checks.
    std::function<platform::Task<void>()> chartsChanged;
    // Awaited after main.db was replaced or removed, so that the next query opens the file anew.
    std::function<platform::Task<void>()> databaseReplaced;
  };

  explicit DownloadManager(Sources sources);
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Starts the item's download unless a job of an item of that file name runs.
  void download(const std::shared_ptr<Chart>& chart, bool nextCycle);
  // Starts the item's uninstall, with the same rule.
  void remove(const std::shared_ptr<Chart>& chart);

  // The number of running jobs.
  std::size_t total() const { return running_.size(); }
  bool isRunning(const Chart& chart) const { return findJob(chart.filename) != nullptr; }
  // The running items, in the order their jobs began.
  std::vector<std::shared_ptr<Chart>> running() const;

  // The server's address, the data folder and the time as the next job will use them.
  DownloadServer server() const;
  std::string dataDir() const;
  std::int64_t nowMs() const;

  // The item's worker, made on first use.
  static Download& workerOf(Chart& chart);

  // The download server's address from the settings ("key-host-download"), checked by the rule of
  // every service address: https, or plain http to this computer only, since its archives are
  // installed as the program's data; nothing before the settings are loaded.
  static DownloadServer serverOf(const AppSettings& settings);

  // Bumped after each successful download and uninstall.
  platform::Counter finishedNotifier;

 private:
  enum class Kind { download, uninstall };
  struct Job {
    std::shared_ptr<Chart> chart;
    std::uint64_t id;
    Kind kind;
  };

  const Job* findJob(const std::string& filename) const;
  // Registers a job for the item; none when one of its file name runs.
  std::optional<std::uint64_t> begin(const std::shared_ptr<Chart>& chart, Kind kind);
  Download::Environment environment() const;
  Download::Callback callbackFor(std::uint64_t job);
  void onReport(std::uint64_t job, int value);

  Sources sources_;
  std::shared_ptr<platform::http::HttpClient> http_;
  std::shared_ptr<platform::JobQueue> files_;
  std::vector<Job> running_;
  std::uint64_t nextJob_ = 1;
  platform::Liveness alive_;
};

}  // namespace brenmoor
