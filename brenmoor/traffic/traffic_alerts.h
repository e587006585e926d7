#pragma once
// The spoken traffic alerts: the alert level of a target (closest approach on a flat grid and a
// projection to it), and the engine that turns the table's levels into a queue of messages made of
// packaged clips ("traffic, closing in seventeen seconds, at two o'clock, high").
//
// The engine speaks one message at a time, holds each target to one message per 15 s (counted from
// the start of its previous message), leaves at least 750 ms between two messages unless the second
// is critical, puts critical messages first, and withdraws a target's message when its level falls
// to none. There is at most one engine; the traffic table starts and stops it.
//
// Closest approach is worked out in knots and nautical miles whatever the display units; the
// distances it gives and the thresholds they meet are in the display unit, like the table's.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/geo/geo_position.h"
#include "brenmoor/geo/unit_conversion.h"
#include "brenmoor/traffic/alert_audio.h"
#include "brenmoor/traffic/traffic.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/time/clock.h"
#include "platform/time/timers.h"

namespace brenmoor {

class TrafficAlerts {
 public:
  static constexpr std::size_t kSlots = 21;
  using Slots = std::array<std::shared_ptr<Traffic>, kSlots>;

  // Alert levels.
  static constexpr double kAlertAltitudeFeet = 1000;
  static constexpr double kAlertDistance = 5;
  static constexpr double kAdvisoryOnlySeconds = 60;
  static constexpr double kResolutionSeconds = 30;
  static constexpr double kResolutionDistance = 0.5;
  static constexpr double kClosingDistance = 1;
  static constexpr double kMpsToKnots = 1.94384;
  static constexpr double kGridUnitsPerDegree = 60;
  // The queue.
  static constexpr std::int64_t kHoldMs = 15000;
  static constexpr std::int64_t kGapMs = 750;
  static constexpr double kSecondsPerClip = 0.7;
  static constexpr double kSameAltitudeFeet = 100;
  static constexpr int kSpokenNumberLimit = 10000;

  enum class TrafficIdOption { phoneticAlpha, fullCallsign, none };
  enum class DistanceCalloutOption { none };
  enum class NumberFormatOption { colloquial };
  // Nothing in the program changes these; messages carry no identifier and no distance.
  static inline TrafficIdOption prefTrafficIdOption = TrafficIdOption::none;
  static inline DistanceCalloutOption prefDistanceCalloutOption = DistanceCalloutOption::none;
  static inline NumberFormatOption prefNumberFormatOption = NumberFormatOption::colloquial;

  struct ClosingEvent {
    std::shared_ptr<Traffic> traffic;
    std::int64_t eventTimeMs = 0;  // on the clock's monotonic reading
    bool isCritical = false;
    // The target's present time to closest approach less the time since the event was made.
    double closingSeconds(std::int64_t nowMs) const;
    std::string toString() const;
  };

  struct AlertItem {
    std::shared_ptr<Traffic> traffic;
    std::optional<ClosingEvent> closingEvent;
    int clockHour = 12;  // 1 to 12, relative to the own heading
    std::uint32_t address() const { return traffic->report->address; }
    bool critical() const { return closingEvent && closingEvent->isCritical; }
    std::string toString() const;
  };

  // What the engine runs on, given by the table that starts it.
  struct Environment {
    const platform::Clock* clock = &platform::RealClock::instance();
    platform::Timers* timers = &platform::RealTimers::instance();
  };

  // --- the alert level of one target ---

  // Sets closestApproachTime, closestApproachDistance and alertLevel of the target.
  static void setTrafficAlertFields(Traffic& traffic, const GeoPosition& own, bool ownAirborne,
                                    std::optional<double> ownVerticalSpeed, const UnitConversion& units);
  // Hours to the closest point of approach on a grid of 60 nautical miles per degree, speeds in
  // knots; negative when it lies behind, not finite for equal velocities.
  static double closestApproachTime(int targetSpeed, int ownSpeed, double targetLatitude, double targetLongitude,
                                    double ownLatitude, double ownLongitude, double targetTrack, double ownHeading);
  // Where an aircraft is after `hours` at `speed` knots on `course`, altitude in feet after climbing
  // at `verticalSpeed` feet per minute. The heading is the course, the speed as given; no time stamp.
  static GeoPosition locationAfterTime(double latitude, double longitude, double course, double speed, double hours,
                                       double altitude, double verticalSpeed);
  // Haversine distance in the display unit.
  static double greatCircleDistance(double latitude1, double longitude1, double latitude2, double longitude2,
                                    const UnitConversion& units);

  // --- the engine ---

  // Where the clips are played; set once by the program's entry (none: every start fails).
  static void setAudio(std::shared_ptr<ClipAudio> audio);
  // The engine, made when there is none; finishes once its clips are loaded. When loading fails the
  // task fails and the engine is dropped, so the next call tries again.
  static platform::Task<TrafficAlerts*> getAndStartTrafficAlerts(Environment environment);
  // Empties the queue and drops the engine; a message being spoken plays to its end.
  static void stopAudibleTrafficAlerts();
  // The engine, or null.
  static TrafficAlerts* instance();

  ~TrafficAlerts();
  TrafficAlerts(const TrafficAlerts&) = delete;
  TrafficAlerts& operator=(const TrafficAlerts&) = delete;

  // Takes in the table; `ownFixMs` is the time of the last outside-receiver fix.
  void processTrafficForAudibleAlerts(const Slots& slots, const GeoPosition& own, std::int64_t ownFixMs,
                                      bool ownAirborne);
  // Speaks the next due message, if any.
  void runAudibleAlertsQueueProcessing();

  // True when the item went in as a new entry.
  bool upsertTrafficAudibleAlertQueue(AlertItem item);
  // The clips of the item's message, in order.
  std::vector<std::string> buildAlertSoundSequence(const AlertItem& item);
  // A whole number in the colloquial form; with `decimal`, also its first decimal.
  static void addNumericalAlertAudio(std::vector<std::string>& clips, double number, bool decimal = false);
  static int nearestClockHourFromHeadingAndLocations(const GeoPosition& own, double heading, const Coordinate& target);
  static std::int64_t trafficKey(std::int64_t reportTimeMs, std::int64_t ownFixMs);
  // Every clip of the set: the single clips, then numbers, letters and tens.
  static std::vector<std::string> allClips();

  std::vector<AlertItem> alertQueue;
  std::map<std::uint32_t, std::int64_t> trafficKeys;
  std::map<std::uint32_t, std::int64_t> lastAlertTimes;  // on the clock's monotonic reading
  std::vector<std::uint32_t> phoneticAlphaAddresses;
  bool isRunning = false;
  bool isPlaying = false;

 private:
  explicit TrafficAlerts(Environment environment, std::shared_ptr<ClipAudio> audio);
  platform::Task<void> loadAudio();
  // Runs the queue after ms, unless a run is already due sooner.
  void runAfter(std::int64_t ms);
  void addPhoneticAlphaTrafficIdAudio(std::vector<std::string>& clips, const AlertItem& item);
  static void addFullCallsignTrafficIdAudio(std::vector<std::string>& clips, const AlertItem& item);
  void addTimeToClosestPointOfApproachAudio(std::vector<std::string>& clips, const AlertItem& item) const;
  static void addPositionAudio(std::vector<std::string>& clips, const AlertItem& item);

  Environment env_;
  platform::Liveness alive_;
  std::shared_ptr<AudioSequencePlayer> sequencePlayer_;
  platform::Completer<TrafficAlerts*> startCompleter_;
  bool loadFailed_ = false;
  std::optional<std::int64_t> lastMessageEndMs_;
  platform::TimerHandle rerun_;
  std::int64_t rerunDueMs_ = 0;
};

}  // namespace brenmoor
