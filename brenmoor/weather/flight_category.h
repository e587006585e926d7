#pragma once
// Flight categories from the words of a report: the prevailing visibility and the ceiling, as the
// published definitions read them.
//
//   LIFR  ceiling below 500 ft, or visibility below 1 statute mile
//   IFR   ceiling 500 to below 1,000 ft, or visibility 1 to below 3 miles
//   MVFR  ceiling 1,000 to 3,000 ft, or visibility 3 to 5 miles
//   VFR   otherwise
//
// The ceiling is the lowest broken (BKN), overcast (OVC) or vertical-visibility (VV) layer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenmoor {

struct FlightConditions {
  // Statute miles, from the first visibility group.
  std::optional<double> visibility;
  // Feet, the lowest BKN, OVC or VV layer with a height.
  std::optional<double> ceiling;
  // A sky condition was given (a cover, CAVOK); false for a line without one.
  bool skyStated = false;
};

// Where reading stops.
enum class ConditionsEnd {
  observation,  // a METAR: at the remarks and at a trend group (TEMPO, BECMG, NOSIG)
  forecastLine  // one line of a TAF: at the remarks and at a probability group
};

// The words of the text split at single blanks (empty words included, as two blanks leave one).
std::vector<std::string_view> splitWords(std::string_view text);

// Reads the words from the first on.
FlightConditions readConditions(const std::vector<std::string_view>& words, ConditionsEnd end);

// "LIFR", "IFR", "MVFR" or "VFR" by the table above.
std::string categoryOf(double visibilityMiles, double ceilingFeet);

// The visibility of one group in statute miles, `previous` being the word before it (for the whole
// miles of "1 1/2SM"); none when the word is no visibility group or gives no number ("////").
std::optional<double> readVisibility(std::string_view word, std::string_view previous);

}  // namespace brenmoor
