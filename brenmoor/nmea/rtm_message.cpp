/*
 * Reads a traffic report field by field and stops at the first unreadable one, so a report can
 * hold an id and position without altitude, track or speed.
 */
#include "brenmoor/nmea/rtm_message.h"

#include <cmath>

namespace brenmoor {

void RTMMessage::parse(std::string_view text, double speedToMps) {
  const auto f = nmea::splitFields(text);
  if (f.size() < kMinFields) return;
  const auto identifier = nmea::parseWhole(f[2]);
  // The identifier is a decimal integer: "12.5" is no identifier.
  if (!identifier || f[2].find('.') != std::string_view::npos) return;
  id = *identifier;
  const auto latitude = nmea::parseAngle(f[3], f[4], 'S');
  if (!latitude) return;
  coordinate.latitude = *latitude;
  const auto longitude = nmea::parseAngle(f[5], f[6], 'W');
  if (!longitude) return;
  coordinate.longitude = *longitude;
  // Set only after both angles; a bad longitude leaves the new latitude stored without this flag.
  coordinateRead = true;
  const auto height = nmea::parseWhole(f[7]);
  if (!height) return;
  altitude = *height;
  const auto course = nmea::parseWhole(f[8]);
  if (!course) return;
  track = *course;
  const auto value = nmea::parseNumber(f[9]);
  if (!value || std::fabs(*value) > 1e7) return;
  // The caller supplies the factor, so the speed field's unit is its choice.
  speed = static_cast<int>(std::round(*value * speedToMps));
}

}  // namespace brenmoor
