#pragma once
// The map's measuring tool: points touched on the map while it is active, and the magnetic bearing
// and distance of each leg between them. Lives as long as the map screen. Main thread only.

#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"
#include "platform/notify/value_notifier.h"

namespace brenmoor {

class GeoCalculations;

class Ruler {
 public:
  Ruler();
  explicit Ruler(const GeoCalculations& calculations);

  // Clears the points and makes the ruler inactive; bumps `change`.
  void init();
  // Adds a "GPS" point at c while active (and bumps `change`); nothing otherwise.
  void setPointer(const Coordinate& c);
  std::vector<Coordinate> getPoints() const;
  // One (distance, magnetic bearing) pair per leg, whole numbers, distance in the user's unit; the
  // bearing is from the leg's start with that point's variation (0 while unknown), 0 .. 360.
  std::vector<std::pair<int, int>> getDistanceBearing() const;

  // Starts measuring: init() and then active, as the measure button does.
  void start();

  DestinationList points;
  bool active = false;
  platform::Counter change;

 private:
  const GeoCalculations& calculations_;
};

// The magnetic bearing label of a true bearing: folded into 0 .. 360 and then rounded half away from
// zero, so 359.5 and above read 360.
int magneticBearingLabel(double trueBearing, double variation);

}  // namespace brenmoor
