#pragma once
// Airway expansion: the points of an airway that lie strictly between an entry and an exit, in the
// direction of travel, and the crossing point of two airways. Points coincide when their distance,
// in whole metres, is 0.

#include <memory>
#include <optional>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"

namespace brenmoor {

class Airway {
 public:
  // Points more than this far (the user's distance unit) from the last kept point are dropped.
  static constexpr double kMaxGap = 500;

  // The airway's points strictly between `from` and `to`, as plain destinations named like the
  // airway. Empty when the airway has no points, when an end is not on it, or when both ends are one
  // point. Each point's `secondaryName` (the navaid or fix there, else its coordinate text) arrives a
  // moment later, from the navigation database.
  static DestinationList find(const DestinationPtr& from, const AirwayDestination& airway, const DestinationPtr& to);

  // Where `destination` meets the airway: the crossing point for another airway, else its coordinate.
  static std::optional<Coordinate> findPoint(const Destination& destination, const AirwayDestination& airway);

  // Index of the airway's point that coincides with the coordinate; -1 when none.
  static int findIndex(const AirwayDestination& airway, const Coordinate& coordinate);

  // The first point of `first` (in its order) that coincides with a point of `second`.
  static std::optional<Coordinate> findIntersectionOfAirways(const AirwayDestination& first,
                                                             const AirwayDestination& second);
};

}  // namespace brenmoor
