/*
 * Keeps a fixed table of nearby targets and drives the spoken alerts from it. A report enters
 * through putTraffic, which replaces, adds or refuses a target; a changed own position goes
 * through a posted task into recompute, which updates the targets in place. Both lead to
 * handleAudibleAlerts, where one flag admits a single pass at a time and another remembers
 * requests made meanwhile. Posted tasks and the pass check for liveness after waiting, since the
 * table may be destroyed in between.
 */
#include "brenmoor/traffic/traffic_cache.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"

namespace brenmoor {

namespace {

// An unknown altitude counts as 0 ft: distance 3.9 without altitude gives 1950 and sorts before
// distance 2 with 1000 ft, which gives 2000.
double sortKey(const Traffic& t) {
  return t.distance * TrafficCache::kSortDistanceWeight + std::abs(t.altitudeDifference.value_or(0));
}

}  // namespace

TrafficCache::TrafficCache(const platform::Clock& clock, platform::Timers& timers, Sources sources)
    : clock_(clock), timers_(timers), sources_(std::move(sources)) {}

TrafficCache::~TrafficCache() {
  // Ended first, so that tasks still queued and a pass still waiting for the engine find the table
  // gone and leave its members alone.
  alive_.end();
  if (startedAlerts_) TrafficAlerts::stopAudibleTrafficAlerts();
}

bool TrafficCache::current(const Traffic& t, std::int64_t nowMs) const {
  // An age of exactly 60000 ms still counts as current, and so does a report time ahead of the
  // clock.
  return static_cast<double>(nowMs - t.report->time.ms()) / static_cast<double>(kMaxAgeMs) <= 1;
}

bool TrafficCache::outside(const Traffic& t) {
  return (t.altitudeDifference && std::abs(*t.altitudeDifference) > kMaxAltitudeDifferenceFeet) ||
         t.distance > kMaxDistance;
}

int TrafficCache::trafficSort(const std::shared_ptr<Traffic>& a, const std::shared_ptr<Traffic>& b) {
  if (!a || !b) return a ? -1 : (b ? 1 : 0);
  const double ka = sortKey(*a), kb = sortKey(*b);
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

void TrafficCache::putTraffic(std::unique_ptr<TrafficReportMessage> report) {
  if (!report) return;
  const OwnShip own = sources_.ownShip();
  if (static_cast<std::int64_t>(report->address) == own.address) return;  // ourselves
  const std::int64_t now = clock_.nowMs();

  for (auto& slot : slots_) {
    if (!slot) continue;
    // Aged slots are emptied before the address is compared, so a target that returns after more
    // than a minute enters as new and does not inherit its old call sign.
    if (!current(*slot, now)) {
      slot.reset();
      continue;
    }
    if (slot->report->address != report->address) continue;
    if (report->callSign.empty()) report->callSign = slot->report->callSign;
    auto target = std::make_shared<Traffic>(std::shared_ptr<const TrafficReportMessage>(std::move(report)), own);
    if (outside(*target)) {
      slot.reset();
      return;
    }
    slot = std::move(target);
    handleAudibleAlerts();
    return;
  }

  auto target = std::make_shared<Traffic>(std::shared_ptr<const TrafficReportMessage>(std::move(report)), own);
  if (outside(*target)) return;
  auto place = std::find(slots_.begin(), slots_.end(), nullptr);
  if (place == slots_.end()) {
    // Full: the target farthest by the sort key gives way, but only to a nearer one.
    place = std::max_element(slots_.begin(), slots_.end(),
                             [](const auto& a, const auto& b) { return trafficSort(a, b) < 0; });
    // An equal key is refused too. With the farthest at distance 8 and 1000 ft (5000), a target at
    // 9 and 200 ft (4700) gets in, since the key decides and not the distance alone.
    if (trafficSort(target, *place) >= 0) return;
  }
  *place = std::move(target);
  std::stable_sort(slots_.begin(), slots_.end(), [](const auto& a, const auto& b) { return trafficSort(a, b) < 0; });
  handleAudibleAlerts();
}

void TrafficCache::updateTrafficDistancesAndAlerts() {
  platform::postToMain([alive = alive_.watch(), this] {
    if (alive) recompute();
  });
}

void TrafficCache::recompute() {
  const OwnShip own = sources_.ownShip();
  for (auto& slot : slots_) {
    if (!slot) continue;
    slot->updateOwnshipDistancesAndAlertFields(own);
    // Only the height limit: a target that drifted beyond 10 stays until its next report.
    if (slot->altitudeDifference && std::abs(*slot->altitudeDifference) > kMaxAltitudeDifferenceFeet) slot.reset();
  }
  handleAudibleAlerts();
}

void TrafficCache::handleAudibleAlerts() {
  if (alertRunInProgress) {
    alertRerunPending = true;
    return;
  }
  if (sources_.audibleAlertsEnabled && sources_.audibleAlertsEnabled()) {
    alertRunInProgress = true;
    platform::detach(runAlertPass(), "Traffic alert pass");
  } else {
    TrafficAlerts::stopAudibleTrafficAlerts();
  }
}

platform::Task<void> TrafficCache::runAlertPass() {
  auto alive = alive_.watch();
  // Set before the wait, so that the destructor calls for a stop even while the engine is still
  // starting.
  startedAlerts_ = true;
  TrafficAlerts* engine = nullptr;
  std::exception_ptr failure;
  try {
    auto starting = TrafficAlerts::getAndStartTrafficAlerts({&clock_, &timers_});
    engine = co_await starting;
  } catch (...) {
    failure = std::current_exception();
  }
  // The table may have died during the wait; no member may be touched before this check, which is
  // why the failure is first kept in a local.
  if (!alive) co_return;
  if (failure) {
    // This pass ends; the next one tries again with a fresh engine.
    noteStartFailure(failure);
    alertRunInProgress = false;
    alertRerunPending = false;
    co_return;
  }
  lastStartFailure_.clear();
  // The engine may have been stopped while its clips loaded.
  if (engine != nullptr && engine == TrafficAlerts::instance()) {
    const OwnShip own = sources_.ownShip();
    engine->processTrafficForAudibleAlerts(slots_, own.position, own.lastFixMs, own.airborne);
  }
  // Only requests made from here on, during the hold, lead to another pass: two of them, at 20 and
  // 60 ms, give one after 100 ms.
  alertRerunPending = false;
  hold_ = timers_.after(kPassHoldMs, [this] {
    alertRunInProgress = false;
    if (!alertRerunPending) return;
    platform::postToMain([alive = alive_.watch(), this] {
      if (alive) handleAudibleAlerts();
    });
  });
}

void TrafficCache::noteStartFailure(const std::exception_ptr& failure) {
  const std::string text = platform::log::describe(failure);
  // Every pass retries: the first failure of a kind is a warning, its repeats leave a debug line.
  if (text != lastStartFailure_) {
    platform::log::warning("Spoken traffic alerts cannot start: " + text);
    lastStartFailure_ = text;
  } else {
    platform::log::debug("Spoken traffic alerts still cannot start: " + text);
  }
}

std::vector<std::shared_ptr<const Traffic>> TrafficCache::getTraffic() const {
  std::vector<std::shared_ptr<const Traffic>> out;
  const std::int64_t now = clock_.nowMs();
  for (const auto& slot : slots_) {
    // Aged targets are skipped here but may stay in their slots until a later report clears them.
    if (slot && current(*slot, now)) out.push_back(slot);
  }
  return out;
}

}  // namespace brenmoor
