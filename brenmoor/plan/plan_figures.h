#pragma once
// The texts the plan tab and its navigation log show for a route: the five figures of one leg, the
// rows of the navigation log and its totals row. Plain text, no toolkit.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/destination/destination_calculations.h"

namespace brenmoor {

class PlanRoute;

struct PlanFigures {
  static constexpr std::array<const char*, 5> kHeadings{"Dist", "GSpd", "Crs", "Time", "Fuel"};
  static constexpr std::array<const char*, DestinationCalculations::columns> kLogHeadings{
      "FM", "TO", "AL", "TC", "VR", "MC", "WD", "CA", "MH", "DT", "GS", "TM", "FC"};

  // Distance, ground speed, wind-corrected magnetic heading, time "hh:mm" and fuel of a leg; the
  // placeholders "---" (and "--:--" for the time) without a record or for a figure that is unknown.
  static std::array<std::string, 5> fields(const DestinationCalculations* calculations);
  // "hh:mm" of whole seconds, more hour digits from 100 hours on.
  static std::string hoursMinutes(double seconds);

  // One row of getLog texts per destination of allDestinations that has figures, in route order.
  static std::vector<std::vector<std::string>> logRows(const PlanRoute& route);
  // The totals row: only distance, time and fuel filled; none without totals.
  static std::optional<std::vector<std::string>> logTotals(const PlanRoute& route);
};

}  // namespace brenmoor
