#pragma once
// The traffic table: 21 slots of the newest report per target. Distances, bearings, alert levels
// and the spoken alerts come with the traffic work and fill updateTrafficDistancesAndAlerts().
//
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "brenmoor/receive/gdl90/traffic_report_message.h"
#include "platform/time/clock.h"

namespace brenmoor {

class TrafficCache {
 public:
  static constexpr std::size_t kSlots = 21;
  // Reports older than this are not shown.
  static constexpr std::int64_t kMaxAgeMs = 60000;

  explicit TrafficCache(const platform::Clock& clock = platform::RealClock::instance()) : clock_(clock) {}
  TrafficCache(const TrafficCache&) = delete;
  TrafficCache& operator=(const TrafficCache&) = delete;

  // Keeps the report in the target's slot, else in an empty slot, else in place of the oldest.
  void putTraffic(std::unique_ptr<TrafficReportMessage> report);
  // The listener of the published position while the receivers run.
  void updateTrafficDistancesAndAlerts();
  // The targets heard within the last minute, in table order.
  std::vector<const TrafficReportMessage*> getTraffic() const;

  bool alertRunning = false;
  bool alertQueued = false;

 private:
  const platform::Clock& clock_;
  std::array<std::unique_ptr<TrafficReportMessage>, kSlots> slots_;
};

}  // namespace brenmoor
