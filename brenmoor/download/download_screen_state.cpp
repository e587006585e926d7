/*
 * Keeps each catalogue item's state number in step with what is installed and with the user's
 * taps, and turns the marks into jobs. A read sets the number from the item's local cycle, kStates
 * gives the icon and colour for it, the category colours follow, and the callback then tells the
 * screen. A tap takes only the table step. Start walks the same shared items and passes the marked
 * ones to the manager.
 */
#include "brenmoor/download/download_screen_state.h"

#include <iterator>

#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/download/download.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

struct StateLook {
  ChartIcon icon;
  std::uint32_t color;
  int next;  // the state a tap leads to
};

// The index is the state number, which the code below also uses as plain figures, so entries must
// not be reordered. Taps run in closed rings: 2 leads to 4, 4 to 3 and 3 back to 2.
constexpr StateLook kStates[] = {
    {ChartIcon::question, kChartGrey, 1}, {ChartIcon::download, kChartGrey, 0}, {ChartIcon::check, kChartGreen, 4},
    {ChartIcon::download, kChartGreen, 2}, {ChartIcon::remove, kChartGreen, 3}, {ChartIcon::check, kChartRed, 7},
    {ChartIcon::download, kChartRed, 5},   {ChartIcon::remove, kChartRed, 6},
};

bool knownState(int state) { return state >= 0 && state < static_cast<int>(std::size(kStates)); }

}  // namespace

DownloadScreenState::DownloadScreenState(DownloadManager& manager, const Categories& categories)
    : manager_(manager), categories_(categories) {}

DownloadScreenState::~DownloadScreenState() { dispose(); }

void DownloadScreenState::initState() {
  readAll();
  finished_ = manager_.finishedNotifier.addListener([this] { readAll(); });
}

void DownloadScreenState::dispose() { finished_.reset(); }

void DownloadScreenState::readAll() {
  for (const auto& category : categories_) {
    for (const auto& chart : category->charts) {
      platform::detach(getChartStateFromLocal(chart), "reading the state of " + chart->filename);
    }
  }
}

std::int64_t DownloadScreenState::nowMs() const { return manager_.nowMs(); }

platform::Task<void> DownloadScreenState::getChartStateFromLocal(std::shared_ptr<Chart> chart) {
  // Taken before the wait, so that starting this read makes an earlier one of the same item out of
  // date.
  auto latest = reads_[chart.get()].next();
  const std::int64_t now = nowMs();
  auto read = Download::getChartCycleLocal(manager_.dataDir(), chart->filename);
  const std::string cycle = co_await read;
  // Nothing of this object or the chart may be touched between the wait and this check.
  if (!latest.current()) co_return;  // the screen is gone, or a newer read of the item runs
  const bool expired = Download::isExpired(cycle, now);
  // No cycle at all means not installed, state 0. A cycle that has run out gives 5, a valid one 2;
  // marks are overwritten in each case.
  if (expired && cycle.empty()) {
    chart->state = 0;
    chart->subtitle.clear();
  } else {
    chart->state = expired ? 5 : 2;
    chart->subtitle = cycle + " " + FaaDates::getVersionRange(cycle);
  }
  updateChart(*chart);
  // Before the callback, because the screen paints its category titles from these colours.
  updateCategory(categories_);
  if (onChartRead) onChartRead(*chart);
}

// Category colours need no update: a tap stays within 0 to 1, 2 to 4 or 5 to 7, and the category
// colour depends only on that group.
void DownloadScreenState::chartTouched(Chart& chart) {
  if (!knownState(chart.state)) return;
  chart.state = kStates[chart.state].next;
  updateChart(chart);
}

void DownloadScreenState::updateChart(Chart& chart) {
  if (!knownState(chart.state)) return;
  chart.icon = kStates[chart.state].icon;
  chart.color = kStates[chart.state].color;
}

// One item at 6 and another at 2 give red; a category without items is grey.
void DownloadScreenState::updateCategory(const Categories& categories) {
  for (const auto& category : categories) {
    bool expired = false;
    bool installed = false;
    for (const auto& chart : category->charts) {
      expired = expired || (chart->state >= 5 && chart->state <= 7);
      installed = installed || (chart->state >= 2 && chart->state <= 4);
    }
    category->color = expired ? kChartRed : installed ? kChartGreen : kChartGrey;
  }
}

std::string DownloadScreenState::pleaseWait(std::size_t running) {
  return "Please wait for " + platform::text::intToText(static_cast<std::int64_t>(running)) +
         " Downloads/Updates/Uninstalls to finish";
}

std::string DownloadScreenState::starting(std::size_t running) {
  return "Downloading/Updating/Uninstalling " + platform::text::intToText(static_cast<std::int64_t>(running)) +
         " items";
}

std::string DownloadScreenState::start() {
  // A new batch waits until the manager has no jobs left, so two batches never mix.
  if (manager_.total() != 0) return pleaseWait(manager_.total());
  for (const auto& category : categories_) {
    for (const auto& chart : category->charts) {
      if (!chart->enabled) continue;
      // Marked here so that the switch below treats it like an item the user tapped.
      if (chart->name == kDatabaseItem && chart->state == 0) chart->state = 1;
      switch (chart->state) {
        case 1:
        case 3:
        // An update is a download too: the new data replaces the old only once it has arrived whole.
        case 5:
        case 6:
          manager_.download(chart, nextCycle);
          break;
        case 4:
        case 7:
          manager_.remove(chart);
          break;
        default:
          break;
      }
    }
  }
  // The number is the manager's total after the loop, not a count of marks.
  return manager_.total() != 0 ? starting(manager_.total()) : kNothingMarked;
}

std::string DownloadScreenState::serverNotice() const {
  const DownloadServer server = manager_.server();
  if (!server.url.empty()) return "";
  if (server.problem.empty()) return kServerNotSet;
  return std::string(kServerNotSet) + " to a usable address: " + server.problem;
}

}  // namespace brenmoor
