/*
 * Detects that a target falls behind by comparing each distance with the one before.
 */
#include "brenmoor/plan/passage.h"

#include "brenmoor/geo/geo_calculations.h"

namespace brenmoor {

bool Passage::update(const Coordinate& coordinate) {
  return updateDistance(GeoCalculations::instance().calculateDistance(coordinate, target));
}

bool Passage::updateDistance(double distance) {
  if (!previousDistance) {
    previousDistance = distance;
    return false;
  }
  latestDistance = distance;
  // 1.5 then 1.6 is a passage; 1.5 twice, or 2.5 then 2.6, is not.
  const bool passed = distance > *previousDistance && distance < kPassedWithin;
  previousDistance = distance;
  return passed;
}

}  // namespace brenmoor
