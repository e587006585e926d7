// The flight-plan form's values and buttons without a display: durations typed and stepped, the
// departure time typed, stepped and set to a local clock time, the speed and altitude buttons, the
// "Planned" buttons over routes of different lengths and kinds, a profile's fill, the plan as filed,
// and the request state of the tabs.

#include "brenmoor/plan/plan_file_form.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/plan/plan_route.h"
#include "brenmoor/tools/aircraft.h"
#include "platform/time/date_time.h"

namespace brenmoor {
namespace {

using Form = PlanFileForm;

// Gives epoch milliseconds, the unit the form's constructor takes and departureMs() returns. The
// result of fromUtcFields is dereferenced without a check, so the fields passed must form a real
// date and time.
std::int64_t utcMs(int y, int mo, int d, int h, int mi) { return platform::DateTime::fromUtcFields(y, mo, d, h, mi)->ms(); }

// Changes TZ for the whole process and puts it back when the scope ends, so a later test in the
// same process sees the zone it started with. Both ends call refreshLocalTimeZone after the
// variable has its new value; a refresh before that would act on the old zone.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = g_getenv("TZ");
    // The text is copied at once because GLib may overwrite or free what g_getenv returned when
    // the variable is next set.
    if (old) old_ = old;
    // An unset TZ and an empty TZ mean different things to the C library, so the presence of the
    // variable is kept apart from its text. The destructor uses it to choose between setting and
    // unsetting.
    had_ = old != nullptr;
    g_setenv("TZ", zone, TRUE);
    platform::refreshLocalTimeZone();
  }
  ~ZoneGuard() {
    if (had_) {
      g_setenv("TZ", old_.c_str(), TRUE);
    } else {
      g_unsetenv("TZ");
    }
    platform::refreshLocalTimeZone();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(PlanFileFormTest, StartsWithTheDefaults) {
  // 59.999 seconds past the minute: rounding to the nearest minute would show 13:46, so the
  // expected 13:45 tells cutting from rounding.
  const Form form(utcMs(2024, 5, 1, 13, 45) + 59'999);
  EXPECT_EQ(form.text(Form::AircraftEquipment), "S");
  EXPECT_EQ(form.text(Form::SurveillanceEquipment), "N");
  EXPECT_EQ(form.text(Form::AircraftId), "");
  EXPECT_EQ(form.shown(Form::ElapsedTime), "0H0M");
  EXPECT_EQ(form.shown(Form::FuelEndurance), "0H0M");
  EXPECT_EQ(form.shown(Form::DepartureTime), "2024-05-01 13:45") << "seconds dropped, not rounded";
  // The table is indexed by the enum, so its order must match the order of the Row values. The
  // std::string on one side makes the comparison one of characters and not of pointers.
  EXPECT_EQ(Form::rows()[Form::PilotInformation].key, std::string("pilotData"));
  EXPECT_EQ(Form::rows()[Form::DepartureTime].label, std::string("Departure Date/Time Zulu"));
}

TEST(PlanFileFormTest, TypedDurationsReadOnlyWithBothNumbers) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The cases run in order on one form, and a text that can't be read keeps the value before it,
  // so each expectation depends on the lines above. 2H75M is 120 + 75 = 195 minutes, 3H15M, which
  // the next three leave alone. A duration is found inside other text, lower case is not accepted,
  // an hour count too large for 64 bits is refused, and of two durations the first is used.
  const std::vector<Case> cases{
      {"2H75M", "3H15M"},      {"H30M", "3H15M"},  {"1H", "3H15M"},        {"abc", "3H15M"},
      {"x0H5Mx", "0H5M"},      {"12h5m", "0H5M"},  {"99999999999999999999H1M", "0H5M"},
      {"1H30M then 2H0M", "1H30M"},
  };
  Form form(0);
  form.typed(Form::ElapsedTime, "1H30M");
  for (const Case& c : cases) {
    form.typed(Form::ElapsedTime, c.typed);
    EXPECT_EQ(form.shown(Form::ElapsedTime), c.shown) << c.typed;
  }
  EXPECT_EQ(form.shown(Form::FuelEndurance), "0H0M") << "the other duration is untouched";
}

TEST(PlanFileFormTest, DurationButtonsCutToMinutesAndStopAtZero) {
  struct Case {
    Form::Row row;
    const char* start;
    int minutes;
    const char* shown;
  };
  // The step works on the total minutes and the display splits them again: 80 - 15 = 65 gives
  // 1H5M, 59 + 1 = 60 carries to 1H0M, and 10 - 15 would be negative and becomes 0H0M.
  const std::vector<Case> cases{
      {Form::FuelEndurance, "0H10M", -15, "0H0M"}, {Form::FuelEndurance, "1H20M", -15, "1H5M"},
      {Form::FuelEndurance, "0H50M", 15, "1H5M"},  {Form::ElapsedTime, "0H0M", 1, "0H1M"},
      {Form::ElapsedTime, "0H59M", 1, "1H0M"},     {Form::ElapsedTime, "2H0M", 15, "2H15M"},
  };
  for (const Case& c : cases) {
    Form form(0);
    form.typed(c.row, c.start);
    form.addMinutes(c.row, c.minutes);
    EXPECT_EQ(form.shown(c.row), c.shown) << c.start << " " << c.minutes;
  }
  // Seconds from the route's totals are cut before the step.
  Form form(0);
  PlanRoute route("r");
  // The totals are put in by hand, with no destinations, because the form reads just the time here
  // and no legs have to be computed.
  route.totals.emplace(nullptr, nullptr, 100, 10, std::nullopt, std::nullopt, 3000);
  route.totals->time = 3599.9;
  form.plannedElapsedTime(route);
  EXPECT_EQ(form.elapsedSeconds(), 3599);
  // 3599 seconds hold 59 whole minutes, and one more makes 60. Had 3599.9 been rounded up to 3600
  // on the way in, the step would end at 1H1M.
  form.addMinutes(Form::ElapsedTime, 1);
  EXPECT_EQ(form.shown(Form::ElapsedTime), "1H0M");
}

TEST(PlanFileFormTest, DepartureTimeTypedSteppedAndSetToALocalClockTime) {
  // The guard has to be a named variable: an unnamed temporary would restore the zone before the
  // next statement. New York is four hours behind UTC in May, so a mix-up of local time and UTC
  // shows up in the expected texts.
  ZoneGuard zone("America/New_York");
  // 2024 is a leap year, so one day after 28 February is the 29th, and the hour must not move with
  // it.
  Form form(utcMs(2024, 2, 28, 23, 30));
  form.addDays(1);
  EXPECT_EQ(form.shown(Form::DepartureTime), "2024-02-29 23:30");
  form.addDays(-1);
  EXPECT_EQ(form.shown(Form::DepartureTime), "2024-02-28 23:30");

  // A text without a zone is UTC whatever the local zone; one with a zone is that instant.
  form.typed(Form::DepartureTime, "2024-05-01 13:45");
  EXPECT_EQ(form.departureMs(), utcMs(2024, 5, 1, 13, 45));
  form.typed(Form::DepartureTime, "2024-05-01T10:00-04:00");
  EXPECT_EQ(form.shown(Form::DepartureTime), "2024-05-01 14:00");
  form.typed(Form::DepartureTime, "tomorrow");
  EXPECT_EQ(form.shown(Form::DepartureTime), "2024-05-01 14:00") << "unreadable text leaves the time";

  // 14:00Z is 10:00 in New York: the local date stays, the clock time changes.
  form.setLocalTime(7, 5);
  EXPECT_EQ(form.shown(Form::DepartureTime), "2024-05-01 11:05");
}

TEST(PlanFileFormTest, SpeedAndAltitudeButtonTexts) {
  const UnitConversion knots(UnitConversion::kMaritime);
  const UnitConversion mph(UnitConversion::kImperial);
  // Halves round up to the next whole knot: 100.5 gives 101 and 100.4 gives 100.
  EXPECT_EQ(Form::cruisingSpeedText(100.5, knots), "101");
  EXPECT_EQ(Form::cruisingSpeedText(100.4, knots), "100");
  EXPECT_EQ(Form::cruisingSpeedText(100, knots), "100");
  // Filed in knots also when the display is in miles per hour: 115 mph is about 100 kt.
  EXPECT_EQ(Form::cruisingSpeedText(115, mph), "100");
  // A speed that is not a number gives an empty text, so that no digits or "nan" get into the
  // field.
  EXPECT_EQ(Form::cruisingSpeedText(std::nan(""), knots), "");

  struct Case {
    int feet;
    const char* text;
  };
  // The text is hundreds of feet, cut and not rounded, padded to three digits: 3000 / 100 = 30
  // gives 030, and 99 / 100 = 0 gives 000.
  for (const Case& c : std::vector<Case>{{3000, "030"}, {12500, "125"}, {17500, "175"}, {99, "000"}, {45000, "450"}}) {
    EXPECT_EQ(Form::altitudeText(c.feet), c.text) << c.feet;
  }
}

// The airports share one coordinate because the buttons go by an entry's type and place in the
// list, not by where it lies.
DestinationPtr airport(const std::string& id) {
  return std::make_shared<Destination>(id, "AIRPORT", id, Coordinate{42, -71});
}
DestinationPtr fix(const std::string& id) {
  return std::make_shared<Destination>(id, "YRNAV-WP", id, Coordinate{42.5, -71.5});
}
DestinationPtr gps() { return std::make_shared<Destination>("GPS", "GPS", "GPS", Coordinate{42.2, -71.2}); }

TEST(PlanFileFormTest, PlannedButtonsReadTheRoute) {
  struct Case {
    std::vector<DestinationPtr> entries;
    const char* departure;
    const char* destination;
    const char* route;
  };
  // An end of the route is taken only if it is an airport, and the destination also needs a second
  // entry, so KBOS alone sets the departure only. The route text is made of the entries strictly
  // between first and last, each with a space in front, or DCT when there are none. The last entry
  // is left out of it even when it is a fix: KBOS LWM MHT gives " LWM".
  const std::vector<Case> cases{
      {{}, "kept", "kept", "DCT"},
      {{airport("KBOS")}, "KBOS", "kept", "DCT"},
      {{airport("KBOS"), airport("KBED")}, "KBOS", "KBED", "DCT"},
      {{gps(), fix("LWM")}, "kept", "kept", "DCT"},
      {{airport("KBOS"), fix("BOS"), fix("LWM"), airport("KBED")}, "KBOS", "KBED", " BOS LWM"},
      {{airport("KBOS"), fix("LWM"), fix("MHT")}, "KBOS", "kept", " LWM"},
  };
  for (const Case& c : cases) {
    PlanRoute route("r");
    // Entries are pushed straight into the list, past addWaypoint and the recomputation it does,
    // so the route has no totals. The elapsed time check at the end of the loop relies on that.
    for (const auto& d : c.entries) route.waypoints.push_back(std::make_shared<Waypoint>(d));
    Form form(0);
    // A marker text tells a button that wrote nothing from one that wrote an empty text.
    form.setText(Form::Departure, "kept");
    form.setText(Form::Destination, "kept");
    form.plannedDeparture(route);
    form.plannedDestination(route);
    form.plannedRoute(route);
    SCOPED_TRACE(c.entries.size());
    EXPECT_EQ(form.text(Form::Departure), c.departure);
    EXPECT_EQ(form.text(Form::Destination), c.destination);
    EXPECT_EQ(form.text(Form::Route), c.route);
    // Without totals the elapsed time stays.
    form.plannedElapsedTime(route);
    EXPECT_EQ(form.elapsedSeconds(), 0);
  }
  PlanRoute route("r");
  route.totals.emplace(nullptr, nullptr, 100, 10, std::nullopt, std::nullopt, 3000);
  // Converting infinity to an integer is undefined in C++, so the form has to test for a finite
  // time before it stores seconds.
  route.totals->time = std::numeric_limits<double>::infinity();
  Form form(0);
  form.plannedElapsedTime(route);
  EXPECT_EQ(form.elapsedSeconds(), 0) << "a time that is not finite changes nothing";
}

TEST(PlanFileFormTest, AProfileFillsItsFieldsAndLeavesTheOthers) {
  Aircraft a = Aircraft::empty();
  a.tail = "N172EF";
  a.type = "C172";
  a.wake = "LIGHT";
  a.equipment = "G";
  a.surveillance = "C";
  a.fuelEndurance = "3.5";
  a.pic = "JANE DOE";
  a.picInfo = "555-0100";
  a.color = "WHITE";
  a.other = "PBN/B2";
  // Set on purpose, so that the empty cruising speed below shows the value being ignored and not
  // merely missing.
  a.cruiseTas = "110";
  Form form(0);
  form.setText(Form::Route, " LWM");
  form.fillFromAircraft(a);
  EXPECT_EQ(form.text(Form::AircraftId), "N172EF");
  EXPECT_EQ(form.text(Form::AircraftType), "C172");
  EXPECT_EQ(form.text(Form::WakeTurbulence), "LIGHT");
  EXPECT_EQ(form.text(Form::AircraftEquipment), "G");
  EXPECT_EQ(form.text(Form::SurveillanceEquipment), "C");
  EXPECT_EQ(form.shown(Form::FuelEndurance), "3H30M");
  EXPECT_EQ(form.text(Form::PilotInCommand), "JANE DOE");
  EXPECT_EQ(form.text(Form::PilotInformation), "555-0100");
  EXPECT_EQ(form.text(Form::AircraftColor), "WHITE");
  EXPECT_EQ(form.text(Form::OtherInformation), "PBN/B2");
  EXPECT_EQ(form.text(Form::CruisingSpeed), "") << "the profile's cruise speed is not used";
  EXPECT_EQ(form.text(Form::Route), " LWM");

  // The form still holds 3H30M when the first text comes, so an unreadable endurance in a profile
  // resets the field, unlike unreadable typed text, which keeps it. Number parsers such as strtod
  // accept "inf" and "nan", so a successful parse alone is not enough.
  for (const char* bad : {"FULL", "", "inf", "nan"}) {
    a.fuelEndurance = bad;
    form.fillFromAircraft(a);
    EXPECT_EQ(form.shown(Form::FuelEndurance), "0H0M") << bad;
  }
}

TEST(PlanFileFormTest, ThePlanAsFiled) {
  Form form(utcMs(2024, 5, 1, 13, 45));
  form.typed(Form::AircraftId, "n123ab ");
  form.typed(Form::FlightRule, "IFR");
  // Filed in normal form and not as typed: 60 + 90 = 150 minutes, 2H30M.
  form.typed(Form::ElapsedTime, "1H90M");
  form.typed(Form::FuelEndurance, "4H0M");
  // The word is an ordinary remark and must reach the plan as text, not be taken for a missing
  // value.
  form.typed(Form::Remarks, "null");
  const PlanLmfs plan = form.makeLmfs();
  EXPECT_EQ(plan.aircraftIdentifier, "n123ab ") << "sent as typed";
  EXPECT_EQ(plan.flightRules, "IFR");
  EXPECT_EQ(plan.departureInstant, "2024-05-01 13:45");
  EXPECT_EQ(plan.flightDuration, "2H30M");
  EXPECT_EQ(plan.fuelOnBoard, "4H0M");
  // Neither equipment row was typed in this test: the defaults set by the constructor are filed.
  EXPECT_EQ(plan.aircraftEquipment, "S");
  EXPECT_EQ(plan.surveillanceEquipment, "N");
  EXPECT_EQ(plan.suppRemarks, "null");
}

TEST(PlanFileFormTest, StatusTextsAndRequestState) {
  EXPECT_EQ(fileStatusAtStart(""), std::string("Set ") + kProviderSiteName + " account in the app introduction screen.");
  EXPECT_EQ(fileStatusAtStart("a@b.c"), std::string("Using ") + kProviderSiteName + " account 'a@b.c'");
  // Without an account the manage tab still gives its "Using" text with empty quotes, where the
  // file tab asks for an account to be set.
  EXPECT_EQ(manageStatusAtStart(""), std::string("Using ") + kProviderSiteName + " account ''");

  // The state counts running requests: start() adds one and clears the text, end() takes one off
  // and stores its message. A message that isn't empty also turns red on, and neither a later
  // start() nor an empty end() turns it off.
  RequestStatus s;
  s.text = "Using";
  s.start();
  s.start();
  EXPECT_TRUE(s.busy());
  EXPECT_EQ(s.text, "");
  s.end("");
  EXPECT_TRUE(s.busy()) << "one of two still runs";
  EXPECT_FALSE(s.red);
  s.end("Refused");
  EXPECT_FALSE(s.busy());
  EXPECT_TRUE(s.red);
  EXPECT_EQ(s.text, "Refused");
  s.start();
  s.end("");
  EXPECT_TRUE(s.red) << "red once a request ended with a message";
  EXPECT_EQ(s.text, "");
}

}  // namespace
}  // namespace brenmoor
