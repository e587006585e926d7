#pragma once
// The fixed chart catalogue: ten categories, 82 downloadable items, built on first use and kept for
// the whole run; and the two checks over it (anything installed, anything out of date).
//
// An item is installed when its manifest file (the item's file name, no extension, in the data
// folder) exists and its first line, the installed cycle name, is not empty.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/charts/chart.h"
#include "platform/async/task.h"

namespace brenmoor {

// The two flags that Storage keeps for the issues drawer.
struct ChartFlags {
  bool chartsMissing = false;  // nothing installed
  bool chartsExpired = false;  // something installed is out of date
  bool operator==(const ChartFlags&) const = default;
};

class ChartCatalogue {
 public:
  // The one catalogue, in catalogue order. Main thread only.
  static const std::vector<std::shared_ptr<ChartCategory>>& allCharts();

  // Names of the categories the map can show as a chart layer, in catalogue order.
  static std::vector<std::string> getCategories();

  // The most bytes a manifest's first line may hold; a cycle name has four.
  static constexpr std::size_t kMaxCycleLineBytes = 64;

  // The installed cycle of an item: the manifest's first line (LF, CR LF or CR ends it), or "" when
  // the file is missing, empty or unreadable, or its first line is longer than kMaxCycleLineBytes.
  // Reads no more than the cap from the file. Blocking; never throws.
  static std::string readInstalledCycle(const std::string& dataDir, const std::string& filename);

  // True at the first installed item whose cycle is neither the current cycle at `nowMs` nor a later
  // one (data fetched early for the next cycle is not out of date).
  static platform::Task<bool> isAnyChartExpired(std::string dataDir, std::int64_t nowMs);
  // True at the first installed item.
  static platform::Task<bool> doesAnyChartExists(std::string dataDir);

  // Both flags, presence first, as Storage recomputes them after start-up and every download.
  static platform::Task<ChartFlags> checkChartFlags(std::string dataDir, std::int64_t nowMs);

  // Whether an installed cycle counts as out of date at the current cycle.
  static bool isCycleExpired(const std::string& installed, const std::string& current);
};

}  // namespace brenmoor
