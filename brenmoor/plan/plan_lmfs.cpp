/*
 * Turns a flight plan into the key and value pairs of a filing form, and reads JSON replies back
 * into route and plan lists. On the way out, _makeMap() passes the route, time and durations
 * through their converters and _put() drops blank values. On the way in, the readers check the
 * type of each member they use, so a malformed reply gives a shorter or empty list, not an
 * exception.
 */
#include "brenmoor/plan/plan_lmfs.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>


namespace brenmoor {

namespace {

using nlohmann::json;

// The app's own coordinate text "DDDMMSSH,DDDMMSSH": three digits of degrees, two of minutes and two
// of seconds with N or S, a comma, the same for the longitude with E or W.
constexpr std::size_t kCoordinateTextLength = 17;

// The parts as typed; angleAt() does not check their range, inRange() does.
struct Angle {
  int degrees;
  int minutes;
  int seconds;
  char hemisphere;
};

// Expects digits only, which angleAt() has checked; it passes at most three, so the value cannot
// overflow.
int digits(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "DDDMMSS" followed by one of the two hemisphere letters; `text` holds at least 8 characters.
std::optional<Angle> angleAt(std::string_view text, char positive, char negative) {
  for (std::size_t i = 0; i < 7; ++i) {
    if (!isDigit(text[i])) return std::nullopt;
  }
  if (text[7] != positive && text[7] != negative) return std::nullopt;
  // "0423015N" is cut into 042, 30 and 15: 42 degrees, 30 minutes, 15 seconds, N.
  return Angle{digits(text.substr(0, 3)), digits(text.substr(3, 2)), digits(text.substr(5, 2)), text[7]};
}

bool inRange(const Angle& a, int maxDegrees) {
  if (a.minutes > 59 || a.seconds > 59) return false;
  // The limit itself counts only with nothing after it: for latitude "0900000N" passes and
  // "0900001N" does not.
  return a.degrees < maxDegrees || (a.degrees == maxDegrees && a.minutes == 0 && a.seconds == 0);
}

// One angle in the filing notation: degrees without leading zeros, two digits each of minutes and
// seconds, the hemisphere letter (the positive one for zero, as the app writes it everywhere).
std::string filingAngle(const Angle& a, char positive) {
  // "0000000S" becomes "00000N", so the equator and the zero meridian have one spelling each.
  const bool zero = a.degrees == 0 && a.minutes == 0 && a.seconds == 0;
  std::string out = std::to_string(a.degrees);
  // Degrees go out at their own length, the rest always as two digits, so 7 degrees, 5 minutes, 9
  // seconds N gives "70509N". The digit arithmetic relies on inRange() having limited both parts
  // to 59.
  out += static_cast<char>('0' + a.minutes / 10);
  out += static_cast<char>('0' + a.minutes % 10);
  out += static_cast<char>('0' + a.seconds / 10);
  out += static_cast<char>('0' + a.seconds % 10);
  out += zero ? positive : a.hemisphere;
  return out;
}

// The filing notation of the first coordinate text in the word whose parts are in range (latitude
// up to 90, longitude up to 180, minutes and seconds up to 59). It is written from the typed digits,
// not through a number, so that no second is lost to rounding on the way.
std::optional<std::string> filingCoordinate(std::string_view word) {
  // Tries each offset in turn, so a coordinate is also found behind other characters. The bound is
  // written as a sum because word.size() minus the length would wrap for a short word.
  for (std::size_t at = 0; at + kCoordinateTextLength <= word.size(); ++at) {
    const auto text = word.substr(at, kCoordinateTextLength);
    const auto lat = angleAt(text, 'N', 'S');
    if (!lat || text[8] != ',') continue;
    // The 17 characters less the first 9 leave exactly the 8 that angleAt() needs.
    const auto lon = angleAt(text.substr(9), 'E', 'W');
    if (!lon || !inRange(*lat, 90) || !inRange(*lon, 180)) continue;
    return filingAngle(*lat, 'N') + "/" + filingAngle(*lon, 'E');
  }
  return std::nullopt;
}

// The instants a DateTime can show: 0001-01-01 to 9999-12-31, UTC (with a day's margin for the zone).
constexpr std::int64_t kFirstMs = -62135596800000 + platform::kMsPerDay;
constexpr std::int64_t kLastMs = 253402300799999 - platform::kMsPerDay;

// With exceptions turned off, bad JSON gives a discarded value, which is not an object, so the
// callers' is_object() test covers it too.
json parseJson(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

// A member that is absent, null or of another type gives nullopt; an empty string is a valid
// value.
std::optional<std::string> textMember(const json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> integerMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  // Tested first because is_number_integer() is also true for unsigned numbers. A value above the
  // signed maximum is refused, as the cast could not keep it; a number with a fraction part, even
  // 5.0, gives nullopt.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::string> locationIdentifier(const json& summaryFields, const char* end) {
  if (!summaryFields.is_object()) return std::nullopt;
  auto it = summaryFields.find(end);
  if (it == summaryFields.end()) return std::nullopt;
  return textMember(*it, "locationIdentifier");
}

// All six texts are required; one that is absent or not a string rejects the whole element.
std::optional<LmfsPlanListPlan> readPlanSummary(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto flightId = textMember(element, "flightId");
  auto currentState = textMember(element, "currentState");
  auto versionStamp = textMember(element, "versionStamp");
  auto aircraftIdentifier = textMember(element, "aircraftIdentifier");
  auto fields = element.find("icaoSummaryFields");
  // The test for fields has to come before *fields is read below.
  if (!flightId || !currentState || !versionStamp || !aircraftIdentifier || fields == element.end()) {
    return std::nullopt;
  }
  auto destination = locationIdentifier(*fields, "destination");
  auto departure = locationIdentifier(*fields, "departure");
  if (!destination || !departure) return std::nullopt;
  return LmfsPlanListPlan{std::move(*flightId),   std::move(*currentState), std::move(*versionStamp),
                          std::move(*aircraftIdentifier), std::move(*destination), std::move(*departure)};
}

}  // namespace

// Replaces the value in place when the key is there and appends it otherwise, so a key set twice
// keeps its first position and appears once.
void lmfsFormSet(LmfsForm& form, const std::string& key, std::string value) {
  for (auto& field : form) {
    if (field.first == key) {
      field.second = std::move(value);
      return;
    }
  }
  form.emplace_back(key, std::move(value));
}

// An empty value or the literal text "null" leaves the form untouched: the key is not added, and a
// value set earlier stays.
void PlanLmfs::_put(LmfsForm& form, const std::string& key, std::string value) {
  if (value.empty() || value == "null") return;
  lmfsFormSet(form, key, std::move(value));
}

LmfsForm PlanLmfs::_makeMap() const {
  LmfsForm form;
  _put(form, "type", "ICAO");
  _put(form, "flightRules", flightRules);
  _put(form, "aircraftIdentifier", aircraftIdentifier);
  _put(form, "departure", departure);
  _put(form, "destination", destination);
  _put(form, "departureInstant", _getTimeFromInput(departureInstant));
  _put(form, "flightDuration", _getDurationFromInput(flightDuration));
  _put(form, "route", formatRoute(route));
  _put(form, "altDestination1", altDestination1);
  _put(form, "altDestination2", altDestination2);
  _put(form, "aircraftType", aircraftType);
  _put(form, "otherInfo", otherInfo);
  _put(form, "aircraftEquipment", aircraftEquipment);
  _put(form, "numberOfAircraft", numberOfAircraft);
  _put(form, "wakeTurbulence", wakeTurbulence);
  _put(form, "speedKnots", speedKnots);
  _put(form, "altitudeTypeA", altitudeTypeA);
  _put(form, "fuelOnBoard", _getDurationFromInput(fuelOnBoard));
  _put(form, "peopleOnBoard", peopleOnBoard);
  _put(form, "aircraftColor", aircraftColor);
  _put(form, "pilotData", pilotData);
  _put(form, "typeOfFlight", typeOfFlight);
  _put(form, "surveillanceEquipment", surveillanceEquipment);
  _put(form, "suppRemarks", suppRemarks);
  _put(form, "pilotInCommand", pilotInCommand);
  return form;
}

// Works word by word: "KBOS 0423015N,0710000W" becomes "KBOS 423015N/710000W ". Each word is
// followed by a blank, the last one too, and double blanks stay double. A word containing a
// coordinate is replaced whole, including characters around it.
std::string PlanLmfs::formatRoute(std::string_view route) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const auto blank = route.find(' ', start);
    const auto word = route.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start);
    if (auto coordinate = filingCoordinate(word)) {
      out += *coordinate;
    } else {
      out += word;
    }
    out += ' ';
    if (blank == std::string_view::npos) break;
    start = blank + 1;
  }
  return out;
}

// Only the first blank becomes "T", and seconds are added: a day followed by " 14:30" ends in
// "T14:30:00". The text must therefore come without seconds.
std::string PlanLmfs::_getTimeFromInput(std::string_view text) {
  std::string out(text);
  const auto blank = out.find(' ');
  if (blank != std::string::npos) out[blank] = 'T';
  out += ":00";
  return out;
}

// Adds the ISO 8601 prefix of a time duration, "1H30M" to "PT1H30M"; the text itself is not
// checked.
std::string PlanLmfs::_getDurationFromInput(std::string_view text) { return "PT" + std::string(text); }

std::vector<LmfsRoute> LmfsRoute::listFromReply(std::string_view text) {
  std::vector<LmfsRoute> routes;
  const json reply = parseJson(text);
  if (!reply.is_object()) return routes;
  auto status = reply.find("returnStatus");
  // Anything but a boolean true, such as the text "true", counts as failure and gives an empty
  // list.
  if (status == reply.end() || !status->is_boolean() || !status->get<bool>()) return routes;
  auto list = reply.find("atcRecentIFRRoutes");
  if (list == reply.end() || !list->is_array()) return routes;
  for (const auto& element : *list) {
    if (!element.is_object()) break;
    auto route = textMember(element, "route");
    auto count = integerMember(element, "count");
    auto last = integerMember(element, "lastDepartureTime");
    // The first unusable element ends the reading, and the routes before it are kept. count must
    // be an integer though it is not stored. The time is checked before the conversion, so
    // DateTime gets only instants it can show.
    if (!route || !count || !last || *last < kFirstMs || *last > kLastMs) break;
    routes.push_back(LmfsRoute{std::move(*route), platform::DateTime::fromMsLocal(*last)});
  }
  return routes;
}

LmfsPlanList::LmfsPlanList(std::string_view text) {
  const json reply = parseJson(text);
  if (!reply.is_object()) return;
  auto list = reply.find("flightPlanSummary");
  if (list == reply.end() || !list->is_array()) return;
  for (const auto& element : *list) {
    auto plan = readPlanSummary(element);
    // As with the routes, a bad element ends the list but keeps the plans already read.
    if (!plan) break;
    plans.push_back(std::move(*plan));
  }
}

}  // namespace brenmoor
