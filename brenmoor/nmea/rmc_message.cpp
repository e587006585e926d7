/*
 * Reads the fields in order and stops at the first unreadable one, keeping what was already
 * stored; coordinateRead is set only once both angles are read.
 */
#include "brenmoor/nmea/rmc_message.h"

#include <cmath>

namespace brenmoor {

void RMCMessage::parse(std::string_view text) {
  const auto f = nmea::splitFields(text);
  if (f.size() < kMinFields) return;
  statusValid = f[2] == "A";
  const auto latitude = nmea::parseAngle(f[3], f[4], 'S');
  if (!latitude) return;
  coordinate.latitude = *latitude;
  const auto longitude = nmea::parseAngle(f[5], f[6], 'W');
  if (!longitude) return;
  coordinate.longitude = *longitude;
  coordinateRead = true;
  const auto knots = nmea::parseNumber(f[7]);
  // The bound keeps huge numbers away from the conversion to int.
  if (!knots || std::fabs(*knots) > 1e7) return;
  speed = static_cast<int>(std::round(*knots * kKnotsToMps));
  const auto course = nmea::parseWhole(f[8]);
  if (!course) return;
  track = *course;
}

}  // namespace brenmoor
