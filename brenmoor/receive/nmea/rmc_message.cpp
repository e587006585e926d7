/*
 * Fills an RMC record in field order and stops at the first unreadable value, leaving the later
 * members at their defaults.
 */
#include "brenmoor/receive/nmea/rmc_message.h"

namespace brenmoor {

void RMCMessage::parse(std::string_view text) {
  const auto f = nmea::splitFields(text);
  if (f.size() < kMinFields) return;
  statusValid = f[2] == "A";
  if (!nmea::readCoordinate(f, 3, &coordinate)) return;
  coordinateRead = true;
  const auto knots = nmea::parseSpeed(f[7], kKnotsToMps);
  // With a valid status hasFix() already holds here, speed or not.
  if (!knots) return;
  speed = *knots;
  const auto course = nmea::parseWhole(f[8]);
  if (!course) return;
  track = *course;
}

}  // namespace brenmoor
