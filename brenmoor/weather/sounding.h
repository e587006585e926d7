#pragma once
// Sounding charts: the observed sounding of the upper-air station nearest a point, a picture of the
// sounding chart service for the latest 00 or 12 UTC launch, fetched through the picture file cache.
// The screen that shows it is SoundingView. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/weather/nearest_station.h"
#include "platform/async/task.h"

namespace brenmoor {

class FileCacheManager;

class Sounding {
 public:
  // The upper-air stations by the codes the chart service names its files with, in a fixed order.
  static const StationTable& soundingStationTable();
  // The nearest station of the table (ties keep the earlier entry).
  static std::optional<std::string> locateNearestStation(const Coordinate& point);

  // "YYMMDDHH" of the most recent 00 or 12 UTC launch at least an hour before `nowMs`.
  static std::string chartTime(std::int64_t nowMs);
  // The chart's path on the service: "/exper/soundings/" time "_OBS/" station ".gif".
  static std::string chartPath(const std::string& station, std::int64_t nowMs);

  // The file of the station's chart from the file cache (fetched from `serviceBase`, "https://host",
  // when missing or stale); none when the service is not set or the picture cannot be had.
  static platform::Task<std::optional<std::string>> fetchChart(FileCacheManager& cache, std::string serviceBase,
                                                               std::string station, std::int64_t nowMs);
};

}  // namespace brenmoor
