#pragma once
// One winds-aloft forecast of one station for one forecast hour: a wind group per level from the
// surface to 39,000 ft, and the wind it gives at any altitude.
//
// A group is "DDSS" followed by optional temperature digits: DD the direction in tens of degrees, SS
// the speed in knots; "9900" is light and variable, and DD of 51 or more codes speeds of 100 knots
// and more (DD - 50, SS + 100). An empty group means the bulletin has none at that level.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brenmoor/data/row_map.h"
#include "brenmoor/weather/weather.h"

namespace brenmoor {

class WindsAloft : public Weather {
 public:
  // The level heights in feet, in the order of the groups.
  static constexpr std::array<int, 10> kLevelFeet = {0, 3000, 6000, 9000, 12000, 18000, 24000, 30000, 34000, 39000};

  // The key suffix of a forecast hour (6, 12 or 24): "06H", "12H", "24H".
  static std::string keySuffix(int forecastHour);

  std::string w0k, w3k, w6k, w9k, w12k, w18k, w24k, w30k, w34k, w39k;

  data::Row toMap() const override;
  // Reads all twelve columns; a level column must hold a text (possibly empty). Throws
  // data::RowValueError otherwise.
  static std::shared_ptr<WindsAloft> fromMap(const data::Row& row);

  // (direction in degrees, speed in knots × nmToDistance rounded half away from zero), or (none, none)
  // for a group shorter than four characters or whose digits are not a number.
  static std::pair<std::optional<int>, std::optional<int>> decodeWind(const std::string& group, double nmToDistance);

  // The groups from the surface up, each empty one taking the next higher level's (after the fill).
  // The record itself keeps the groups as they came.
  std::array<std::string, 10> filledGroups() const;

  // (direction, speed) at the altitude: (0, 0) below 0 ft; else linear between the bracketing levels
  // (at and above 34,000 ft between 34,000 and 39,000, extrapolating above), the direction along the
  // shorter arc and in [0, 360), the speed never below 0; (none, none) when either group does not
  // decode. Speeds as decodeWind gives them.
  std::pair<std::optional<double>, std::optional<double>> getWindAtAltitude(double altitudeFeet,
                                                                            double nmToDistance) const;

  // Fourteen rows every 3,000 ft from 0 to 39,000: ("03000", "280° @15 (2715+05)"); levels without a
  // group of their own show "(N/A)".
  std::vector<std::pair<std::string, std::string>> toList(double nmToDistance) const;
  // "<key> (Temps negative above 24000)\nValid till DDHH00Z" (UTC of the expiry).
  std::string toString() const;
};

}  // namespace brenmoor
