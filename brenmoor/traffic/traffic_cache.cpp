#include "brenmoor/traffic/traffic_cache.h"

namespace brenmoor {

void TrafficCache::putTraffic(std::unique_ptr<TrafficReportMessage> report) {
  if (!report) return;
  std::unique_ptr<TrafficReportMessage>* target = nullptr;
  for (auto& s : slots_) {
    if (s && s->address == report->address) {
      target = &s;
      break;
    }
  }
  if (!target) {
    for (auto& s : slots_) {
      if (!s) {
        target = &s;
        break;
      }
    }
  }
  if (!target) {
    target = &slots_.front();
    for (auto& s : slots_) {
      if (s->time.ms() < (*target)->time.ms()) target = &s;
    }
  }
  *target = std::move(report);
}

void TrafficCache::updateTrafficDistancesAndAlerts() {
  // The distance, bearing and alert recomputation belongs to the traffic display and alerts.
}

std::vector<const TrafficReportMessage*> TrafficCache::getTraffic() const {
  std::vector<const TrafficReportMessage*> out;
  const std::int64_t now = clock_.nowMs();
  for (const auto& s : slots_) {
    if (s && now - s->time.ms() <= kMaxAgeMs) out.push_back(s.get());
  }
  return out;
}

}  // namespace brenmoor
