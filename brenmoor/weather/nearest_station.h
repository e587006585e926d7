#pragma once
// The nearest entry of a fixed station table, by the geodesic distance of GeoCalculations: an entry
// is nearer only when strictly nearer, so of two at one distance the earlier wins.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

using StationTable = std::vector<std::pair<std::string, Coordinate>>;

// The code of the nearest entry; none for an empty table.
std::optional<std::string> nearestStation(const StationTable& table, const Coordinate& point);

}  // namespace brenmoor
