/*
 * Fills one set of factors from the unit system's name; only the pair between feet and metres is
 * the same for both systems.
 */
#include "brenmoor/geo/unit_conversion.h"

namespace brenmoor {

UnitConversion::UnitConversion(std::string_view unitSystem) {
  const bool imperial = unitSystem == kImperial;
  metersToFeet = 3.28084;
  feetToMeters = 0.3048;
  metersToDistance = imperial ? 0.000621371 : 0.000539957;
  distanceToMeters = imperial ? 1609.34 : 1851.9993;
  mpsToSpeed = imperial ? 2.23694 : 1.94384;
  speedToMps = imperial ? 0.44704 : 0.514446;
  nmToDistance = imperial ? 1.15078 : 1;
}

}  // namespace brenmoor
