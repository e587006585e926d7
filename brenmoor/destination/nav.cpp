/*
 * Builds the four summary texts of a navaid as seen from a position. getVorLine() takes distance
 * and bearing from the shared GeoCalculations, applies the variation to the bearing and pads both
 * numbers with paddedRound(), while the identifier is spelled out through the static Morse table.
 */
#include "brenmoor/destination/nav.h"

#include <cmath>

#include "brenmoor/geo/geo_calculations.h"

namespace brenmoor {

namespace {

constexpr std::string_view kDegreeSign = "\u00B0";

// Padding counts digits only and the sign goes in front afterwards: 7.4 gives 007, -5 gives -005
// and 1234 stays as it is. A bearing of 359.6 becomes 360, not 000.
std::string paddedRound(double value) {
  auto n = static_cast<long long>(std::llround(value));
  std::string s = std::to_string(n < 0 ? -n : n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

}  // namespace

const std::map<char, std::string_view> Nav::_morseMap = {
    {'A', ".-"},    {'B', "-..."},  {'C', "-.-."},  {'D', "-.."},   {'E', "."},     {'F', "..-."},
    {'G', "--."},   {'H', "...."},  {'I', ".."},    {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},    {'N', "-."},    {'O', "---"},   {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},   {'T', "-"},     {'U', "..-"},   {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},  {'Z', "--.."},  {'0', "-----"}, {'1', ".----"}, {'2', "..---"}, {'3', "...--"},
    {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."}, {'8', "---.."}, {'9', "----."},
};

std::string Nav::_getMorseCodeFromString(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Only a-z is folded, whatever the locale. "Sea" finds "...", "." and ".-", which come out as
    // five degree signs and a dash.
    auto it = _morseMap.find(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    if (it == _morseMap.end()) continue;
    for (char m : it->second) {
      if (m == '.') {
        out += kDegreeSign;
      } else {
        out += m;
      }
    }
  }
  return out;
}

std::vector<std::string> Nav::getVorLine(const NavDestination& navaid, const Coordinate& ownPosition,
                                         double variation) {
  const auto& geo = GeoCalculations::instance();
  double distance = geo.calculateDistance(ownPosition, navaid.coordinate);
  double bearing = GeoCalculations::getMagneticHeading(geo.calculateBearing(ownPosition, navaid.coordinate), variation);
  return {navaid.locationID + "(" + navaid.navClass + ")", navaid.facilityName,
          paddedRound(distance) + "/" + paddedRound(bearing), _getMorseCodeFromString(navaid.locationID)};
}

}  // namespace brenmoor
