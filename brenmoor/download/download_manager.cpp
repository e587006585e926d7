/*
 * Keeps the list of running jobs and turns their reports into what a chart shows. download() and
 * remove() both register through begin(), then detach a coroutine of the chart's own worker with a
 * fresh environment and a callback that carries the job's id. Reports come back through
 * onReport(), which finds the job by that id, updates the chart and drops the job at its end. The
 * HTTP client and the file pool are shared by all jobs and co-owned by each environment, so a job
 * can outlast the manager.
 */
#include "brenmoor/download/download_manager.h"

#include <algorithm>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/core/app_settings.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

// Two unpacking threads: jobs of several items overlap, and the shared pool stays free for the
// map's tiles and plates.
constexpr unsigned kFileThreads = 2;

std::vector<std::string> catalogueItems() {
  std::vector<std::string> names;
  for (const auto& category : ChartCatalogue::allCharts()) {
    for (const auto& chart : category->charts) names.push_back(chart->filename);
  }
  return names;
}

// Sets the progress and tells its listeners even when the value is the one it had: the report may
// have changed the status text beside it.
void setProgress(Chart& chart, int value) {
  if (chart.progress.value() == value) {
    chart.progress.notifyListeners();
  } else {
    chart.progress.setValue(value);
  }
}

}  // namespace

DownloadManager::DownloadManager(Sources sources)
    : sources_(std::move(sources)),
      http_(std::make_shared<platform::http::HttpClient>()),
      files_(std::make_shared<platform::WorkerPool>(kFileThreads)) {}

// Charts are enabled here because the jobs' final reports, which would do it, no longer get
// through once `alive_` has ended.
DownloadManager::~DownloadManager() {
  for (const auto& job : running_) {
    if (job.chart->download) job.chart->download->stop();
    job.chart->enabled = true;
  }
  alive_.end();
}

Download& DownloadManager::workerOf(Chart& chart) {
  if (!chart.download) chart.download = std::make_shared<Download>();
  return *chart.download;
}

DownloadServer DownloadManager::serverOf(const AppSettings& settings) {
  if (!settings.isInitialised()) return {};
  const auto address = settings.getServiceAddress(Service::DownloadServer);
  return {address.url, address.problem};
}

DownloadServer DownloadManager::server() const { return sources_.server ? sources_.server() : DownloadServer{}; }
std::string DownloadManager::dataDir() const { return sources_.dataDir ? sources_.dataDir() : std::string(); }
std::int64_t DownloadManager::nowMs() const { return sources_.nowMs ? sources_.nowMs() : 0; }

std::vector<std::shared_ptr<Chart>> DownloadManager::running() const {
  std::vector<std::shared_ptr<Chart>> out;
  for (const auto& job : running_) out.push_back(job.chart);
  return out;
}

// The pointer leads into `running_` and is valid until a job is added or erased.
const DownloadManager::Job* DownloadManager::findJob(const std::string& filename) const {
  for (const auto& job : running_) {
    if (job.chart->filename == filename) return &job;
  }
  return nullptr;
}

// Registers the job before its coroutine exists, so a second request for the same file name is
// refused at once. Ids count up and are not reused, which tells a late report of an old job from
// one of its successor.
std::optional<std::uint64_t> DownloadManager::begin(const std::shared_ptr<Chart>& chart, Kind kind) {
  if (!chart || findJob(chart->filename)) return std::nullopt;
  const std::uint64_t id = nextJob_++;
  running_.push_back(Job{chart, id, kind});
  chart->enabled = false;
  setProgress(*chart, 0);
  return id;
}

Download::Environment DownloadManager::environment() const {
  Download::Environment env;
  env.dataDir = dataDir();
  env.server = server();
  env.http = http_;
  env.files = files_;
  env.items = catalogueItems();
  env.chartsChanged = sources_.chartsChanged;
  env.databaseReplaced = sources_.databaseReplaced;
  env.alive = alive_.watch();
  return env;
}

Download::Callback DownloadManager::callbackFor(std::uint64_t job) {
  // `alive` is tested before `this` is used, since the callback can be called after the manager is
  // destroyed.
  return [this, job, alive = alive_.watch()](const std::shared_ptr<Chart>&, int value) {
    if (alive) onReport(job, value);
  };
}

void DownloadManager::download(const std::shared_ptr<Chart>& chart, bool nextCycle) {
  const auto job = begin(chart, Kind::download);
  if (!job) return;
  platform::detach(workerOf(*chart).download(chart, nextCycle, environment(), callbackFor(*job)),
                   "downloading " + chart->filename);
}

void DownloadManager::remove(const std::shared_ptr<Chart>& chart) {
  const auto job = begin(chart, Kind::uninstall);
  if (!job) return;
  platform::detach(workerOf(*chart).remove(chart, environment(), callbackFor(*job)), "uninstalling " + chart->filename);
}

void DownloadManager::onReport(std::uint64_t id, int value) {
  const auto it = std::find_if(running_.begin(), running_.end(), [id](const Job& j) { return j.id == id; });
  if (it == running_.end()) return;  // a report of a job that has ended
  // A copy, because erasing the entry below would leave a reference dangling; its shared pointer
  // also keeps the chart alive to the end of the function.
  const Job job = *it;
  Chart& chart = *job.chart;
  const bool ended = value >= 100 || value < 0;
  const bool succeeded = value >= 100;
  if (job.kind == Kind::download) {
    if (value == 0) chart.subtitle = kDownloading;
    if (value == 50) chart.subtitle = kInstalling;
    if (succeeded) chart.subtitle = kSuccess;
    if (value < 0) chart.subtitle = kFailed;
  } else if (value == 0) {
    chart.subtitle = kUninstalling;
  }
  // The job is erased and the chart enabled before listeners are told, so a listener that asks
  // isRunning() or starts a new job for this item finds it free. Text is set earlier still, so it
  // matches the value they see.
  if (ended) {
    chart.enabled = true;
    running_.erase(it);
  } else {
    chart.enabled = false;
  }
  setProgress(chart, value);
  // Comes last, when the chart and the list of jobs are already in their final state.
  if (succeeded) finishedNotifier.bump();
}

}  // namespace brenmoor
