/*
 * Scans the whole table, keeping the least distance so far; it starts at the largest double so
 * that the first entry with an ordinary distance is taken.
 */
#include "brenmoor/weather/nearest_station.h"

#include <limits>

#include "brenmoor/geo/geo_calculations.h"

namespace brenmoor {

std::optional<std::string> nearestStation(const StationTable& table, const Coordinate& point) {
  std::optional<std::string> best;
  double bestDistance = std::numeric_limits<double>::max();
  const auto& geo = GeoCalculations::instance();
  for (const auto& [code, position] : table) {
    const double d = geo.calculateDistance(position, point);
    if (d < bestDistance) {
      bestDistance = d;
      best = code;
    }
  }
  return best;
}

}  // namespace brenmoor
