#pragma once
// The conversion factors of one unit system. Displayed altitudes are always feet; the altitudes and
// speeds inside a GeoPosition are always metres and metres per second.

#include <string_view>

namespace brenmoor {

struct UnitConversion {
  static constexpr std::string_view kMaritime = "Maritime";
  static constexpr std::string_view kImperial = "Imperial";

  // "Imperial" (exactly) selects statute miles and miles per hour; any other text nautical miles and
  // knots. The factors are the product's literal values and are deliberately not reciprocals.
  explicit UnitConversion(std::string_view unitSystem);

  double metersToFeet;
  double feetToMeters;
  double metersToDistance;
  double distanceToMeters;
  double mpsToSpeed;
  double speedToMps;
  double nmToDistance;
};

}  // namespace brenmoor
