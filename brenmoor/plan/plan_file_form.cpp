/*
 * Holds the values of a flight-plan form and converts between what is typed, what is stored and
 * what is filed. Most rows are plain strings in one array indexed by row, while the two durations
 * and the departure time live in numbers of their own. Typed text enters through typed(), buttons
 * change values through the fill, planned and add operations, and shown() and makeLmfs() format
 * the numbers anew at each call. The array slots of those three rows are therefore neither shown
 * nor filed.
 */
#include "brenmoor/plan/plan_file_form.h"

#include <cmath>
#include <limits>
#include <regex>

#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/plan/plan_route.h"
#include "brenmoor/tools/aircraft.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;

// Maps a row to the duration it stands for; null for other rows, which the callers take as nothing
// to change.
std::int64_t* durationOf(PlanFileForm::Row row, std::int64_t& elapsed, std::int64_t& fuel) {
  if (row == PlanFileForm::ElapsedTime) return &elapsed;
  if (row == PlanFileForm::FuelEndurance) return &fuel;
  return nullptr;
}

// An entry that is null or has no destination gives an empty identifier instead of failing.
std::string idOf(const WaypointPtr& w) {
  const auto d = w ? w->destination() : nullptr;
  return d ? d->locationID : std::string();
}

bool isAirportEntry(const WaypointPtr& w) {
  const auto d = w ? w->destination() : nullptr;
  return d && Destination::isAirport(d->type);
}

}  // namespace

std::string fileStatusAtStart(const std::string& email) {
  if (email.empty()) return std::string("Set ") + kProviderSiteName + " account in the app introduction screen.";
  return manageStatusAtStart(email);
}

std::string manageStatusAtStart(const std::string& email) {
  return std::string("Using ") + kProviderSiteName + " account '" + email + "'";
}

// The reason is added only to the kFailed error; other errors, and the empty text of a success,
// pass through as they are.
std::string requestResultText(const LmfsInterface& client) {
  if (client.error() == LmfsInterface::kFailed && !client.failureReason().empty()) {
    return client.error() + ": " + client.failureReason();
  }
  return client.error();
}

void RequestStatus::start() {
  ++running;
  text.clear();
}

void RequestStatus::end(std::string result) {
  // Requests may overlap, so they are counted; the count stops at zero even if an end comes
  // without its start.
  if (running > 0) --running;
  red = red || !result.empty();
  text = std::move(result);
}

const std::array<PlanFileForm::RowInfo, PlanFileForm::kRowCount>& PlanFileForm::rows() {
  // The order must match the Row enum, since a row's value is used as the index into this table.
  static const std::array<RowInfo, kRowCount> table{{
      {"Aircraft ID", "aircraftIdentifier"},
      {"Aircraft Type", "aircraftType"},
      {"Flight Rule", "flightRules"},
      {"Flight Type", "typeOfFlight"},
      {"Number of Aircraft", "numberOfAircraft"},
      {"Wake Turbulence", "wakeTurbulence"},
      {"Aircraft Equipment", "aircraftEquipment"},
      {"Departure", "departure"},
      {"Departure Date/Time Zulu", "departureInstant"},
      {"Cruising Speed", "speedKnots"},
      {"Altitude", "altitudeTypeA"},
      {"Surveillance Equipment", "surveillanceEquipment"},
      {"Route", "route"},
      {"Other Information", "otherInfo"},
      {"Destination", "destination"},
      {"Total Elapsed Time", "flightDuration"},
      {"Alternate Airport 1", "altDestination1"},
      {"Alternate Airport 2", "altDestination2"},
      {"Fuel Endurance", "fuelOnBoard"},
      {"People On Board", "peopleOnBoard"},
      {"Aircraft Color", "aircraftColor"},
      {"Remarks", "suppRemarks"},
      {"Pilot in Command", "pilotInCommand"},
      {"Pilot Information", "pilotData"},
  }};
  return table;
}

PlanFileForm::PlanFileForm(std::int64_t nowMs) : departureMs_(nowMs) {
  texts_[AircraftEquipment] = "S";
  texts_[SurveillanceEquipment] = "N";
}

const std::string& PlanFileForm::text(Row row) const { return texts_.at(row); }

// at() throws for a value outside the rows. On a duration or the departure time this would fill a
// slot that shown() and makeLmfs() do not read.
void PlanFileForm::setText(Row row, std::string value) { texts_.at(row) = std::move(value); }

std::string PlanFileForm::shown(Row row) const {
  if (row == ElapsedTime) return durationText(elapsed_);
  if (row == FuelEndurance) return durationText(fuel_);
  if (row == DepartureTime) return stringTime(departureMs_);
  return text(row);
}

void PlanFileForm::typed(Row row, std::string text) {
  if (row == ElapsedTime || row == FuelEndurance) {
    setDurationFromText(row, text);
  } else if (row == DepartureTime) {
    setDepartureFromText(text);
  } else {
    setText(row, std::move(text));
  }
}

// Searches anywhere in the text, so characters around the match do not matter. "2H75M" gives 7200
// + 4500 = 11700 s, which is then shown as "3H15M". The target is written only after both numbers
// have passed, so a rejected text leaves the old duration whole.
bool PlanFileForm::setDurationFromText(Row row, std::string_view text) {
  std::int64_t* target = durationOf(row, elapsed_, fuel_);
  if (!target) return false;
  static const std::regex pattern("(\\d*)H(\\d*)M");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(text.begin(), text.end(), m, pattern)) return false;
  const auto hours = platform::text::parseInt(m.str(1));
  const auto minutes = platform::text::parseInt(m.str(2));
  if (!hours || !minutes) return false;
  // A count too large for any flight is taken as not read.
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / (2 * kHour);
  // With both counts under this bound each product is at most half the 64-bit range, so their sum
  // cannot overflow.
  if (*hours > kMax || *minutes > kMax) return false;
  *target = *hours * kHour + *minutes * kMinute;
  return true;
}

bool PlanFileForm::setDepartureFromText(std::string_view text) {
  const auto t = platform::parseIso8601(text, /*noZoneIsLocal=*/false);
  if (!t) return false;
  departureMs_ = t->ms();
  return true;
}

// Leftover seconds go before the minutes are added: 90 s plus 1 minute is 1 + 1 = 2 minutes, 120
// s. Ten minutes less 15 would be negative and becomes 0.
void PlanFileForm::addMinutes(Row row, int minutes) {
  std::int64_t* target = durationOf(row, elapsed_, fuel_);
  if (!target) return;
  *target = std::max<std::int64_t>(0, (*target / kMinute + minutes) * kMinute);
}

void PlanFileForm::setLocalTime(int hour, int minute) {
  const auto local = platform::DateTime::fromMsLocal(departureMs_);
  const auto t = platform::DateTime::fromLocalFields(local.year(), local.month(), local.day(), hour, minute,
                                                     local.second(), local.millisecond());
  // Some local times do not exist, such as those skipped when clocks go forward; the departure
  // time then stays as it was.
  if (!t) {
    platform::log::debug("departure time: no local time " + std::to_string(hour) + ":" + std::to_string(minute));
    return;
  }
  departureMs_ = t->ms();
}

// Overwrites these rows even where the profile's value is empty, and an endurance that does not
// read sets the fuel to zero. Rows the profile has no part in, such as the flight rule, are left
// alone.
void PlanFileForm::fillFromAircraft(const Aircraft& aircraft) {
  texts_[AircraftId] = aircraft.tail;
  texts_[AircraftType] = aircraft.type;
  texts_[AircraftEquipment] = aircraft.equipment;
  texts_[SurveillanceEquipment] = aircraft.surveillance;
  texts_[WakeTurbulence] = aircraft.wake;
  fuel_ = enduranceSeconds(aircraft.fuelEndurance);
  texts_[PilotInCommand] = aircraft.pic;
  texts_[PilotInformation] = aircraft.picInfo;
  texts_[AircraftColor] = aircraft.color;
  texts_[OtherInformation] = aircraft.other;
}

void PlanFileForm::plannedDeparture(const PlanRoute& route) {
  if (route.waypoints.empty() || !isAirportEntry(route.waypoints.front())) return;
  texts_[Departure] = idOf(route.waypoints.front());
}

void PlanFileForm::plannedDestination(const PlanRoute& route) {
  if (route.waypoints.size() < 2 || !isAirportEntry(route.waypoints.back())) return;
  texts_[Destination] = idOf(route.waypoints.back());
}

// Entries A, B, C and D give " B C": the first and the last are left out because they have rows of
// their own. An entry without a destination adds only its blank.
void PlanFileForm::plannedRoute(const PlanRoute& route) {
  if (route.waypoints.size() < 3) {
    texts_[Route] = "DCT";
    return;
  }
  std::string out;
  for (std::size_t i = 1; i + 1 < route.waypoints.size(); ++i) out += " " + idOf(route.waypoints[i]);
  texts_[Route] = out;
}

void PlanFileForm::plannedElapsedTime(const PlanRoute& route) {
  if (!route.totals || !route.totals->time || !std::isfinite(*route.totals->time)) return;
  const double seconds = std::trunc(*route.totals->time);
  // The bound also keeps the value well inside the range of the integer it is cast to next.
  if (std::fabs(seconds) > 1e12) return;  // no flight takes that long
  elapsed_ = static_cast<std::int64_t>(seconds);
}

// Copies the values, so the form can be edited further while a request carries this plan. The
// durations and the departure time come from their numbers, in the same format the form shows.
PlanLmfs PlanFileForm::makeLmfs() const {
  PlanLmfs p;
  p.aircraftIdentifier = texts_[AircraftId];
  p.aircraftType = texts_[AircraftType];
  p.flightRules = texts_[FlightRule];
  p.typeOfFlight = texts_[FlightType];
  p.numberOfAircraft = texts_[NumberOfAircraft];
  p.wakeTurbulence = texts_[WakeTurbulence];
  p.aircraftEquipment = texts_[AircraftEquipment];
  p.departure = texts_[Departure];
  p.departureInstant = stringTime(departureMs_);
  p.speedKnots = texts_[CruisingSpeed];
  p.altitudeTypeA = texts_[Altitude];
  p.surveillanceEquipment = texts_[SurveillanceEquipment];
  p.route = texts_[Route];
  p.otherInfo = texts_[OtherInformation];
  p.destination = texts_[Destination];
  p.flightDuration = durationText(elapsed_);
  p.altDestination1 = texts_[Alternate1];
  p.altDestination2 = texts_[Alternate2];
  p.fuelOnBoard = durationText(fuel_);
  p.peopleOnBoard = texts_[PeopleOnBoard];
  p.aircraftColor = texts_[AircraftColor];
  p.suppRemarks = texts_[Remarks];
  p.pilotInCommand = texts_[PilotInCommand];
  p.pilotData = texts_[PilotInformation];
  return p;
}

std::string PlanFileForm::stringTime(std::int64_t ms) {
  return platform::formatDateTime(ms, "yyyy-MM-dd HH:mm", /*local=*/false);
}

// Seconds are dropped and minutes are not padded: 3930 s is 65 minutes, "1H5M", a form that
// setDurationFromText reads back.
std::string PlanFileForm::durationText(std::int64_t seconds) {
  const std::int64_t minutes = seconds / kMinute;
  return platform::text::intToText(minutes / 60) + "H" + platform::text::intToText(minutes % 60) + "M";
}

std::string PlanFileForm::cruisingSpeedText(double airspeed, const UnitConversion& units) {
  static const UnitConversion knots(UnitConversion::kMaritime);
  // In knots already the value is taken as it is: the two factors are not reciprocals.
  const bool inKnots = units.speedToMps == knots.speedToMps;
  // Goes through metres per second: the first factor leads from the user's unit to m/s, the second
  // from there to knots.
  const double kt = inKnots ? airspeed : airspeed * units.speedToMps * knots.mpsToSpeed;
  // Rejecting huge and non-finite values here keeps the integer cast below defined; the caller
  // gets an empty text.
  if (!std::isfinite(kt) || std::fabs(kt) > 1e15) {
    platform::log::debug("cruising speed: no number of knots");
    return {};
  }
  return platform::text::intToText(static_cast<std::int64_t>(std::round(kt)));
}

// The sign is set aside so that the zeros go between it and the digits: -250 becomes -2, then
// "-002". 8550 gives 85, then "085".
std::string PlanFileForm::altitudeText(int feet) {
  std::string s = platform::text::intToText(feet / 100);
  const bool negative = !s.empty() && s[0] == '-';
  std::string digits = negative ? s.substr(1) : s;
  while (digits.size() < 3) digits = "0" + digits;
  return (negative ? "-" : "") + digits;
}

std::int64_t PlanFileForm::enduranceSeconds(const std::string& hours) {
  const auto v = platform::text::parseDouble(hours);
  if (!v || !std::isfinite(*v)) return 0;
  // Cut to whole minutes before the change to seconds: "1.51" is 90.6 minutes, kept as 90, so 5400
  // s.
  const double minutes = std::trunc(*v * 60);
  if (!std::isfinite(minutes) || std::fabs(minutes) > 1e12) return 0;
  return static_cast<std::int64_t>(minutes) * kMinute;
}

}  // namespace brenmoor
