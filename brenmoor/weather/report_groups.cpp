#include "brenmoor/weather/report_groups.h"

#include <vector>

namespace brenmoor::report_groups {
namespace {

// White space as the C locale has it.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

std::size_t skipBlanks(std::string_view s, std::size_t at) {
  while (at < s.size() && isBlank(s[at])) ++at;
  return at;
}

int twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool digitsAt(std::string_view s, std::size_t at, std::size_t count) {
  if (at + count > s.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!isDigit(s[at + i])) return false;
  }
  return true;
}

// What may follow the station: blanks, an optional issue time, blanks, DDHH/DDHH.
std::optional<ValidPeriod> periodAfterStation(std::string_view s, std::size_t at) {
  at = skipBlanks(s, at);
  // An issue time is taken when it is there; the period cannot begin where it does (its fifth
  // character would have to be "/"), so leaving it out never finds another reading.
  if (digitsAt(s, at, 6) && at + 6 < s.size() && s[at + 6] == 'Z') at = skipBlanks(s, at + 7);
  if (!digitsAt(s, at, 4) || at + 4 >= s.size() || s[at + 4] != '/' || !digitsAt(s, at + 5, 4)) return std::nullopt;
  return ValidPeriod{{twoDigits(s, at), twoDigits(s, at + 2)}, {twoDigits(s, at + 5), twoDigits(s, at + 7)}};
}

}  // namespace

std::optional<ValidPeriod> readValidPeriod(std::string_view s) {
  // The station can begin only where a run of blanks and dots ends (after the optional "TAF"), or
  // after an "AMD" or "COR" there and its blanks: inside such a run there is no letter. Its four
  // letters must be followed by a blank or a digit, so at most one place reads.
  std::vector<std::size_t> places;
  for (const std::size_t from : {std::size_t{0}, std::size_t{3}}) {
    if (from == 3 && s.substr(0, 3) != "TAF") continue;
    std::size_t end = from;
    while (end < s.size() && (isBlank(s[end]) || s[end] == '.')) ++end;
    places.push_back(end);
    const std::string_view word = s.substr(end, 3);
    if (word == "AMD" || word == "COR") places.push_back(skipBlanks(s, end + 3));
  }
  for (const std::size_t at : places) {
    if (at + 4 > s.size() || !isUpper(s[at]) || !isUpper(s[at + 1]) || !isUpper(s[at + 2]) || !isUpper(s[at + 3])) continue;
    if (auto period = periodAfterStation(s, at + 4)) return period;
  }
  return std::nullopt;
}

std::optional<DayHour> readChangeStart(std::string_view s) {
  std::size_t at = 0;
  if (s.substr(0, 5) == "TEMPO" || s.substr(0, 5) == "BECMG") {
    at = 5;
  } else if (s.substr(0, 2) == "FM") {
    at = 2;
  } else {
    return std::nullopt;
  }
  at = skipBlanks(s, at);
  if (!digitsAt(s, at, 4)) return std::nullopt;
  const int day = twoDigits(s, at);
  const int hour = twoDigits(s, at + 2);
  if (day < 1 || day > 31 || hour > 23) return std::nullopt;
  return DayHour{day, hour};
}

std::optional<WindGroup> readWindGroup(std::string_view w) {
  if (w.size() < 7) return std::nullopt;
  const std::string_view direction = w.substr(0, 3);
  const bool degrees = isDigit(w[0]) && isDigit(w[1]) && w[2] == '0' && (w[0] <= '2' || (w[0] == '3' && w[1] <= '6'));
  if (!degrees && direction != "///" && direction != "VRB") return std::nullopt;
  std::size_t at = 3;
  if (w[at] == 'P') ++at;
  // The speed: a run of two or three digits (a longer run leaves a digit no group may follow with),
  // else two or three slashes.
  std::size_t run = 0;
  while (at + run < w.size() && isDigit(w[at + run])) ++run;
  if (run == 0) {
    while (at + run < w.size() && w[at + run] == '/') ++run;
  }
  if (run < 2 || run > 3) return std::nullopt;
  const std::string_view speed = w.substr(at, run);
  at += run;
  if (at < w.size() && w[at] == 'G') {
    ++at;
    if (at < w.size() && w[at] == 'P') ++at;
    std::size_t gust = 0;
    while (at + gust < w.size() && isDigit(w[at + gust])) ++gust;
    if (gust < 2 || gust > 3) return std::nullopt;
    at += gust;
  }
  const std::string_view unit = w.substr(at);
  if (unit != "KT" && unit != "MPS") return std::nullopt;
  return WindGroup{direction, speed};
}

}  // namespace brenmoor::report_groups
