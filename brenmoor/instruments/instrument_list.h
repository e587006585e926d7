#pragma once
// The instrument strip's model: thirteen instruments, each a short code and a value text, in the
// order the user gave them, with the taps of the two timers and the airborne time, the reordering
// and the width factor. While a strip exists its position listener also works out the three course
// values of the flight display (course to the current waypoint, course deviation and glide-path
// angle) and writes them into the shared flight-display record.
//
// Values are worked out from scratch on every notification; nothing is cached between them. The
// state adds its three listeners (position, route, tick) when made and removes them when destroyed;
// `changed` tells the screen that a text, a colour, the order or the width factor moved.
//
// Main thread only.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/notify/value_notifier.h"

namespace brenmoor {

class Storage;
struct WindowMetrics;

// The strip's pure rules, shared with the track recorder and the tests.
class InstrumentList {
 public:
  static constexpr const char* kGroundSpeed = "GS";
  static constexpr const char* kAltitude = "ALT";
  static constexpr const char* kMagneticTrack = "MT";
  static constexpr const char* kNext = "NXT";
  static constexpr const char* kDistance = "DIS";
  static constexpr const char* kBearing = "BRG";
  static constexpr const char* kArrival = "ETA";
  static constexpr const char* kEnRoute = "ETE";
  static constexpr const char* kUpTimer = "UPT";
  static constexpr const char* kDownTimer = "DNT";
  static constexpr const char* kUtc = "UTC";
  static constexpr const char* kSource = "SRC";
  static constexpr const char* kFlightTime = "FLT";
  // Every value text is cut to this many characters.
  static constexpr std::size_t kMaxValueLength = 10;
  // Within this distance (the user's distance unit) the deviation is shown four times finer.
  static constexpr double kNearDistance = 15;
  static constexpr double kMaxDeviation = 5;
  static constexpr double kGlidePathLow = 2.3;
  static constexpr double kGlidePathHigh = 3.7;
  static constexpr double kFeetPerNauticalMile = 6076.12;
  // Times en route beyond 23 hours are not shown.
  static constexpr std::int64_t kLongestEnRouteSeconds = 82800;
  static constexpr double kScaleStep = 0.1;

  // The absolute angle between two directions in degrees, folded into 0 to 180 (for inputs between
  // 0 and 360).
  static double angularDifference(double a, double b);

  // The first ten characters (code points) of the text.
  static std::string _truncate(std::string_view text);

  // The order after a tile moved from `oldIndex` to the gap `newIndex` (the position it was dropped
  // at, counted in the order before the move); an index out of range changes nothing.
  static std::vector<std::string> reorder(std::vector<std::string> order, int oldIndex, int newIndex);
  // The codes of the stored order text (split at every ",").
  static std::vector<std::string> splitOrder(const std::string& text);
  static std::string joinOrder(const std::vector<std::string>& order);

  // A timer's text: minutes and seconds ("05:30"), from one hour on with the hours before them
  // ("1:05:30").
  static std::string timerText(std::chrono::seconds value);
  // Airborne seconds as hours with two decimals: 5400 gives "1.50".
  static std::string flightTimeText(int seconds);
  // The nearest whole number, halves away from zero, never "-0"; "-" for a value that is not finite.
  static std::string wholeText(double v);

  // Arrival (local "HH:mm") and time en route ("HH:mm") for the distance left at the ground speed
  // (the same unit system): "-" for both without a ground speed, "XX:XX" beyond 23 hours.
  struct Arrival {
    std::string eta;
    std::string ete;
  };
  static Arrival arrival(double distance, double groundSpeed, std::int64_t nowMs);

  // The flight display's course deviation in dots, as stored in the record: positive when, with the
  // waypoint ahead, the bearing to it lies clockwise of the leg's course (the aircraft left of the
  // course line). `bearing` and `course` in degrees of one reference, `distance` in the user's unit.
  static double courseDeviation(double distance, double bearing, double course);
  // Degrees from the aircraft down to the airport, held within 2.3 to 3.7; 0 when it cannot be
  // worked out (no distance, a value that is not finite).
  static double glidePathAngle(double altitudeFeet, double elevationFeet, double distanceNauticalMiles);

  // The width of one tile in the window at the width factor.
  static double tileWidth(const WindowMetrics& window, double scaleFactor);
};

class InstrumentListState {
 public:
  explicit InstrumentListState(Storage& storage);
  ~InstrumentListState();
  InstrumentListState(const InstrumentListState&) = delete;
  InstrumentListState& operator=(const InstrumentListState&) = delete;

  // The codes, in the order shown.
  const std::vector<std::string>& order() const { return order_; }
  // The value shown under the code (cut to ten characters); empty for a code the strip does not know.
  std::string valueOf(std::string_view code) const;
  // The tile at the position is shown in red (the count-down timer has run out).
  bool alertAt(std::size_t position) const { return position < alert_.size() && alert_[position]; }
  double scaleFactor() const;

  // Every value worked out afresh, the colours reset first.
  void build();
  // A tap on the tile at the position.
  void tap(std::size_t position);
  // A tile dragged from `oldIndex` and dropped at the gap `newIndex`; the new order is stored.
  void reorder(int oldIndex, int newIndex);
  // Wider tiles (the factor lowered by 0.1) and narrower ones (raised by 0.1), stored within 0.5 to 2.
  void expand();
  void contract();

  // The three listeners.
  void _gpsListener();
  void _routeListener();
  void _timeListener();
  // (distance in the user's unit, magnetic bearing) from the position to the current waypoint;
  // (0, 0) without one.
  std::pair<double, double> _getDistanceBearing() const;

  platform::ChangeNotifier changed;

 private:
  void gpsValues();
  void routeValues();
  void timeValues();
  void set(const char* code, std::string text);
  void setScaleFactor(double factor);
  std::size_t positionOf(std::string_view code) const;

  Storage& storage_;
  std::vector<std::string> order_;
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<bool> alert_;
  std::vector<platform::ListenerHandle> listeners_;
};

}  // namespace brenmoor
