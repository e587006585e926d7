/*
 * Fills an RTM record in field order and stops at the first unreadable value, so the later members
 * keep their defaults.
 */
#include "brenmoor/receive/nmea/rtm_message.h"

namespace brenmoor {

void RTMMessage::parse(std::string_view text, double speedToMps) {
  const auto f = nmea::splitFields(text);
  if (f.size() < kMinFields) return;
  const auto identifier = nmea::parseWhole(f[2]);
  // The identifier is a decimal integer: "12.5" is no identifier.
  if (!identifier || f[2].find('.') != std::string_view::npos) return;
  id = *identifier;
  if (!nmea::readCoordinate(f, 3, &coordinate)) return;
  // From here on hasFix() is true. An unreadable altitude then stays at -100 and leaves track and
  // speed at 0.
  coordinateRead = true;
  const auto height = nmea::parseWhole(f[7]);
  if (!height) return;
  altitude = *height;
  const auto course = nmea::parseWhole(f[8]);
  if (!course) return;
  track = *course;
  const auto value = nmea::parseSpeed(f[9], speedToMps);
  if (!value) return;
  speed = *value;
}

}  // namespace brenmoor
