#pragma once
// The traffic table: 21 slots of targets near the own ship, each with its distance, altitude
// difference, closest approach and alert level, sorted nearest first when a target enters. It feeds
// the map (getTraffic) and the spoken alerts, whose passes run at most once per 100 ms.
//
// A target is kept while it lies within 3,000 ft and 10 distance units (an unknown altitude passes
// the height limit) and is shown while its report is at most a minute old. A new target takes the
// first empty slot; in a full table it takes the place of the farthest target, and only when it is
// nearer than that one.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "brenmoor/traffic/traffic.h"
#include "brenmoor/traffic/traffic_alerts.h"
#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/time/clock.h"
#include "platform/time/timers.h"

namespace brenmoor {

class TrafficCache {
 public:
  static constexpr std::size_t kSlots = TrafficAlerts::kSlots;
  using Slots = TrafficAlerts::Slots;
  // Reports older than this are not shown.
  static constexpr std::int64_t kMaxAgeMs = 60000;
  static constexpr double kMaxAltitudeDifferenceFeet = 3000;
  static constexpr double kMaxDistance = 10;
  // Sort key: distance × 500 + |altitude difference in feet|.
  static constexpr double kSortDistanceWeight = 500;
  // Alert passes start at least this far apart.
  static constexpr std::int64_t kPassHoldMs = 100;

  // What the table reads of its surroundings at each use.
  struct Sources {
    std::function<OwnShip()> ownShip;
    std::function<bool()> audibleAlertsEnabled;
  };

  TrafficCache(const platform::Clock& clock, platform::Timers& timers, Sources sources);
  // Stops the spoken alerts when this table started them.
  ~TrafficCache();
  TrafficCache(const TrafficCache&) = delete;
  TrafficCache& operator=(const TrafficCache&) = delete;

  // Enters, replaces or refuses the target, then may ask for an alert pass.
  void putTraffic(std::unique_ptr<TrafficReportMessage> report);
  // The listener of the published position: recomputes every target in a task of its own, drops
  // those beyond 3,000 ft, then asks for an alert pass.
  void updateTrafficDistancesAndAlerts();
  // Starts an alert pass (or folds the request into the next one), or stops the spoken alerts
  // while they are switched off.
  void handleAudibleAlerts();
  // The targets heard within the last minute, in slot order.
  std::vector<std::shared_ptr<const Traffic>> getTraffic() const;
  const Slots& slots() const { return slots_; }

  // Slot order: occupied before empty, then by the sort key; -1, 0 or 1.
  static int trafficSort(const std::shared_ptr<Traffic>& a, const std::shared_ptr<Traffic>& b);

  bool alertRerunPending = false;
  bool alertRunInProgress = false;

 private:
  bool current(const Traffic& t, std::int64_t nowMs) const;
  static bool outside(const Traffic& t);
  void recompute();
  platform::Task<void> runAlertPass();
  void noteStartFailure(const std::exception_ptr& failure);

  const platform::Clock& clock_;
  platform::Timers& timers_;
  Sources sources_;
  Slots slots_;
  platform::Liveness alive_;
  platform::TimerHandle hold_;
  bool startedAlerts_ = false;
  std::string lastStartFailure_;
};

}  // namespace brenmoor
