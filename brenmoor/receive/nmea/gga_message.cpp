#include "brenmoor/receive/nmea/gga_message.h"

#include <cmath>

namespace brenmoor {

void GGAMessage::parse(std::string_view text) {
  const auto f = nmea::splitFields(text);
  if (f.size() < kMinFields) return;
  fixQuality = nmea::parseWhole(f[6]).value_or(0);
  if (!nmea::readCoordinate(f, 2, &coordinate)) return;
  coordinateRead = true;
  const auto height = nmea::parseNumber(f[9]);
  if (!height || std::fabs(*height) > 1e7) return;
  if (f[10] == "M") {
    altitude = static_cast<int>(std::round(*height));
  } else if (f[10] == "F") {
    altitude = static_cast<int>(std::round(*height * kFeetToMeters));
  }
  // Another unit letter: the altitude stays unknown rather than taken in the wrong unit.
}

}  // namespace brenmoor
