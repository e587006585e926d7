/*
 * Compares two fixes field by field, passing the floating-point fields through a NaN-tolerant
 * helper and the others through plain equality.
 */
#include "brenmoor/geo/geo_position.h"

#include <cmath>

namespace brenmoor {

namespace {
// The second test is needed because NaN == NaN is false.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

bool GeoPosition::operator==(const GeoPosition& o) const {
  return same(latitude, o.latitude) && same(longitude, o.longitude) && timestamp == o.timestamp &&
         same(altitude, o.altitude) && same(altitudeAccuracy, o.altitudeAccuracy) && same(accuracy, o.accuracy) &&
         same(heading, o.heading) && same(headingAccuracy, o.headingAccuracy) && floor == o.floor &&
         same(speed, o.speed) && same(speedAccuracy, o.speedAccuracy) && simulated == o.simulated;
}

}  // namespace brenmoor
