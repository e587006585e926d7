/*
 * Builds the list of downloadable chart items once and checks which of them are installed and
 * current. An item counts as installed when the first line of its manifest, a file named after it
 * in the data directory, can be read as a cycle. The checks over the whole catalogue copy the file
 * names on the calling thread and read the manifests on the worker pool, so the shared chart
 * objects stay off the workers.
 */
#include "brenmoor/charts/chart_catalogue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "brenmoor/charts/faa_dates.h"
#include "platform/async/worker.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace brenmoor {

namespace {

struct Region {
  const char* name;
  const char* code;
};

constexpr Region kRegions[] = {
    {"Northeast", "NE"},    {"North Central", "NC"}, {"Northwest", "NW"}, {"Southeast", "SE"}, {"South Central", "SC"},
    {"Southwest", "SW"},    {"East Central", "EC"},  {"Alaska", "AK"},    {"Pacific", "PAC"},
};

struct CategoryDef {
  const char* name;
  bool isChart;
  const char* suffix;
};

// The suffix becomes the end of the file name, so changing one makes installed items of that
// category look missing.
constexpr CategoryDef kRegionCategories[] = {
    {"Sectional", true, "SEC"},   {"TAC", true, "TAC"},         {"IFR Low", true, "ENR_L"},
    {"IFR High", true, "ENR_H"},  {"IFR Area", true, "ENR_A"},  {"Helicopter", true, "HEL"},
    {"Flyway", true, "FLY"},      {"Plates", false, "TPP"},     {"CSUP", false, "CSUP"},
};

// Databases come first with their single item, then nine categories of nine regions each, 82 items
// in all. A region item's name joins code and suffix: "NE" and "SEC" give "NE_SEC".
std::vector<std::shared_ptr<ChartCategory>> build() {
  std::vector<std::shared_ptr<ChartCategory>> all;
  auto databases = std::make_shared<ChartCategory>("Databases", false);
  databases->charts.push_back(std::make_shared<Chart>("DatabasesT", "databasest"));
  all.push_back(databases);
  for (const auto& c : kRegionCategories) {
    auto category = std::make_shared<ChartCategory>(c.name, c.isChart);
    for (const auto& r : kRegions) {
      category->charts.push_back(std::make_shared<Chart>(r.name, std::string(r.code) + "_" + c.suffix));
    }
    all.push_back(category);
  }
  return all;
}

// Every item's file name, in catalogue order, for the checks that run on a worker.
std::vector<std::string> allFilenames() {
  std::vector<std::string> names;
  for (const auto& category : ChartCatalogue::allCharts()) {
    for (const auto& chart : category->charts) names.push_back(chart->filename);
  }
  return names;
}

}  // namespace

const std::vector<std::shared_ptr<ChartCategory>>& ChartCatalogue::allCharts() {
  // Built on the first call and shared from then on, so marks and progress set on a chart are seen
  // by all holders of the list.
  static const std::vector<std::shared_ptr<ChartCategory>> all = build();
  return all;
}

std::vector<std::string> ChartCatalogue::getCategories() {
  std::vector<std::string> names;
  for (const auto& c : allCharts()) {
    if (c->isChart) names.push_back(c->name);
  }
  return names;
}

// Returns an empty string for a manifest that is absent, has too long a first line, isn't UTF-8 or
// fails while being read; callers take all of these as not installed.
std::string ChartCatalogue::readInstalledCycle(const std::string& dataDir, const std::string& filename) {
  const auto path = std::filesystem::path(dataDir) / filename;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    // Only the first line is wanted: at most one byte past the cap is read, whatever the file's size.
    std::string head(kMaxCycleLineBytes + 1, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A short file ends the read early, but gcount still tells how many bytes came in; the resize
    // drops the zero filler after them.
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto end = head.find_first_of("\r\n");
    // The extra byte tells a line that just fits from one that goes on: a line break right after
    // the cap is accepted, while no break in the cap plus one bytes is refused.
    if (end == std::string::npos && head.size() > kMaxCycleLineBytes) {
      platform::log::debug("manifest " + path.string() + ": no cycle line within its first " +
                           platform::text::intToText(static_cast<std::int64_t>(kMaxCycleLineBytes)) + " bytes");
      return "";
    }
    // Without a line break, end is npos, larger than any size, so the min keeps the whole text;
    // "2401\r\n" is cut to "2401".
    head.resize(std::min(end, head.size()));
    // A manifest that is not UTF-8 text cannot be read.
    return platform::text::isValidUtf8(head) ? head : "";
  } catch (...) {
    platform::log::exception("reading the chart manifest " + filename, std::current_exception(), true);
    return "";
  }
}

// An item that isn't installed is not expired, and neither is one whose cycle is later than the
// current one, such as a cycle downloaded ahead of its start.
bool ChartCatalogue::isCycleExpired(const std::string& installed, const std::string& current) {
  if (installed.empty() || installed == current) return false;
  return !FaaDates::isLaterCycle(installed, current);
}

platform::Task<bool> ChartCatalogue::isAnyChartExpired(std::string dataDir, std::int64_t nowMs) {
  const std::string current = FaaDates::getCurrentCycle(nowMs);
  // The cycle and the names are fixed before the work is handed over, and the lambda owns its
  // copies, so it doesn't depend on the caller's variables. The search stops at the first expired
  // item.
  return platform::WorkerPool::shared().run([dataDir = std::move(dataDir), names = allFilenames(), current] {
    for (const auto& name : names) {
      if (isCycleExpired(readInstalledCycle(dataDir, name), current)) return true;
    }
    return false;
  });
}

platform::Task<bool> ChartCatalogue::doesAnyChartExists(std::string dataDir) {
  return platform::WorkerPool::shared().run([dataDir = std::move(dataDir), names = allFilenames()] {
    for (const auto& name : names) {
      if (!readInstalledCycle(dataDir, name).empty()) return true;
    }
    return false;
  });
}

platform::Task<ChartFlags> ChartCatalogue::checkChartFlags(std::string dataDir, std::int64_t nowMs) {
  ChartFlags flags;
  // Missing means that not one item has a readable manifest, so a single installed chart clears
  // the flag. With none installed the expired flag stays false, since an empty cycle never counts
  // as expired.
  flags.chartsMissing = !co_await doesAnyChartExists(dataDir);
  // Starts after the first check has finished; the directory is a by-value parameter, so it lives
  // in the coroutine across both waits.
  flags.chartsExpired = co_await isAnyChartExpired(dataDir, nowMs);
  co_return flags;
}

}  // namespace brenmoor
