/*
 * Turns the words of a report into a visibility, a ceiling and from these a category. Text flows
 * from splitWords to readConditions, which tries each word as a visibility until one reads, then
 * as a sky group; callers pass the two numbers to categoryOf. The words are views into the
 * caller's text, so that text must outlive them. Nothing is kept between calls.
 */
#include "brenmoor/weather/flight_category.h"

#include <algorithm>

namespace brenmoor {
namespace {

constexpr double kMilesPerMetre = 0.621371 / 1000;
constexpr double kMilesPerKilometre = 0.621371;
// CAVOK and "9999" say 10 km or more.
constexpr double kTenKilometres = 10 * kMilesPerKilometre;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// False for an empty view, so the empty `previous` of a report's first word adds no whole miles.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c); });
}

// Expects digits only and does not check for overflow; the callers here pass at most four. An
// empty view gives 0.
int digitsValue(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

// Leading digits of `s` from `i`, at most `most`; advances `i`.
std::string_view takeDigits(std::string_view s, std::size_t& i, std::size_t most) {
  const std::size_t start = i;
  while (i < s.size() && i - start < most && isDigit(s[i])) ++i;
  return s.substr(start, i - start);
}

// `cover` views a literal of the kCovers table, not the report, so it stays valid after the text
// is gone.
struct SkyGroup {
  std::string_view cover;
  std::optional<int> hundredsOfFeet;
};

// cover (VV CLR SKC NSC NCD BKN SCT FEW OVC ///), then three digits or "///", then TCU, CB or "///".
std::optional<SkyGroup> readSky(std::string_view w) {
  // No cover here is the beginning of another, so the first match is the only possible one and the
  // order of the table does not matter.
  static constexpr std::string_view kCovers[] = {"VV", "CLR", "SKC", "NSC", "NCD", "BKN", "SCT", "FEW", "OVC", "///"};
  for (std::string_view cover : kCovers) {
    if (!w.starts_with(cover)) continue;
    SkyGroup g{cover, std::nullopt};
    std::string_view rest = w.substr(cover.size());
    if (rest.size() >= 3 && allDigits(rest.substr(0, 3))) {
      g.hundredsOfFeet = digitsValue(rest.substr(0, 3));
      rest.remove_prefix(3);
    } else if (rest.starts_with("///")) {
      rest.remove_prefix(3);
    }
    // The word must be used up by now, so a longer word that merely begins like a cover is no sky
    // group. "BKN025CB" gives BKN and 25.
    if (rest.empty() || rest == "TCU" || rest == "CB" || rest == "///") return g;
    return std::nullopt;
  }
  return std::nullopt;
}

bool isCeilingCover(std::string_view cover) { return cover == "BKN" || cover == "OVC" || cover == "VV"; }

}  // namespace

// An empty text gives one empty word, so the result has at least one element.
std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = text.find(' ', start);
    if (blank == std::string_view::npos) {
      words.push_back(text.substr(start));
      return words;
    }
    words.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
}

std::optional<double> readVisibility(std::string_view w, std::string_view previous) {
  if (w == "CAVOK") return kTenKilometres;

  // Metres: four digits, optionally with a direction or "NDV"; "////" is a visibility not measured.
  if (w.size() >= 4 && (allDigits(w.substr(0, 4)) || w.substr(0, 4) == "////")) {
    // The rest of the word is checked because other groups also begin with four digits: the wind
    // "27015KT" leaves "5KT" and falls through to the unit forms, where it fails too. "4000" gives
    // about 2.49 miles.
    const std::string_view suffix = w.substr(4);
    const bool direction = suffix.empty() || suffix == "NDV" ||
                           (suffix.size() <= 2 && std::string_view("NSEW").find(suffix[0]) != std::string_view::npos &&
                            (suffix.size() == 1 || suffix[1] == 'E' || suffix[1] == 'W'));
    if (direction) {
      if (w[0] == '/') return std::nullopt;
      return digitsValue(w.substr(0, 4)) * kMilesPerMetre;
    }
  }

  // Miles, kilometres or metres: [M|P][whole][_][n/d] and the unit.
  std::size_t i = 0;
  bool bound = false;  // "M" (less than) or "P" (more than): the value is taken as written
  // The digit is required so that words merely beginning with these letters are not taken as
  // bounds. "M1/4SM" reads as 0.25 and "P6SM" as 6, which still fall into LIFR and VFR by
  // visibility.
  if (w.size() > 1 && (w[0] == 'M' || w[0] == 'P') && isDigit(w[1])) {
    bound = true;
    i = 1;
  }
  const std::string_view first = takeDigits(w, i, 2);
  std::optional<int> whole;
  std::optional<double> fraction;
  if (!first.empty() && i < w.size() && w[i] == '/') {
    ++i;
    const std::string_view denominator = takeDigits(w, i, 2);
    // A temperature group such as "12/M02" ends here, and a zero denominator must not reach the
    // division.
    if (denominator.empty() || digitsValue(denominator) == 0) return std::nullopt;
    fraction = static_cast<double>(digitsValue(first)) / digitsValue(denominator);
  } else if (!first.empty()) {
    whole = digitsValue(first);
    if (i < w.size() && w[i] == '_') {
      ++i;
      const std::string_view numerator = takeDigits(w, i, 2);
      if (numerator.empty() || i >= w.size() || w[i] != '/') return std::nullopt;
      ++i;
      const std::string_view denominator = takeDigits(w, i, 2);
      if (denominator.empty() || digitsValue(denominator) == 0) return std::nullopt;
      fraction = static_cast<double>(digitsValue(numerator)) / digitsValue(denominator);
    }
  } else {
    return std::nullopt;
  }
  // The unit must be the whole remainder. This turns away "12/08", which has read as a fraction so
  // far, and a lone "1", which then serves as `previous` for the next word.
  const std::string_view unit = w.substr(i);
  double perUnit = 0;
  if (unit == "SM") {
    perUnit = 1;
  } else if (unit == "KM") {
    perUnit = kMilesPerKilometre;
  } else if (unit == "M") {
    perUnit = kMilesPerMetre;
  } else {
    return std::nullopt;
  }
  // A missing part counts as 0: "1_1/2SM" gives 1 + 0.5 here, while "1/2SM" gives 0.5 and can gain
  // its whole miles from `previous` below.
  double value = whole.value_or(0) + fraction.value_or(0);
  // "1 1/2SM": the whole miles stand in the word before.
  if (!whole && !bound && unit == "SM" && previous.size() <= 2 && allDigits(previous)) value += digitsValue(previous);
  return value * perUnit;
}

FlightConditions readConditions(const std::vector<std::string_view>& words, ConditionsEnd end) {
  FlightConditions c;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    if (w.ends_with('=')) w.remove_suffix(1);  // the report's end mark
    // Remarks can hold words that look like visibility or sky groups, so nothing after this mark
    // may count.
    if (w == "RMK") break;
    if (end == ConditionsEnd::observation && (w == "TEMPO" || w == "BECMG" || w == "NOSIG")) break;
    // The first word is exempt because a forecast line can itself begin with its probability
    // group; stopping there would leave the line unread.
    if (end == ConditionsEnd::forecastLine && i > 0 && w.starts_with("PROB")) break;
    if (w == "CAVOK") {
      if (!c.visibility) c.visibility = kTenKilometres;
      c.skyStated = true;
      continue;
    }
    // Only the first visibility counts; once it is set, later words are tried as sky groups alone.
    if (!c.visibility) {
      if (auto v = readVisibility(w, i > 0 ? words[i - 1] : std::string_view())) {
        c.visibility = v;
        continue;
      }
    }
    const auto sky = readSky(w);
    if (!sky) continue;
    if (!isCeilingCover(sky->cover)) {
      c.skyStated = true;
    } else if (sky->hundredsOfFeet) {
      // A layer whose height is not reported tells nothing.
      c.skyStated = true;
      // Heights are in hundreds of feet and the layers may come in any order: "BKN025 OVC008"
      // gives 2500, then 800.
      const double feet = *sky->hundredsOfFeet * 100.0;
      c.ceiling = c.ceiling ? std::min(*c.ceiling, feet) : feet;
    }
  }
  return c;
}

// The worst category is tested first and either value alone is enough, so the worse of the two
// decides: 4 miles with 800 ft is IFR. Exactly 3000 ft or 5 miles is still MVFR.
std::string categoryOf(double visibilityMiles, double ceilingFeet) {
  if (ceilingFeet < 500 || visibilityMiles < 1) return "LIFR";
  if (ceilingFeet < 1000 || visibilityMiles < 3) return "IFR";
  if (ceilingFeet <= 3000 || visibilityMiles <= 5) return "MVFR";
  return "VFR";
}

}  // namespace brenmoor
