#pragma once
// The values of the flight-plan form of the Brief & File tab and what its buttons do to them, with
// the request state shared by the Brief & File and Manage tabs. No GTK here: the tab shows these
// values and calls these operations.
//
// The form checks nothing the user types: the flight service judges the plan. Texts are kept as
// typed; the two durations are whole seconds; the departure time is one instant.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brenmoor/plan/lmfs_interface.h"
#include "brenmoor/plan/plan_lmfs.h"
#include "platform/time/date_time.h"

namespace brenmoor {

class PlanRoute;
struct Aircraft;
struct UnitConversion;

// The display name of the flight-service provider's web site in the status texts.
inline constexpr const char* kProviderSiteName = "Flight Service";

// The status texts before any request: with an account e-mail, "Using <site> account '<e-mail>'";
// without one, for the form, "Set <site> account in the app introduction screen.".
std::string fileStatusAtStart(const std::string& email);
std::string manageStatusAtStart(const std::string& email);

// The result text of a completed request for the user: the client's error, and for "Failed" the
// reason the request gave no reply when there is one ("Failed: <reason>").
std::string requestResultText(const LmfsInterface& client);

// The request state of a tab: how many of its requests run, and the result of the last to end.
struct RequestStatus {
  int running = 0;
  std::string text;
  bool red = false;

  bool busy() const { return running > 0; }
  // A request starts: the status text is emptied.
  void start();
  // A request ended with the result text; red when it is not empty.
  void end(std::string result);
};

class PlanFileForm {
 public:
  // The form's text rows in display order, with the durations and the departure time in their
  // places; each row's filing key is in kRows.
  enum Row : int {
    AircraftId,
    AircraftType,
    FlightRule,
    FlightType,
    NumberOfAircraft,
    WakeTurbulence,
    AircraftEquipment,
    Departure,
    DepartureTime,
    CruisingSpeed,
    Altitude,
    SurveillanceEquipment,
    Route,
    OtherInformation,
    Destination,
    ElapsedTime,
    Alternate1,
    Alternate2,
    FuelEndurance,
    PeopleOnBoard,
    AircraftColor,
    Remarks,
    PilotInCommand,
    PilotInformation,
  };
  static constexpr int kRowCount = 24;

  struct RowInfo {
    const char* label;
    const char* key;
  };
  static const std::array<RowInfo, kRowCount>& rows();

  // Equipment "S", surveillance "N", the durations zero, the departure time `now`.
  explicit PlanFileForm(std::int64_t nowMs);

  // The text of a text row ("" for the durations and the departure time, which have their own).
  const std::string& text(Row row) const;
  void setText(Row row, std::string value);

  // The shown text of any row: durations as "1H30M", the departure time as stringTime.
  std::string shown(Row row) const;
  // Typed text of any row: text rows take it as it is; the durations and the departure time only
  // when it reads (see setDurationFromText, setDepartureFromText).
  void typed(Row row, std::string text);

  std::int64_t elapsedSeconds() const { return elapsed_; }
  std::int64_t fuelSeconds() const { return fuel_; }
  std::int64_t departureMs() const { return departureMs_; }
  void setDepartureMs(std::int64_t ms) { departureMs_ = ms; }

  // The first "(\d*)H(\d*)M" in the text, when both numbers are there and read, becomes the
  // duration (minutes over 59 allowed); otherwise nothing changes. False when nothing changed.
  bool setDurationFromText(Row row, std::string_view text);
  // An ISO 8601 date and time (a text without a zone is UTC) becomes the departure time; otherwise
  // nothing changes. False when nothing changed.
  bool setDepartureFromText(std::string_view text);

  // "+1M", "+15M" and "-15M": the duration cut to whole minutes plus the minutes, at least zero.
  void addMinutes(Row row, int minutes);
  // "+1 Day" and "-1 Day".
  void addDays(int days) { departureMs_ += days * platform::kMsPerDay; }
  // "Local": the departure time keeps its local date (and seconds and below) and takes the local
  // hour and minute.
  void setLocalTime(int hour, int minute);

  // The aircraft profile's fields that the form files.
  void fillFromAircraft(const Aircraft& aircraft);

  // The "Planned" buttons. Departure: the first entry's identifier when it is an airport.
  // Destination: the last entry's when there are two or more and it is an airport. Route: "DCT"
  // under three entries, else the inner identifiers each after one blank. Elapsed time: the totals'
  // time en route, when the route has totals with a finite time. Otherwise nothing changes.
  void plannedDeparture(const PlanRoute& route);
  void plannedDestination(const PlanRoute& route);
  void plannedRoute(const PlanRoute& route);
  void plannedElapsedTime(const PlanRoute& route);

  // The plan as filed: every text row unchanged, the departure time as stringTime, the durations
  // as durationText.
  PlanLmfs makeLmfs() const;

  // "YYYY-MM-DD HH:MM" in UTC, seconds dropped.
  static std::string stringTime(std::int64_t ms);
  // Whole hours, "H", minutes within the hour, "M".
  static std::string durationText(std::int64_t seconds);
  // The planning airspeed (in the unit system's speed unit) in knots, rounded to a whole number
  // (halves away from zero): the flight service takes the cruising speed in knots.
  static std::string cruisingSpeedText(double airspeed, const UnitConversion& units);
  // The altitude in hundreds of feet, remainder dropped, at least three digits: 3000 -> "030".
  static std::string altitudeText(int feet);
  // A profile's fuel endurance (decimal hours) in whole-minute seconds; zero for a text that is not
  // a number or a value that is not finite.
  static std::int64_t enduranceSeconds(const std::string& hours);

 private:
  std::array<std::string, kRowCount> texts_;
  std::int64_t elapsed_ = 0;
  std::int64_t fuel_ = 0;
  std::int64_t departureMs_;
};

}  // namespace brenmoor
