#pragma once
// Nav: a navaid's summary texts, with its identifier in Morse code.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/destination/destination.h"

namespace brenmoor {

class Nav {
 public:
  // International Morse code of A-Z and 0-9 (36 entries), in "." and "-".
  static const std::map<char, std::string_view> _morseMap;

  // Four texts: "ID(class)", the name, "DDD/BBB" (distance in the user's unit and magnetic bearing
  // from `ownPosition`, each rounded and padded to at least 3 digits; `variation` is the area's,
  // east positive), and the Morse code of the identifier.
  static std::vector<std::string> getVorLine(const NavDestination& navaid, const Coordinate& ownPosition,
                                             double variation);

  // Each character upper-cased and looked up (others add nothing), codes joined without a
  // separator, every "." shown as the degree sign.
  static std::string _getMorseCodeFromString(std::string_view text);
};

}  // namespace brenmoor
