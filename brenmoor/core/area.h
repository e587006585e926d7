#pragma once
// What is known of the aircraft's neighbourhood: geoid height and magnetic variation of its cell,
// the obstacles near it (while the map shows them) and the winds aloft of the nearest winds station
// with the surface wind of the nearest METAR.
//
// Updates that overlap keep only the newest: an update overtaken by a later one writes nothing.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/geo_position.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/weather/weather_cache.h"
#include "brenmoor/weather/winds_aloft.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

class AppSettings;
namespace data {
class MainDatabaseHelper;
}

class Area {
 public:
  static constexpr const char* kObstaclesLayer = "Obstacles";
  // The forecast whose record the winds come from.
  static constexpr const char* kForecastSuffix = "06H";

  // Where the update reads from; each may answer null (not there yet).
  struct Sources {
    std::function<const AppSettings*()> settings;
    std::function<WeatherCache*()> winds;
    std::function<const WeatherCache*()> metar;
    std::function<std::shared_ptr<const UnitConversion>()> units;
  };

  explicit Area(Sources sources);
  Area(Sources sources, data::MainDatabaseHelper& database);
  ~Area();
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;

  // Refreshes every field from the position, then bumps `change`. Without a navigation database the
  // geo information is (0, 0) and no obstacles are found; without a winds record the winds stay.
  platform::Task<void> update(GeoPosition position);
  // (direction in degrees, speed in the user's speed unit); (0, 0) without winds or where they do
  // not decode.
  std::pair<double, double> getWind(double altitudeFeet);

  double geoidHeight = 0;  // metres
  std::optional<WindsAloft> windsAloft;
  std::vector<Coordinate> obstacles;
  double variation = 0;  // degrees, east positive
  platform::Counter change;

 private:
  bool obstaclesVisible() const;

  Sources sources_;
  data::MainDatabaseHelper& database_;
  platform::Liveness alive_;
};

}  // namespace brenmoor
