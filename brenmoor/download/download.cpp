/*
 * Fetches, installs and removes one chart item's files. The two job coroutines run on the main
 * thread and hand file work to the environment's queue as lambdas, which bring back small result
 * structs. A worker's progress returns through a Reporter, posted to the main thread. Both sides
 * share the atomic `cancel`: stop() sets it, beginJob() clears it, and the workers poll it through
 * a pointer. A successful job passes through afterChange() before it reports 100.
 */
#include "brenmoor/download/download.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/core/path_utils.h"
#include "brenmoor/download/archive_unpacker.h"
#include "brenmoor/download/download_paths.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

namespace fs = std::filesystem;
using platform::http::Response;

constexpr double kTransferStep = 0.1;
constexpr double kUnpackStep = 0.1;
constexpr double kDeleteStep = 0.01;
// The highest values a job reports before its end: 50 means stored, 100 installed or removed.
constexpr int kTransferCap = 49;
constexpr int kUnpackCap = 99;
constexpr int kDeleteCap = 99;

// The percentage to report for `fraction` once it has grown by `step` since `last` (which then
// becomes it); none while it has not.
std::optional<int> thinned(double& last, double fraction, double step, int cap) {
  // With a step of 0.1 and `last` at 0.2, a fraction of 0.25 gives nothing and leaves `last`
  // alone; 0.35 gives 35 and becomes the new `last`.
  if (fraction - last < step) return std::nullopt;
  last = fraction;
  return std::min(cap, static_cast<int>(fraction * 100));
}

// A job's reports, on the main thread.
struct Reporter {
  std::shared_ptr<Chart> chart;
  Download::Callback callback;
  double last = 0;  // the fraction last reported

  void report(int value) const {
    if (callback) callback(chart, value);
  }
  void grow(double fraction, double step, int cap) {
    if (auto value = thinned(last, fraction, step, cap)) report(*value);
  }
  // A reporting function for a file worker: each value is handed to the main thread. It holds the
  // reporter weakly, so that nothing of the main thread's is released on the worker.
  static std::function<void(int)> poster(const std::shared_ptr<Reporter>& reporter) {
    return [weak = std::weak_ptr<Reporter>(reporter)](int value) {
      // The value is delivered later, when the job may have ended; if the reporter is gone by
      // then, the value is dropped.
      platform::postToMain([weak, value] {
        if (auto r = weak.lock()) r->report(value);
      });
    };
  }
};

std::string describe(const Response& r) {
  if (!r.ok()) return r.errorText.empty() ? "no answer" : r.errorText;
  return "status " + platform::text::intToText(r.status);
}

void removeQuietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) platform::log::debug("cannot delete " + path + ": " + ec.message());
}

struct Installed {
  bool stopped = false;
  bool databaseReplaced = false;
};

// Steps 8 to 11 of a download, on a file worker: unpack into the staging folder, check that the
// item's manifest came with it, move everything into place, then remove what only the earlier
// installation listed.
Installed installArchive(const std::string& zip, const std::string& dataDir, const std::string& item,
                         const std::vector<std::string>& items, const std::atomic<bool>& cancel, double last,
                         const std::function<void(int)>& post) {
  const std::string staging = Download::stagingPath(dataDir, item);
  std::error_code ec;
  fs::remove_all(staging, ec);  // left by a job the program did not live to finish
  // Clears the staging folder on every way out, exceptions included. It refers to `staging`, which
  // is declared earlier and so outlives it.
  struct Cleanup {
    const std::string& dir;
    ~Cleanup() {
      std::error_code e;
      fs::remove_all(dir, e);
    }
  } cleanup{staging};

  Installed result;
  StagedArchive staged;
  try {
    staged = ArchiveUnpacker::unpack(zip, staging, [&](std::size_t k, std::size_t n) {
      if (cancel) return false;
      // Unpacking fills the upper half of the scale: k = 2 of n = 10 gives 0.5 + 0.1 = 0.6, and
      // with `last` at 0.45 from the transfer, 60 is posted. `last` is this function's own copy,
      // so the worker does not touch the reporter's.
      if (auto value = thinned(last, 0.5 + static_cast<double>(k) / static_cast<double>(n) / 2, kUnpackStep,
                               kUnpackCap)) {
        post(*value);
      }
      return true;
    });
  } catch (const ArchiveError&) {
    // After a stop, an ArchiveError is taken as the stop's result; otherwise it fails the job.
    if (!cancel) throw;
  }
  // The flag is not read again below: the next steps change the data folder, and stopping between
  // them could leave old and new files mixed.
  if (cancel) {
    result.stopped = true;
    return result;
  }
  // Tested before the data folder is touched, since without a manifest that names a cycle the item
  // would not count as installed.
  if (std::find(staged.files.begin(), staged.files.end(), item) == staged.files.end() ||
      ChartCatalogue::readInstalledCycle(staging, item).empty()) {
    throw ArchiveError("the archive holds no manifest of " + item);
  }

  // Must be read before install(), which puts the new manifest in its place. A first installation
  // has none, and then nothing is left to clean up.
  const auto earlier = DownloadPaths::readManifest(dataDir, item);
  ArchiveUnpacker::install(staging, dataDir, staged.files, item);
  result.databaseReplaced =
      std::find(staged.files.begin(), staged.files.end(), Download::kDatabaseFile) != staged.files.end();
  if (!earlier) return result;

  // The old list, less protected paths, files just installed, paths the new manifest lists and
  // paths other items list. If the old manifest had a.png and b.png and the new one has b.png,
  // a.png is deleted.
  DeletionPlan plan;
  for (auto& path : DownloadPaths::listedPaths(*earlier)) {
    if (!PathUtils::isNoDeletePath(path)) plan.add(std::move(path));
  }
  // This also spares the folders above each new file; remove_all on a listed folder would take the
  // new file with it.
  for (const auto& file : staged.files) plan.keep(file);
  if (const auto now = DownloadPaths::readManifest(dataDir, item)) {
    for (const auto& path : DownloadPaths::listedPaths(*now)) plan.keep(path);
  }
  plan.keepListedByOthers(dataDir, items, item);
  for (const auto& path : plan.paths()) {
    fs::remove_all(fs::path(dataDir) / path, ec);
    if (ec) platform::log::debug("cannot delete " + path + ": " + ec.message());
  }
  return result;
}

enum class Removal { removed, unreadable, stopped };

struct Removed {
  Removal outcome = Removal::removed;
  bool databaseRemoved = false;
};

// The uninstall's deletions, on a file worker.
Removed removeListed(const std::string& dataDir, const std::string& item, const std::vector<std::string>& items,
                     const std::atomic<bool>& cancel, const std::function<void(int)>& post) {
  Removed result;
  const auto lines = DownloadPaths::readManifest(dataDir, item);
  if (!lines) {
    result.outcome = Removal::unreadable;
    return result;
  }
  DeletionPlan plan;
  // Indexed like the manifest's lines, so that progress can be measured by line. Slot 0 is the
  // cycle line and stays empty, as do lines with no usable path or a protected one.
  std::vector<std::optional<std::string>> paths(lines->size());
  for (std::size_t i = 1; i < lines->size(); ++i) {
    paths[i] = DownloadPaths::inside((*lines)[i]);
    if (paths[i] && PathUtils::isNoDeletePath(*paths[i])) paths[i].reset();
    if (paths[i]) plan.add(*paths[i]);
  }
  plan.keepListedByOthers(dataDir, items, item);
  const auto doomed = plan.paths();
  const std::set<std::string, std::less<>> deletable(doomed.begin(), doomed.end());

  double last = 0;
  const double n = static_cast<double>(lines->size());
  for (std::size_t i = 1; i < paths.size(); ++i) {
    if (!paths[i] || !deletable.contains(*paths[i])) continue;
    std::error_code ec;
    const auto count = fs::remove_all(fs::path(dataDir) / *paths[i], ec);
    // The count is 0 for a path that does not exist, such as the second mention of one listed
    // twice, and the largest uintmax_t on an error.
    if (ec || count == 0 || count == static_cast<std::uintmax_t>(-1)) continue;  // already gone, or busy
    if (*paths[i] == Download::kDatabaseFile) result.databaseRemoved = true;
    if (cancel) {
      result.outcome = Removal::stopped;
      return result;
    }
    if (auto value = thinned(last, static_cast<double>(i) / n, kDeleteStep, kDeleteCap)) post(*value);
  }
  // The manifest goes last, so an uninstall stopped earlier still has its list and can be started
  // again.
  removeQuietly((fs::path(dataDir) / item).string());
  return result;
}

// After files were installed or removed: the navigation database's release when main.db changed,
// then the chart checks, each to its end; nothing once the manager is gone. Failures are logged,
// never passed on: the files are in place either way.
platform::Task<void> afterChange(Download::Environment env, bool databaseChanged) {
  try {
    // `env` is a copy in the coroutine's frame, so its functions stay valid across the awaits.
    // `alive` is tested again before the second call because the manager may be destroyed during
    // the first.
    if (env.alive && databaseChanged && env.databaseReplaced) {
      auto release = env.databaseReplaced();
      co_await release;
    }
    if (env.alive && env.chartsChanged) {
      auto check = env.chartsChanged();
      co_await check;
    }
  } catch (...) {
    platform::log::exception("after installing or removing charts", std::current_exception(), true);
  }
}

}  // namespace

std::string Download::archiveUrl(const std::string& server, const std::string& cycle, const std::string& item) {
  return server + kArchivePrefix + platform::http::percentEncodeComponent(cycle) + "/" +
         platform::http::percentEncodeComponent(item) + ".zip";
}

std::string Download::stagingPath(const std::string& dataDir, const std::string& item) {
  return (fs::path(dataDir) / ("." + item + ".unpacking")).string();
}

// The flag is set before the request ends, so the resumed coroutine sees a stop and not a network
// failure. It also covers the times when no request is in flight.
void Download::stop() {
  cancel = true;
  request_.cancel();
}

// Must run before `request_` is copied into a job's options; a handle cancelled by an earlier stop
// would not serve the new job.
void Download::beginJob() {
  cancel = false;
  request_ = platform::http::CancelHandle();
}

platform::Task<void> Download::download(std::shared_ptr<Chart> chart, bool nextCycle, Environment env,
                                        Callback callback) {
  auto self = shared_from_this();  // the worker lives as long as its job
  beginJob();
  platform::http::RequestOptions options;
  options.cancel = request_;
  const std::string item = chart->filename;
  auto reporter = std::make_shared<Reporter>(Reporter{chart, std::move(callback)});
  reporter->report(0);

  try {
    if (env.server.url.empty()) {
      platform::log::warning(env.server.problem.empty()
                                 ? "the chart download server is not set"
                                 : "the chart download server's address is refused: " + env.server.problem);
      reporter->report(-1);
      co_return;
    }

    auto versionTask = env.http->get(env.server.url + kVersionPath, options);
    const Response version = co_await versionTask;
    if (!version.isSuccess()) {
      if (!cancel) platform::log::warning("asking the download server for its cycle: " + describe(version));
      reporter->report(-1);
      co_return;
    }
    cycle = nextCycle ? FaaDates::getNextCycle(version.body) : version.body;

    // An archive left by a stopped job is deleted before the new one arrives at the same path;
    // awaiting the deletion keeps it from racing with the transfer.
    const std::string zip = PathUtils::getLocalFilePath(env.dataDir, item);
    auto clearJob = [zip] { removeQuietly(zip); };
    auto cleared = env.files->run(std::move(clearJob));
    co_await cleared;

    const std::string url = archiveUrl(env.server.url, cycle, item);
    auto headTask = env.http->head(url, options);
    const Response head = co_await headTask;
    std::string failure;
    std::uint64_t length = 0;  // 0: unknown
    if (!head.ok()) {
      failure = "asking for the length of " + item + ": " + describe(head);
    } else if (head.isSuccess()) {
      // A HEAD answered with an error status does not fail the job: the length stays 0, the
      // transfer reports no progress and the GET decides. A missing length header works the same
      // way, but one that is not a number is a failure.
      if (head.findHeader("content-length")) {
        if (auto n = head.contentLength()) {
          length = *n;
        } else {
          failure = "the length of " + item + " is no number";
        }
      }
    }

    if (failure.empty() && !cancel) {
      auto onProgress = [reporter, length, self](const platform::http::Progress& p) {
        if (length > 0) {
          // The transfer fills the lower half: 30 of 100 bytes give 0.15, reported as 15. min()
          // holds the fraction at 1 if more arrives than was announced.
          const double received = std::min(1.0, static_cast<double>(p.received) / static_cast<double>(length));
          reporter->grow(received * 0.5, kTransferStep, kTransferCap);
        }
        if (self->cancel) self->request_.cancel();
      };
      auto getTask = env.http->getToFile(url, zip, std::move(onProgress), options);
      const Response got = co_await getTask;
      if (!got.isSuccess()) failure = "downloading " + item + ": " + describe(got);
    }
    // Tested before `failure`, because a stopped request can also look like a failed one.
    if (cancel) {
      // The part that arrived stays until the item's next download.
      platform::log::info("the download of " + item + " was stopped");
      reporter->report(-1);
      co_return;
    }
    if (!failure.empty()) {
      platform::log::warning(failure);
      auto dropJob = [zip] { removeQuietly(zip); };
      auto dropped = env.files->run(std::move(dropJob));
      co_await dropped;
      reporter->report(-1);
      co_return;
    }
    reporter->report(50);

    // The job awaits the worker, so the flag outlives it.
    auto installJob = [zip, dataDir = env.dataDir, item, items = env.items, stop = &cancel, last = reporter->last,
                       post = Reporter::poster(reporter)] {
      return installArchive(zip, dataDir, item, items, *stop, last, post);
    };
    auto installTask = env.files->run(std::move(installJob));
    Installed installed;
    // C++ does not allow co_await inside a catch block, so the handler just records the failure;
    // the archive is then deleted after success, stop and failure alike.
    bool ok = true;
    try {
      installed = co_await installTask;
    } catch (...) {
      platform::log::exception("installing " + item, std::current_exception(), true);
      ok = false;
    }
    auto dropJob = [zip] { removeQuietly(zip); };
    auto dropped = env.files->run(std::move(dropJob));
    co_await dropped;
    if (!ok || installed.stopped) {
      if (installed.stopped) platform::log::info("the installation of " + item + " was stopped");
      reporter->report(-1);
      co_return;
    }
    auto after = afterChange(env, installed.databaseReplaced);
    co_await after;
    reporter->report(100);
  } catch (...) {
    platform::log::exception("downloading " + item, std::current_exception(), true);
    reporter->report(-1);
  }
}

platform::Task<void> Download::remove(std::shared_ptr<Chart> chart, Environment env, Callback callback) {
  auto self = shared_from_this();  // the worker lives as long as its job
  beginJob();
  const std::string item = chart->filename;
  auto reporter = std::make_shared<Reporter>(Reporter{chart, std::move(callback)});
  reporter->report(0);

  // The lambda owns its strings because it runs on another thread while this coroutine is
  // suspended; `self` keeps the flag's address valid.
  auto job = [dataDir = env.dataDir, item, items = env.items, stop = &cancel, post = Reporter::poster(reporter)] {
    return removeListed(dataDir, item, items, *stop, post);
  };
  auto task = env.files->run(std::move(job));
  Removed removed;
  try {
    removed = co_await task;
  } catch (...) {
    platform::log::exception("uninstalling " + item, std::current_exception(), true);
    reporter->report(-1);
    co_return;
  }
  if (removed.outcome != Removal::removed) {
    platform::log::info(removed.outcome == Removal::stopped ? "the uninstall of " + item + " was stopped"
                                                            : "nothing to uninstall: " + item + " has no manifest");
    reporter->report(-1);
    co_return;
  }
  auto after = afterChange(env, removed.databaseRemoved);
  co_await after;
  reporter->report(100);
}

platform::Task<std::string> Download::getChartCycleLocal(std::string dataDir, std::string item) {
  // The arguments are moved into the job, since this function returns its task without waiting for
  // the read.
  auto job = [dataDir = std::move(dataDir), item = std::move(item)] {
    return ChartCatalogue::readInstalledCycle(dataDir, item);
  };
  return platform::WorkerPool::shared().run(std::move(job));
}

bool Download::isExpired(const std::string& installedCycle, std::int64_t nowMs) {
  // An empty cycle is settled first, so the comparison is made just for installed data.
  return installedCycle.empty() || ChartCatalogue::isCycleExpired(installedCycle, FaaDates::getCurrentCycle(nowMs));
}

platform::Task<bool> Download::isChartExpired(std::string dataDir, std::string item, std::int64_t nowMs) {
  auto read = getChartCycleLocal(std::move(dataDir), std::move(item));
  const std::string cycle = co_await read;
  co_return isExpired(cycle, nowMs);
}

}  // namespace brenmoor
