/*
 * Thins a stream of fixes into a track and writes that track out as KML. add() holds one accepted
 * fix in `last` as the reference for the next; when a later fix differs enough, the held one goes
 * into the track and the new one takes its place. The track therefore runs one accepted fix behind
 * the aircraft. getKml() and getPoints() read only the recorded points, not the held fix.
 */
#include "brenmoor/core/gps_recorder.h"

#include <cmath>
#include <utility>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/core/path_utils.h"
#include "brenmoor/instruments/instrument_list.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"
#include "platform/time/date_time.h"

namespace brenmoor {

namespace {

// Works through the text once, character by character, so the ampersands brought in by the
// replacements are not escaped again. Other bytes, UTF-8 sequences among them, pass unchanged.
std::string escapeXml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

GpsRecorder::GpsRecorder(const platform::Clock& clock, std::function<std::string()> dataDir)
    : clock_(clock), dataDir_(std::move(dataDir)) {
  track.timeMs = clock_.nowMs();
}

TrackPosition GpsRecorder::positionOf(const GeoPosition& fix, double speed) const {
  return TrackPosition{fix.coordinate(), fix.altitude, speed, fix.heading, clock_.nowMs()};
}

void GpsRecorder::add(const GeoPosition& fix) {
  double speed = 0;
  try {
    speed = GeoCalculations::convertSpeed(fix.speed);
  } catch (const GeodesyError&) {
    platform::log::exception("recording the track", std::current_exception());
    return;  // no unit system yet: nothing can be recorded in the user's units
  }
  // The first fix is held whatever its speed, since the tests below need something to compare
  // with.
  if (!last) {
    last = positionOf(fix, speed);
    return;
  }
  // Slow fixes and fixes too soon after the held one are dropped before the triggers are looked
  // at, so even a sharp turn cannot get past these two limits.
  if (speed < kMinimumSpeed) return;
  const std::int64_t now = clock_.nowMs();
  const std::int64_t age = now - last->timeMs;
  if (age < kMinimumIntervalMs) return;

  const bool trigger = speed - last->speed > kSpeedTrigger || fix.altitude - last->altitude > kAltitudeTrigger ||
                       InstrumentList::angularDifference(fix.heading, last->heading) > kHeadingTrigger || age > kAgeTriggerMs;
  const double moved = GeoCalculations::instance().calculateDistance(last->coordinate, fix.coordinate());
  // Either enough distance or one trigger is sufficient. Written as a negated "greater than", the
  // test also treats a distance that is not a number as no movement.
  if (!(moved > kMinimumDistance) && !trigger) return;

  // The description carries the held fix's speed rounded to a whole number, so 101.6 is stored as
  // "speed=102".
  track.wayPoints.push_back(WayPoint{last->coordinate.latitude, last->coordinate.longitude, last->altitude, now,
                                     "speed=" + platform::text::intToText(std::llround(last->speed))});
  last = positionOf(fix, speed);
}

void GpsRecorder::reset() {
  track = Track{};
  track.timeMs = clock_.nowMs();
}

std::string GpsRecorder::getKml() const {
  using platform::text::doubleToText;
  std::string k;
  k += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  k += "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n";
  k += "  <Document>\n";
  k += "    <name>" + escapeXml(track.name) + "</name>\n";
  k += "    <description>" + escapeXml(track.description) + "</description>\n";
  k += "    <ExtendedData>\n";
  k += "      <Data name=\"time\">\n";
  // The track's own time is written as local time, while the placemarks below use UTC.
  k += "        <value>" + platform::toIso8601(platform::DateTime::fromMsLocal(track.timeMs)) + "</value>\n";
  k += "      </Data>\n";
  k += "    </ExtendedData>\n";
  for (const auto& p : track.wayPoints) {
    k += "    <Placemark>\n";
    k += "      <description>" + escapeXml(p.description) + "</description>\n";
    k += "      <timestamp>\n";
    k += "        <when>" + platform::toIso8601(platform::DateTime::fromMsUtc(p.timeMs)) + "</when>\n";
    k += "      </timestamp>\n";
    k += "      <ExtendedData/>\n";
    k += "      <Point>\n";
    k += "        <altitudeMode>absolute</altitudeMode>\n";
    // KML wants longitude before latitude, the reverse of the order used in Coordinate.
    k += "        <coordinates>" + doubleToText(p.longitude) + "," + doubleToText(p.latitude) + "," +
         doubleToText(p.elevation) + "</coordinates>\n";
    k += "      </Point>\n";
    k += "    </Placemark>\n";
  }
  k += "  </Document>\n";
  k += "</kml>\n";
  return k;
}

// The text is built during this call, before the write is waited for, so fixes added meanwhile are
// not in the saved file. `dataDir_` has to hold a function: calling an empty one throws.
platform::Task<void> GpsRecorder::saveKml() { return PathUtils::writeTrack(dataDir_(), getKml(), clock_); }

std::vector<Coordinate> GpsRecorder::getPoints() const {
  std::vector<Coordinate> points;
  points.reserve(track.wayPoints.size());
  for (const auto& p : track.wayPoints) points.push_back({p.latitude, p.longitude});
  return points;
}

}  // namespace brenmoor
