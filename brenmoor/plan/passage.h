#pragma once
// Passage: decides when the aircraft has passed the destination it flies to. The destination counts
// as passed at the first measurement at which the distance to it has grown while under 2 distance
// units (nautical miles, or statute miles under "Imperial"). The first measurement only stores the
// distance, so a passage shows one measurement later at the earliest.

#include <optional>

#include "brenmoor/geo/coordinate.h"

namespace brenmoor {

class Passage {
 public:
  // Under this distance (the user's unit) a growing distance counts as passed.
  static constexpr double kPassedWithin = 2;

  explicit Passage(Coordinate target) : target(target) {}

  // Measures the distance from the coordinate to the target; true when the target has been passed.
  bool update(const Coordinate& coordinate);
  // The same with the distance already measured.
  bool updateDistance(double distance);

  std::optional<double> previousDistance;
  std::optional<double> latestDistance;
  Coordinate target;
};

}  // namespace brenmoor
