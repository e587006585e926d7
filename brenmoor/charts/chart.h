#pragma once
// The downloadable items of the chart catalogue and the chart-type tables of the map.
//
// Catalogue objects are shared by the download screen, the download manager and the chart checks;
// only the main thread touches them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notify/value_notifier.h"

namespace brenmoor {

class Download;  // the item's download worker, owned by the downloads

// ARGB status colours of the catalogue.
inline constexpr std::uint32_t kChartGrey = 0xFF9E9E9E;
inline constexpr std::uint32_t kChartGreen = 0xFF4CAF50;
inline constexpr std::uint32_t kChartRed = 0xFFF44336;

enum class ChartIcon { question, download, check, remove };

// Item states: installed or not, current or out of date, and the user's mark.
//   0 not installed            1 not installed, marked for download
//   2 current                  3 current, download again        4 current, delete
//   5 out of date              6 out of date, update            7 out of date, delete
class Chart {
 public:
  Chart(std::string name, std::string filename) : name(std::move(name)), filename(std::move(filename)) {}
  Chart(const Chart&) = delete;
  Chart& operator=(const Chart&) = delete;

  std::string name;
  std::string filename;  // names the manifest, the archive <filename>.zip and the server's archive
  ChartIcon icon = ChartIcon::question;
  int state = 0;
  std::string subtitle;
  std::uint32_t color = kChartGrey;
  bool enabled = true;
  std::shared_ptr<Download> download;
  platform::ValueNotifier<int> progress{0};  // 0..100, -1 on failure

  // The lower-case region code ("ak", "pac", "nw", "sw", "nc", "ec", "sc", "ne", "se") of the region
  // whose box holds the north-west corner of map tile (x, y) at zoom z (rows from the north); "" when
  // none does. The first box in that order wins where boxes overlap.
  static std::string getChartRegion(int x, int y, int z);
};

class ChartCategory {
 public:
  ChartCategory(std::string name, bool isChart) : name(std::move(name)), isChart(isChart) {}

  std::string name;
  std::uint32_t color = kChartGrey;
  std::vector<std::shared_ptr<Chart>> charts;
  bool isChart;

  // Tile folder index of a chart type ("0" for "Sectional"); "" for any other text.
  static std::string chartTypeToIndex(std::string_view type);
  // Maximum native tile zoom of a chart type; 5 for any other text.
  static int chartTypeToZoom(std::string_view type);
};

}  // namespace brenmoor
