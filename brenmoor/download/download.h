#pragma once
// One catalogue item's worker: fetches the item's ZIP archive for a chart cycle from the download
// server, installs it into the data folder, and removes it again.
//
// Progress goes to the job's callback as whole numbers:
//   download   0 at the start, 1 to 49 while the archive arrives (only when its length is known),
//              50 once it is stored, 51 to 99 while it is unpacked, 100 once installed, -1 when it
//              failed or was stopped
//   uninstall  0 at the start, 1 to 99 while paths are deleted, 100 when removed, -1 on failure or stop
// Every job ends with exactly one report of 100 or -1, and reports nothing after it.
//
// A download installs nothing until the whole archive has arrived with a success status and has
// been unpacked whole (ArchiveUnpacker); only then are the item's files replaced, and the files of
// the earlier installation that the new one no longer lists removed. A failure at any step leaves
// the installed data as it was. A stop (stop()) ends the request in flight at once, and the
// unpacking at its next entry; once the new files are being moved into place the job runs to its end.
//
// Unpacking and deleting run on a file worker; the main loop only sees their progress. Jobs and their
// callbacks belong to the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/charts/chart.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/async/worker.h"
#include "platform/http/http_client.h"

namespace brenmoor {

// The download server's base address as checked for use: `url` without a trailing "/", empty when
// the server is not set (then `problem` is empty too) or its address is refused (`problem` says why).
struct DownloadServer {
  std::string url;
  std::string problem;
};

class Download : public std::enable_shared_from_this<Download> {
 public:
  using Callback = std::function<void(const std::shared_ptr<Chart>& chart, int value)>;

  // What a job uses besides its item; the manager fills one for each job.
  struct Environment {
    std::string dataDir;
    DownloadServer server;
    std::shared_ptr<platform::http::HttpClient> http;
    std::shared_ptr<platform::JobQueue> files;  // unpacking and deleting
    std::vector<std::string> items;             // the file names of the whole catalogue
    // Awaited after files were installed or removed, before 100 is reported: the chart checks, and
    // (when main.db was replaced) the navigation database's release, so that it is opened anew.
    std::function<platform::Task<void>()> chartsChanged;
    std::function<platform::Task<void>()> databaseReplaced;
    // The manager that started the job; once it is gone the job touches nothing of it.
    platform::Liveness::Watch alive;
  };

  static constexpr char kVersionPath[] = "/regions//version.php";
  static constexpr char kArchivePrefix[] = "/regions//";
  static constexpr char kDatabaseFile[] = "main.db";

  // The cycle of the archive being fetched: empty at first, set by each download.
  std::string cycle;
  // Set by the stop button; cleared when a job begins.
  std::atomic<bool> cancel{false};

  // Never fails towards the caller: every failure ends in a report of -1.
  platform::Task<void> download(std::shared_ptr<Chart> chart, bool nextCycle, Environment env, Callback callback);
  // Removes what the item's manifest lists (tiles of zoom 0 to 7, data another installed item also
  // lists and lines that name no path inside the data folder excepted), then the manifest.
  platform::Task<void> remove(std::shared_ptr<Chart> chart, Environment env, Callback callback);
  // Sets `cancel` and ends the request in flight.
  void stop();

  // The installed cycle of an item, "" when it is not installed.
  static platform::Task<std::string> getChartCycleLocal(std::string dataDir, std::string item);
  // The item is not installed, or its data is of a cycle before the current one. Data of a later
  // cycle (fetched early) is upcoming, not expired.
  static platform::Task<bool> isChartExpired(std::string dataDir, std::string item, std::int64_t nowMs);
  static bool isExpired(const std::string& installedCycle, std::int64_t nowMs);

  // <server>/regions//<cycle>/<item>.zip, the cycle as one path component.
  static std::string archiveUrl(const std::string& server, const std::string& cycle, const std::string& item);
  // The folder an archive is unpacked into before it is moved into place.
  static std::string stagingPath(const std::string& dataDir, const std::string& item);

 private:
  // A job begins: the stop flag is cleared, and a fresh handle ends its requests.
  void beginJob();

  platform::http::CancelHandle request_;
};

}  // namespace brenmoor
