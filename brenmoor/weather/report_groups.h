#pragma once

#include <optional>
#include <string_view>

namespace brenmoor::report_groups {

// Readers of the groups of METAR and TAF reports, each a straight left-to-right scan.

// A day and an hour as a forecast line writes them (DDHH).
struct DayHour {
  int day = 0;
  int hour = 0;
  bool operator==(const DayHour&) const = default;
};

struct ValidPeriod {
  DayHour from;
  DayHour to;
  bool operator==(const ValidPeriod&) const = default;
};

// The valid period of a TAF's first line: an optional "TAF", blanks or dots, an optional "AMD" or
// "COR", the four-letter station, an optional issue time (six digits and "Z"), then DDHH/DDHH,
// blanks allowed between them. Days and hours are two digits each, not checked further.
std::optional<ValidPeriod> readValidPeriod(std::string_view line);

// The start of a change group's line: "TEMPO", "BECMG" or "FM", blanks, then a day 01 to 31 and an
// hour 00 to 23.
std::optional<DayHour> readChangeStart(std::string_view line);

// A METAR's surface-wind group, a whole word: the direction (three digits, the last 0, up to 360,
// "///" or "VRB"), an optional "P", the speed (two or three digits, "//" or "///"), an optional gust
// ("G", an optional "P", two or three digits) and "KT" or "MPS". Gives the direction's and the
// speed's texts.
struct WindGroup {
  std::string_view direction;
  std::string_view speed;
};
std::optional<WindGroup> readWindGroup(std::string_view word);

}  // namespace brenmoor::report_groups
