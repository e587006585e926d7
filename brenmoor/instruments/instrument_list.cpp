/*
 * Computes the texts of the instrument strip and keeps them up to date. The InstrumentList
 * functions are rules that work on their arguments alone; InstrumentListState holds a text per
 * instrument code and an alert flag per position in the order. Position, route and tick
 * notifications each refresh their own group of texts and then notify `changed`, while build()
 * refreshes all three groups under a single notification. The position group also writes course,
 * deviation and glide path into the PfdData shared through Storage. Order and width are stored in
 * the settings.
 */
#include "brenmoor/instruments/instrument_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Pads but does not cut: 5 becomes "05" and 123 stays "123".
std::string twoDigits(std::int64_t v) {
  std::string s = platform::text::intToText(v);
  return s.size() < 2 ? "0" + s : s;
}

// What the NXT tile names the destination by.
std::string nextName(const Destination& d) {
  if (Destination::isGps(d.type)) return d.facilityName;
  if (Destination::isAirway(d.type) || Destination::isProcedure(d.type)) return d.secondaryName.value_or(d.locationID);
  return d.locationID;
}

// Folds a missing waypoint and one without destination into a single null for the callers to test.
DestinationPtr destinationOf(const WaypointPtr& waypoint) { return waypoint ? waypoint->destination() : nullptr; }

}  // namespace

// --- the rules ---

double InstrumentList::angularDifference(double a, double b) {
  const double d = std::fabs(b - a);
  return d <= 180 ? d : 360 - d;
}

std::string InstrumentList::_truncate(std::string_view text) {
  // Cuts by code point rather than by byte, so a "°" is not split into invalid UTF-8.
  return platform::text::cutCodePoints(text, kMaxValueLength);
}

// newIndex is the gap to insert at, counted before the removal, so n means the end. Indices out of
// range give the order back unchanged.
std::vector<std::string> InstrumentList::reorder(std::vector<std::string> order, int oldIndex, int newIndex) {
  const int n = static_cast<int>(order.size());
  if (oldIndex < 0 || oldIndex >= n || newIndex < 0 || newIndex > n) return order;
  // Taking the code out moves what follows down by one: in A, B, C, moving 0 to 2 inserts at 1 and
  // gives B, A, C.
  if (oldIndex < newIndex) --newIndex;
  std::string code = std::move(order[static_cast<std::size_t>(oldIndex)]);
  order.erase(order.begin() + oldIndex);
  order.insert(order.begin() + newIndex, std::move(code));
  return order;
}

std::vector<std::string> InstrumentList::splitOrder(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Empty pieces are kept, so the result has one entry more than the text has commas, and at
    // least one.
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The counterpart of splitOrder(); a code must not contain a comma, or it would come back as two.
std::string InstrumentList::joinOrder(const std::vector<std::string>& order) {
  std::string out;
  for (const auto& code : order) {
    if (!out.empty()) out += ',';
    out += code;
  }
  return out;
}

std::string InstrumentList::timerText(std::chrono::seconds value) {
  // Negative values read as 00:00. Hours appear from 3600 seconds on and are not padded: 3725
  // gives "1:02:05".
  const std::int64_t s = std::max<std::int64_t>(0, value.count());
  const std::string minutesSeconds = twoDigits(s / 60 % 60) + ":" + twoDigits(s % 60);
  return s < 3600 ? minutesSeconds : platform::text::intToText(s / 3600) + ":" + minutesSeconds;
}

// Hours with two decimals, not minutes: 5400 seconds give "1.50".
std::string InstrumentList::flightTimeText(int seconds) { return platform::text::toFixed(seconds / 3600.0, 2); }

std::string InstrumentList::wholeText(double v) {
  // llround() has no defined result for NaN, infinity or values beyond its range, so these are
  // shown as a dash.
  if (!std::isfinite(v) || std::fabs(v) > 1e15) return "-";
  return platform::text::intToText(std::llround(v));
}

// Distance and ground speed must be in matching units, as in miles and miles per hour. 30 at 120
// takes 900 seconds: the time en route is "00:15" and the arrival is that much after nowMs, in
// local time.
InstrumentList::Arrival InstrumentList::arrival(double distance, double groundSpeed, std::int64_t nowMs) {
  // The ground speed already holds the wind.
  if (!(groundSpeed > 0) || !std::isfinite(groundSpeed) || !std::isfinite(distance) || distance < 0) {
    return {"-", "-"};
  }
  const double t = distance / groundSpeed * 3600;
  // Checked before rounding, because a crawling ground speed can give a time too large for the
  // integer.
  if (!(t < 1e12)) return {"XX:XX", "XX:XX"};
  const std::int64_t s = std::llround(t);
  if (s > kLongestEnRouteSeconds) return {"XX:XX", "XX:XX"};
  return {platform::formatDateTime(nowMs + s * platform::kMsPerSecond, "HH:mm", /*local=*/true),
          twoDigits(s / 3600) + ":" + twoDigits(s / 60 % 60)};
}

// Degrees off course, limited to kMaxDeviation either way; 0, a centred needle, when an input is
// not finite.
double InstrumentList::courseDeviation(double distance, double bearing, double course) {
  if (!std::isfinite(distance) || !std::isfinite(bearing) || !std::isfinite(course)) return 0;
  const double diff = angularDifference(bearing, course);
  // The distance cancels out, leaving the arc tangent of the sine. Course 90 and bearing 100
  // differ by 10, which gives about 9.85; the bearing is clockwise of the course, so the result is
  // positive.
  const double d = distance == 0 ? 0 : degrees(std::atan2(distance * std::sin(radians(diff)), distance));
  // Closer than kNearDistance the needle is four times as sensitive, under the same limit.
  double c = distance < kNearDistance ? std::min(4 * d, kMaxDeviation) : std::min(d, kMaxDeviation);
  // Whether the bearing lies within the half turn clockwise from the course.
  const bool clockwise = course <= 180 ? (course <= bearing && bearing <= course + 180)
                                       : (bearing > course || bearing < course - 180);
  if ((clockwise && diff <= 90) || (!clockwise && diff >= 90)) c = -c;
  return -c;
}

double InstrumentList::glidePathAngle(double altitudeFeet, double elevationFeet, double distanceNauticalMiles) {
  const double horizontal = distanceNauticalMiles * kFeetPerNauticalMile;
  if (!(horizontal > 0) || !std::isfinite(horizontal) || !std::isfinite(altitudeFeet) || !std::isfinite(elevationFeet)) {
    return 0;  // over the airport, or nothing to go by: no glide path
  }
  // 1000 feet above the field at 3 nautical miles is about 3.1 degrees. Angles beyond either limit
  // are held at that limit.
  const double gpa = degrees(std::atan((altitudeFeet - elevationFeet) / horizontal));
  if (gpa >= kGlidePathHigh) return kGlidePathHigh;
  if (gpa <= kGlidePathLow) return kGlidePathLow;
  return gpa;
}

double InstrumentList::tileWidth(const WindowMetrics& window, double scaleFactor) {
  // The number of tiles that fit across the window at scale 1. The scale factor divides, so a
  // smaller one gives wider tiles: 570 in portrait gives 100 at factor 1 and 200 at 0.5.
  const double divisor = Constants::isPortrait(window) ? 5.7 : 9.7;
  return Constants::screenWidth(window) / divisor / scaleFactor;
}

// --- the state ---

InstrumentListState::InstrumentListState(Storage& storage)
    : storage_(storage), order_(InstrumentList::splitOrder(storage.settings.getInstruments())) {
  using L = InstrumentList;
  // Starting texts, which stand until build() or a notification replaces them. The timers' texts
  // stay as long as Storage holds no such timer.
  values_ = {{L::kGroundSpeed, "0"}, {L::kAltitude, "0"}, {L::kMagneticTrack, "0°"}, {L::kNext, ""},
             {L::kDistance, ""},     {L::kBearing, "0°"}, {L::kArrival, ""},         {L::kEnRoute, ""},
             {L::kUpTimer, "00:00"}, {L::kDownTimer, "30:00"}, {L::kUtc, "00:00"},  {L::kSource, ""},
             {L::kFlightTime, "00:00"}};
  alert_.assign(order_.size(), false);
  // The callbacks capture this object, so the handles are kept as its members.
  listeners_.push_back(storage_.positionNotifier.addListener([this] { _gpsListener(); }));
  listeners_.push_back(storage_.route.change.addListener([this] { _routeListener(); }));
  listeners_.push_back(storage_.tickNotifier.addListener([this] { _timeListener(); }));
}

InstrumentListState::~InstrumentListState() = default;

std::string InstrumentListState::valueOf(std::string_view code) const {
  // The full text is stored and shortened on reading. An unknown code, which a stored order may
  // contain, reads as empty.
  const auto it = values_.find(code);
  return it == values_.end() ? std::string() : InstrumentList::_truncate(it->second);
}

double InstrumentListState::scaleFactor() const { return storage_.settings.getInstrumentScaleFactor(); }

std::size_t InstrumentListState::positionOf(std::string_view code) const {
  const auto it = std::find(order_.begin(), order_.end(), code);
  return it == order_.end() ? std::string::npos : static_cast<std::size_t>(it - order_.begin());
}

// Does not notify; callers set a group of texts and notify once afterwards.
void InstrumentListState::set(const char* code, std::string text) { values_[code] = std::move(text); }

void InstrumentListState::build() {
  // Flags belong to positions, so after a reorder the old ones would mark the wrong tiles.
  // timeValues() sets the down timer's again from the timer.
  alert_.assign(order_.size(), false);
  gpsValues();
  routeValues();
  timeValues();
  changed.notifyListeners();
}

void InstrumentListState::_gpsListener() {
  gpsValues();
  changed.notifyListeners();
}

void InstrumentListState::_routeListener() {
  routeValues();
  changed.notifyListeners();
}

void InstrumentListState::_timeListener() {
  timeValues();
  changed.notifyListeners();
}

// Distance to the current waypoint and the magnetic bearing to it, using the variation at the
// destination. Without a waypoint both are 0, so the tiles read "0" and "0°".
std::pair<double, double> InstrumentListState::_getDistanceBearing() const {
  const DestinationPtr d = destinationOf(storage_.route.currentWaypoint);
  if (!d) return {0, 0};
  const Coordinate here = storage_.position.coordinate();
  const auto& geo = GeoCalculations::instance();
  return {geo.calculateDistance(here, d->coordinate),
          GeoCalculations::getMagneticHeading(geo.calculateBearing(here, d->coordinate), d->variationOrZero())};
}

void InstrumentListState::gpsValues() {
  using L = InstrumentList;
  const GeoPosition& p = storage_.position;
  double groundSpeed = 0, altitudeFeet = 0;
  try {
    groundSpeed = GeoCalculations::convertSpeed(p.speed);
    altitudeFeet = GeoCalculations::convertAltitude(p.altitude);
  } catch (const GeodesyError&) {
    platform::log::exception("the instrument strip's speed and altitude", std::current_exception());
    // Nothing has been set yet, so the previous texts and PFD values all stay together.
    return;
  }
  set(L::kGroundSpeed, L::wholeText(groundSpeed));
  set(L::kAltitude, L::wholeText(altitudeFeet));
  set(L::kMagneticTrack, L::wholeText(GeoCalculations::getMagneticHeading(p.heading, storage_.area.variation)) + "°");

  const auto [distance, bearing] = _getDistanceBearing();
  set(L::kDistance, L::wholeText(distance));
  set(L::kBearing, L::wholeText(bearing) + "°");
  PfdData& pfd = storage_.pfdData;
  // Magnetic, unlike the two true directions compared for the deviation below.
  pfd.courseTo = bearing;

  const auto& geo = GeoCalculations::instance();
  const DestinationPtr to = destinationOf(storage_.route.currentWaypoint);
  const DestinationPtr from = destinationOf(storage_.route.getLastWaypoint());
  // Written even without a complete leg, so that the needle centres instead of keeping an old
  // deflection.
  double deviation = 0;
  if (to && from) {
    // Both directions as they arrive at the waypoint, in true degrees: the leg's course and the line
    // from the aircraft. Taken at the waypoint, an aircraft on the leg's great circle reads no
    // deviation however long the leg (a course taken at the leg's start differs from the bearing
    // taken at the aircraft by the meridians' convergence), and a magnetic variation that differs
    // between the aircraft's place and the waypoint's cannot read as one either.
    const auto arriving = [&](const Coordinate& start) {
      // The direction of arrival is the opposite of the bearing from the waypoint back to the
      // start: 270 back becomes 450, then 90.
      const double back = geo.calculateBearing(to->coordinate, start) + 180;
      return back >= 360 ? back - 360 : back;
    };
    deviation = L::courseDeviation(distance, arriving(p.coordinate()), arriving(from->coordinate));
  }
  pfd.courseDeviation = deviation;

  double gpa = 0;
  if (const auto* airport = dynamic_cast<const AirportDestination*>(to.get());
      airport && airport->elevation && storage_.units) {
    // glidePathAngle() takes nautical miles, while the distance is in the user's unit, hence the
    // division. For a destination that is no airport, or has no elevation, the angle stays 0.
    gpa = L::glidePathAngle(altitudeFeet, *airport->elevation, distance / storage_.units->nmToDistance);
  }

  // Without a destination these two tiles are left alone here; routeValues() blanks them.
  if (to) {
    const auto a = L::arrival(distance, groundSpeed, storage_.clock().nowMs());
    set(L::kArrival, a.eta);
    set(L::kEnRoute, a.ete);
  }
  pfd.glidePathAngle = gpa;
}

// Arrival and time en route depend on the ground speed, so they are filled in by gpsValues() and
// at most blanked here.
void InstrumentListState::routeValues() {
  using L = InstrumentList;
  const DestinationPtr to = destinationOf(storage_.route.currentWaypoint);
  if (!to) {
    set(L::kArrival, "");
    set(L::kEnRoute, "");
    set(L::kNext, "");
  } else {
    set(L::kNext, nextName(*to));
  }
  const auto [distance, bearing] = _getDistanceBearing();
  set(L::kDistance, L::wholeText(distance));
  set(L::kBearing, L::wholeText(bearing) + "°");
}

void InstrumentListState::timeValues() {
  using L = InstrumentList;
  if (storage_.flightTimer) set(L::kUpTimer, L::timerText(storage_.flightTimer->getTime()));
  if (storage_.flightDownTimer) {
    set(L::kDownTimer, L::timerText(storage_.flightDownTimer->getTime()));
    const std::size_t at = positionOf(L::kDownTimer);
    // An order without the down timer gives npos, which fails this test.
    if (at < alert_.size()) alert_[at] = storage_.flightDownTimer->expired;
  }
  set(L::kUtc, platform::formatDateTime(storage_.clock().nowMs(), "HH:mm", /*local=*/false));
  set(L::kSource, storage_.noExternalReceiver ? "Internal" : "External");
  set(L::kFlightTime, L::flightTimeText(storage_.flightStatus.flightTime));
}

// Three tiles react to a tap: both timers and the flight time. Other codes return without
// notifying.
void InstrumentListState::tap(std::size_t position) {
  using L = InstrumentList;
  if (position >= order_.size()) return;
  const std::string& code = order_[position];
  auto toggle = [](FlightTimer& timer) {
    if (timer.running) {
      timer.stop();  // it keeps its value
    } else {
      // Starting always begins afresh: a tap stops a running timer with its value on show, and the
      // next one resets it before it runs.
      timer.reset();
      timer.start();
    }
  };
  if (code == L::kUpTimer && storage_.flightTimer) {
    toggle(*storage_.flightTimer);
    set(L::kUpTimer, L::timerText(storage_.flightTimer->getTime()));
  } else if (code == L::kDownTimer && storage_.flightDownTimer) {
    toggle(*storage_.flightDownTimer);
    set(L::kDownTimer, L::timerText(storage_.flightDownTimer->getTime()));
    // Takes the alert away at once; the next tick sets it again from the timer's own flag.
    alert_[position] = false;
  } else if (code == L::kFlightTime) {
    storage_.flightStatus.resetFlightTime();  // the text follows at the next tick
    return;
  } else {
    return;
  }
  changed.notifyListeners();
}

void InstrumentListState::reorder(int oldIndex, int newIndex) {
  auto order = InstrumentList::reorder(order_, oldIndex, newIndex);
  // A tile dropped back in its place causes neither a write to the settings nor a redraw.
  if (order == order_) return;
  order_ = std::move(order);
  // The write is not waited for; the strip already shows the new order from order_.
  platform::detach(storage_.settings.setInstruments(InstrumentList::joinOrder(order_)), "storing the instruments' order");
  build();
}

void InstrumentListState::setScaleFactor(double factor) {
  platform::detach(storage_.settings.setInstrumentScaleFactor(factor), "storing the instruments' width");
  build();
}

// Subtracts, because tileWidth() divides by the factor: a smaller factor makes the tiles wider.
void InstrumentListState::expand() { setScaleFactor(scaleFactor() - InstrumentList::kScaleStep); }
void InstrumentListState::contract() { setScaleFactor(scaleFactor() + InstrumentList::kScaleStep); }

}  // namespace brenmoor
