/*
 * Rates how close a target will come and speaks the resulting alerts one message at a time. The
 * static half projects both aircraft to their closest approach and writes the result into the
 * Traffic object. The engine half reads those fields, so they must be worked out before the table
 * is handed to it. It turns them into queue entries, picks the first entry that may be spoken and
 * plays its clips, and the end of a message arranges the next run. One slot owns the engine, and
 * callbacks that can outlast it check a liveness watch before touching it.
 */
#include "brenmoor/traffic/traffic_alerts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"
#include "platform/text/number_text.h"

namespace brenmoor {

namespace {

constexpr const char* kChirp = "tr_cl_chirp.mp3";
constexpr const char* kTraffic = "tr_traffic.mp3";
constexpr const char* kHundred = "tr_100.mp3";
constexpr const char* kThousand = "tr_1000.mp3";
constexpr const char* kOver = "tr_cl_over.mp3";
constexpr const char* kClosingIn = "tr_cl_closingin.mp3";
constexpr const char* kSeconds = "tr_seconds.mp3";
constexpr const char* kAt = "tr_at.mp3";
constexpr const char* kOClock = "tr_oclock.mp3";
constexpr const char* kLow = "tr_low.mp3";
constexpr const char* kHigh = "tr_high.mp3";
constexpr const char* kSameAltitude = "tr_same_altitude.mp3";
constexpr const char* kPoint = "tr_point.mp3";
// Loaded with the rest; no message says them.
constexpr std::array<const char*, 6> kUnused = {"tr_bogey.mp3",    "tr_miles.mp3", "tr_climbing.mp3",
                                                "tr_descending.mp3", "tr_level.mp3", "tr_within.mp3"};
// Indexed by letter minus 'A' and by order of first appearance, so the names must stay in
// alphabetical order.
constexpr std::array<const char*, 26> kLetters = {
    "tr_alpha.mp3",  "tr_bravo.mp3",   "tr_charlie.mp3", "tr_delta.mp3", "tr_echo.mp3",   "tr_foxtrot.mp3",
    "tr_golf.mp3",   "tr_hotel.mp3",   "tr_india.mp3",   "tr_juliet.mp3", "tr_kilo.mp3",   "tr_lima.mp3",
    "tr_mike.mp3",   "tr_november.mp3", "tr_oscar.mp3",  "tr_papa.mp3",  "tr_quebec.mp3", "tr_romeo.mp3",
    "tr_sierra.mp3", "tr_tango.mp3",   "tr_uniform.mp3", "tr_victor.mp3", "tr_whiskey.mp3", "tr_xray.mp3",
    "tr_yankee.mp3", "tr_zulu.mp3"};

// "tr_00.mp3" to "tr_19.mp3".
std::string numberClip(int n) {
  // One digit is padded, so 7 gives "tr_07.mp3". Callers keep n within 0 to 19, the range that
  // allClips loads.
  const std::string digits = platform::text::intToText(n);
  return "tr_" + (n < 10 ? "0" + digits : digits) + ".mp3";
}

// "tr_20.mp3" to "tr_90.mp3".
std::string tensClip(int tens) { return "tr_" + platform::text::intToText(tens * 10) + ".mp3"; }

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// The slot is the engine's sole owner, so resetting it destroys the engine and makes pointers
// taken from instance() invalid.
std::unique_ptr<TrafficAlerts>& engineSlot() {
  static std::unique_ptr<TrafficAlerts> engine;
  return engine;
}

// Kept apart from the engine, so the output outlives a stop and serves the next start.
std::shared_ptr<ClipAudio>& audioSlot() {
  static std::shared_ptr<ClipAudio> audio;
  return audio;
}

std::string numberText(double v) { return std::isfinite(v) ? platform::text::doubleToText(v) : "unknown"; }

}  // namespace

// --- the alert level of one target ---

void TrafficAlerts::setTrafficAlertFields(Traffic& t, const GeoPosition& own, bool ownAirborne,
                                          std::optional<double> ownVerticalSpeed, const UnitConversion& units) {
  const TrafficReportMessage& r = *t.report;
  // The closest-approach fields keep their values on this path; the queue reads them for an entry
  // only after finding a level other than none.
  if (!r.airborne || !ownAirborne) {
    t.alertLevel = TrafficAlertLevel::none;
    return;
  }
  // Without the target's altitude there is no vertical test: it may be at any height.
  const std::optional<double>& altitudeDifference = t.altitudeDifference;
  // Reaching a limit already rules the target out: exactly 1000 ft or exactly 5 distance units
  // gives none. Both fields go back to their "no approach" values so that results from an earlier
  // update do not linger.
  if ((altitudeDifference && std::abs(*altitudeDifference) >= kAlertAltitudeFeet) || t.distance >= kAlertDistance) {
    t.closestApproachTime = Traffic::kNoApproachTime;
    t.closestApproachDistance = Traffic::kNoApproachDistance;
    t.alertLevel = TrafficAlertLevel::none;
    return;
  }

  // closestApproachTime takes whole knots. An own speed of 61.7 m/s is 119.93 knots and goes in as
  // 120.
  const int ownSpeed = static_cast<int>(std::round(own.speed * kMpsToKnots));
  const double targetSpeed = r.speed * kMpsToKnots;
  const double hours = closestApproachTime(static_cast<int>(std::round(targetSpeed)), ownSpeed, r.coordinate.latitude,
                                           r.coordinate.longitude, own.latitude, own.longitude, r.track, own.heading);
  // The sign is dropped, so an approach that lay 20 s back also reads as 20 s. The projection
  // below still runs forward, where such a target is farther off than now, and the test against
  // the present distance then keeps it from becoming a resolution.
  t.closestApproachTime = std::abs(hours) * 3600;
  // Not a number (equal velocities) or infinite counts as not below.
  t.closestApproachDistance = Traffic::kNoApproachDistance;
  if (!(t.closestApproachTime < kAdvisoryOnlySeconds)) {
    t.alertLevel = TrafficAlertLevel::advisory;
    return;
  }

  const double h = t.closestApproachTime / 3600;
  // An unknown vertical speed, own or target's, counts as level flight. The 0 standing in for an
  // unknown target altitude has no effect on the level, as the vertical test below is skipped in
  // that case.
  const GeoPosition ownAt = locationAfterTime(own.latitude, own.longitude, own.heading, ownSpeed, h,
                                              own.altitude * Traffic::kMetersToFeet, ownVerticalSpeed.value_or(0));
  const GeoPosition targetAt = locationAfterTime(r.coordinate.latitude, r.coordinate.longitude, r.track, targetSpeed,
                                                 h, r.altitude.value_or(0), r.verticalSpeed.value_or(0));
  // Tests the heights at the closest approach, not the present ones. With the own ship level at
  // 5000 ft and the target at 5800 ft climbing 600 ft per minute, 30 s puts the target at 6100 ft;
  // the 1100 ft between them leaves an advisory, and the distance stays at kNoApproachDistance.
  if (altitudeDifference && std::abs(ownAt.altitude - targetAt.altitude) >= kAlertAltitudeFeet) {
    t.alertLevel = TrafficAlertLevel::advisory;
    return;
  }
  t.closestApproachDistance =
      greatCircleDistance(ownAt.latitude, ownAt.longitude, targetAt.latitude, targetAt.longitude, units);
  // The approach must be near in time and distance and also closer than now. A target 1.5 units
  // away that will pass at 0.3 in 20 s is a resolution; the same pass in 45 s is an advisory.
  const bool resolution = t.closestApproachDistance < kClosingDistance && t.closestApproachDistance < t.distance &&
                          t.closestApproachTime <= kResolutionSeconds &&
                          t.closestApproachDistance <= kResolutionDistance;
  t.alertLevel = resolution ? TrafficAlertLevel::resolution : TrafficAlertLevel::advisory;
}

double TrafficAlerts::closestApproachTime(int targetSpeed, int ownSpeed, double targetLatitude, double targetLongitude,
                                          double ownLatitude, double ownLongitude, double targetTrack,
                                          double ownHeading) {
  // A degree of longitude shrinks with the cosine of latitude, taken here midway between the two
  // aircraft. At 60 degrees, 0.1 degree of longitude is 3 grid units, while 0.1 degree of latitude
  // is 6.
  const double midLatitude = radians((targetLatitude + ownLatitude) / 2);
  // The own ship's offset from the target (east, north) and its velocity relative to it.
  const double dx = (ownLongitude - targetLongitude) * std::cos(midLatitude) * kGridUnitsPerDegree;
  const double dy = (ownLatitude - targetLatitude) * kGridUnitsPerDegree;
  const double vx = ownSpeed * std::sin(radians(ownHeading)) - targetSpeed * std::sin(radians(targetTrack));
  const double vy = ownSpeed * std::cos(radians(ownHeading)) - targetSpeed * std::cos(radians(targetTrack));
  // The time at which the relative position is shortest: minus the dot product of offset and
  // relative velocity, over the velocity squared. Own ship 3 units south of the target, both
  // flying at 120 knots toward each other: dy is -3, vy is 240, and 720 / 57600 gives 0.0125
  // hours, or 45 s.
  return -(dx * vx + dy * vy) / (vx * vx + vy * vy);
}

GeoPosition TrafficAlerts::locationAfterTime(double latitude, double longitude, double course, double speed,
                                             double hours, double altitude, double verticalSpeed) {
  GeoPosition p;
  // The latitude has to be set first, because the longitude step uses the cosine midway between
  // the old and new latitude. Flying due east at 60 degrees latitude, 120 knots for half an hour
  // covers 60 units, which is 2 degrees of longitude.
  p.latitude = latitude + std::cos(radians(course)) * (speed / kGridUnitsPerDegree) * hours;
  p.longitude = longitude + std::sin(radians(course)) *
                                (speed / (std::cos(radians((p.latitude + latitude) / 2)) * kGridUnitsPerDegree)) * hours;
  // Hours become minutes to match feet per minute: 600 ft per minute over 0.05 hours adds 1800 ft.
  p.altitude = altitude + verticalSpeed * (hours * 60);
  p.heading = course;
  p.speed = speed;
  return p;
}

double TrafficAlerts::greatCircleDistance(double latitude1, double longitude1, double latitude2, double longitude2,
                                          const UnitConversion& units) {
  // Rounds to metres before converting, just as Traffic does for its present distance, so the two
  // can be compared.
  return geodesy::roundMetres(geodesy::haversineDistance({latitude1, longitude1}, {latitude2, longitude2})) *
         units.metersToDistance;
}

// --- diagnostics ---

double TrafficAlerts::ClosingEvent::closingSeconds(std::int64_t nowMs) const {
  // With 40 s to the approach and an event made 2500 ms ago, 37.5 s remain. The result goes
  // negative once the approach has passed.
  return traffic->closestApproachTime - static_cast<double>(nowMs - eventTimeMs) / 1000;
}

std::string TrafficAlerts::ClosingEvent::toString() const {
  return " in " + numberText(traffic->closestApproachTime) + "s will be within " +
         numberText(traffic->closestApproachDistance) + "mi " + (isCritical ? " CRITICAL " : "");
}

std::string TrafficAlerts::AlertItem::toString() const {
  return "[" + platform::text::intToText(address()) + "]: dist=" + numberText(traffic->distance) +
         "nmi, altdiff=" + (traffic->altitudeDifference ? numberText(*traffic->altitudeDifference) : "unknown") +
         ", ce=[" + (closingEvent ? closingEvent->toString() : "") + "]";
}

// --- the engine ---

void TrafficAlerts::setAudio(std::shared_ptr<ClipAudio> audio) { audioSlot() = std::move(audio); }

TrafficAlerts* TrafficAlerts::instance() { return engineSlot().get(); }

// Callers arriving during loading share the one completer, so a single load serves them. The
// environment counts just when a new engine is made; a running engine keeps its own. An engine
// whose load failed stays in the slot until the next call here replaces it, or until a stop.
platform::Task<TrafficAlerts*> TrafficAlerts::getAndStartTrafficAlerts(Environment environment) {
  auto& engine = engineSlot();
  if (engine && engine->loadFailed_) engine.reset();
  if (!engine) {
    std::shared_ptr<ClipAudio> audio = audioSlot();
    if (!audio) {
      return platform::Task<TrafficAlerts*>::failure(
          std::make_exception_ptr(std::runtime_error("no audio output for the traffic alerts")));
    }
    engine.reset(new TrafficAlerts(environment, std::move(audio)));
    platform::detach(engine->loadAudio(), "Loading the traffic alert clips");
  }
  return engine->startCompleter_.task();
}

void TrafficAlerts::stopAudibleTrafficAlerts() {
  auto& engine = engineSlot();
  if (!engine) return;
  engine->isRunning = false;
  engine->alertQueue.clear();
  engine->isPlaying = false;
  // Destroying the engine ends its liveness, so a posted run or the end of a playing message finds
  // it gone and returns.
  engine.reset();
}

// The player is built from env_, so env_ must stay declared before sequencePlayer_ in the class.
TrafficAlerts::TrafficAlerts(Environment environment, std::shared_ptr<ClipAudio> audio)
    : env_(environment), sequencePlayer_(std::make_shared<AudioSequencePlayer>(std::move(audio), *env_.timers)) {}

// Liveness ends in the destructor's body, before the members are destroyed.
TrafficAlerts::~TrafficAlerts() { alive_.end(); }

platform::Task<void> TrafficAlerts::loadAudio() {
  // The engine can be dropped while the load is suspended. The watch and the player are therefore
  // held as locals, and no member is touched after the wait until the watch has been tested. This
  // is also why the exception is stored first and handled later.
  auto alive = alive_.watch();
  auto player = sequencePlayer_;
  std::exception_ptr failure;
  try {
    auto loading = player->preCacheAudioAssets(allClips());
    co_await loading;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  if (failure) {
    loadFailed_ = true;
    startCompleter_.fail(failure);
    co_return;
  }
  // Set before the completer finishes, so that whoever waits on the start finds the engine already
  // running.
  isRunning = true;
  startCompleter_.complete(this);
}

// This is the list that gets loaded before the engine starts; a clip newly used in a message
// belongs here too.
std::vector<std::string> TrafficAlerts::allClips() {
  std::vector<std::string> clips = {kChirp,  kTraffic, kHundred, kThousand, kOver, kClosingIn, kSeconds,
                                    kAt,     kOClock,  kLow,     kHigh,     kSameAltitude, kPoint};
  clips.insert(clips.end(), kUnused.begin(), kUnused.end());
  for (int n = 0; n < 20; ++n) clips.push_back(numberClip(n));
  clips.insert(clips.end(), kLetters.begin(), kLetters.end());
  for (int tens = 2; tens <= 9; ++tens) clips.push_back(tensClip(tens));
  return clips;
}

std::int64_t TrafficAlerts::trafficKey(std::int64_t reportTimeMs, std::int64_t ownFixMs) {
  std::uint64_t key = 23;
  // Unsigned arithmetic makes any overflow wrap instead of being undefined. Times 1 and 2 give (23
  // * 31 + 1) * 31 + 2 = 22136.
  key = key * 31 + static_cast<std::uint64_t>(reportTimeMs);
  key = key * 31 + static_cast<std::uint64_t>(ownFixMs);
  return static_cast<std::int64_t>(key);
}

void TrafficAlerts::processTrafficForAudibleAlerts(const Slots& slots, const GeoPosition& own, std::int64_t ownFixMs,
                                                   bool ownAirborne) {
  if (!isRunning || own.speed < 0 || !ownAirborne) return;
  bool added = false;
  for (const auto& t : slots) {
    if (!t || !t->report->airborne) continue;
    const std::uint32_t address = t->report->address;
    const std::int64_t key = trafficKey(t->report->time.ms(), ownFixMs);
    // Neither the report nor the own fix has changed since this target was last handled, so there
    // is nothing new to queue. Either one changing gives a new key and a fresh look.
    if (auto known = trafficKeys.find(address); known != trafficKeys.end() && known->second == key) continue;
    if (t->alertLevel == TrafficAlertLevel::none) {
      std::erase_if(alertQueue, [address](const AlertItem& i) { return i.address() == address; });
    } else {
      AlertItem item;
      item.traffic = t;
      // A target can be closing without being critical: 45 s away, passing at 0.8 units from a
      // present 2, it is an advisory that still gets its time spoken. A resolution meets these
      // conditions by its own tighter limits, so it does get an event and is marked critical.
      const bool closing = t->closestApproachTime > Traffic::kNoApproachTime &&
                           t->closestApproachTime < kAdvisoryOnlySeconds &&
                           (!t->altitudeDifference || *t->altitudeDifference <= kAlertAltitudeFeet) &&
                           t->closestApproachDistance <= kClosingDistance &&
                           t->closestApproachDistance < t->distance;
      if (closing) {
        item.closingEvent =
            ClosingEvent{t, env_.clock->monotonicMs(), t->alertLevel == TrafficAlertLevel::resolution};
      }
      item.clockHour = nearestClockHourFromHeadingAndLocations(own, own.heading, t->report->coordinate);
      platform::log::debug("Traffic alert queued " + item.toString());
      if (upsertTrafficAudibleAlertQueue(std::move(item))) added = true;
    }
    trafficKeys[address] = key;
  }
  if (added) {
    // The run is posted rather than made inside this call, and the engine may be stopped in
    // between, hence the watch. Replaced entries post nothing.
    platform::postToMain([alive = alive_.watch(), this] {
      if (alive) runAudibleAlertsQueueProcessing();
    });
  }
}

// Keeps one entry per address. A new critical item goes in before the first non-critical one,
// behind critical items already waiting there; a new ordinary item goes to the end. An entry
// turning critical moves forward: with A critical and B and C ordinary, C turning critical gives
// A, C, B. Other updates replace the entry where it stands, including one that stops being
// critical.
bool TrafficAlerts::upsertTrafficAudibleAlertQueue(AlertItem item) {
  const auto firstNonCritical = [this] {
    return static_cast<std::size_t>(std::find_if(alertQueue.begin(), alertQueue.end(),
                                                 [](const AlertItem& i) { return !i.critical(); }) -
                                    alertQueue.begin());
  };
  const auto held = std::find_if(alertQueue.begin(), alertQueue.end(),
                                 [&](const AlertItem& i) { return i.address() == item.address(); });
  if (held == alertQueue.end()) {
    if (item.critical()) {
      alertQueue.insert(alertQueue.begin() + static_cast<std::ptrdiff_t>(firstNonCritical()), std::move(item));
    } else {
      alertQueue.push_back(std::move(item));
    }
    return true;
  }
  const std::size_t i = static_cast<std::size_t>(held - alertQueue.begin());
  if (item.critical() && !held->critical()) {
    const std::size_t front = firstNonCritical();
    if (front < i) {
      // The erase invalidates held, so the insert works from an index. That index lies before the
      // erased entry and still names the same place.
      alertQueue.erase(held);
      alertQueue.insert(alertQueue.begin() + static_cast<std::ptrdiff_t>(front), std::move(item));
      return false;
    }
  }
  alertQueue[i] = std::move(item);
  return false;
}

void TrafficAlerts::runAfter(std::int64_t ms) {
  const std::int64_t due = env_.clock->monotonicMs() + std::max<std::int64_t>(ms, 0);
  // Zero means no run is pending. With one due at 5000, a request for 6000 is ignored and one for
  // 4600 takes over.
  if (rerunDueMs_ != 0 && rerunDueMs_ <= due) return;
  rerunDueMs_ = due;
  rerun_ = env_.timers->after(ms, [this] {
    // Cleared before the run, which may itself call runAfter; a due time left over from this run
    // would make that call return without setting a timer.
    rerunDueMs_ = 0;
    runAudibleAlertsQueueProcessing();
  });
}

void TrafficAlerts::runAudibleAlertsQueueProcessing() {
  if (!isRunning || isPlaying || alertQueue.empty()) return;
  const std::int64_t now = env_.clock->monotonicMs();
  std::optional<std::int64_t> smallestWait;
  std::size_t due = alertQueue.size();
  // Takes the first entry in queue order that was never spoken or whose hold is over, so queue
  // order is the priority. A target spoken at 20000 with the clock at 29000 has 6000 ms left. If
  // none is due, the shortest wait sets the next run.
  for (std::size_t i = 0; i < alertQueue.size(); ++i) {
    const auto last = lastAlertTimes.find(alertQueue[i].address());
    if (last == lastAlertTimes.end()) {
      due = i;
      break;
    }
    const std::int64_t wait = kHoldMs - (now - last->second);
    if (!smallestWait || wait < *smallestWait) smallestWait = wait;
    if (*smallestWait <= 0) {
      due = i;
      break;
    }
  }
  if (due == alertQueue.size()) {
    if (smallestWait && *smallestWait > 0) runAfter(*smallestWait);
    return;
  }
  // Two messages stay 750 ms apart unless the second is critical, however the run was started.
  if (!alertQueue[due].critical() && lastMessageEndMs_ && now - *lastMessageEndMs_ < kGapMs) {
    // A message that ended 500 ms ago leaves 250 ms to wait.
    runAfter(kGapMs - (now - *lastMessageEndMs_));
    return;
  }

  // Copied because the entry is erased before its clips are built.
  const AlertItem item = alertQueue[due];
  // The hold counts from here, the start of the message. isPlaying is set before playback begins,
  // so another run cannot start a second message over it.
  lastAlertTimes[item.address()] = now;
  isPlaying = true;
  alertQueue.erase(alertQueue.begin() + static_cast<std::ptrdiff_t>(due));
  auto playing = sequencePlayer_->playAudioSequence(buildAlertSoundSequence(item));
  playing.onDone([alive = alive_.watch(), this, playing, address = item.address()] {
    if (!alive) return;
    if (playing.failed()) {
      // The message did not get out: the target may be spoken again at the next pass.
      platform::log::exception("A traffic alert could not be spoken", playing.error(), true);
      lastAlertTimes.erase(address);
    }
    isPlaying = false;
    // Recorded after a failure as well, so the gap also follows a message that did not get out.
    // The run started below picks its entry afresh and checks hold and gap again.
    lastMessageEndMs_ = env_.clock->monotonicMs();
    if (alertQueue.empty()) return;
    runAfter(alertQueue.front().critical() ? 0 : kGapMs);
  });
}

// --- messages ---

std::vector<std::string> TrafficAlerts::buildAlertSoundSequence(const AlertItem& item) {
  std::vector<std::string> clips;
  if (item.critical()) clips.push_back(kChirp);
  clips.push_back(kTraffic);
  switch (prefTrafficIdOption) {
    case TrafficIdOption::phoneticAlpha:
      addPhoneticAlphaTrafficIdAudio(clips, item);
      break;
    case TrafficIdOption::fullCallsign:
      addFullCallsignTrafficIdAudio(clips, item);
      break;
    case TrafficIdOption::none:
      break;
  }
  // The order matters: the time left is reduced by the clips already in the list, so whatever is
  // spoken ahead of it must be added first.
  if (item.closingEvent) addTimeToClosestPointOfApproachAudio(clips, item);
  addPositionAudio(clips, item);
  return clips;
}

void TrafficAlerts::addPhoneticAlphaTrafficIdAudio(std::vector<std::string>& clips, const AlertItem& item) {
  auto at = std::find(phoneticAlphaAddresses.begin(), phoneticAlphaAddresses.end(), item.address());
  // Insertion may move the vector's storage, so its returned iterator replaces the old one.
  // Letters follow the order in which targets are first spoken, and the 27th address gets the
  // first letter again.
  if (at == phoneticAlphaAddresses.end()) at = phoneticAlphaAddresses.insert(at, item.address());
  clips.push_back(kLetters[static_cast<std::size_t>(at - phoneticAlphaAddresses.begin()) % kLetters.size()]);
}

void TrafficAlerts::addFullCallsignTrafficIdAudio(std::vector<std::string>& clips, const AlertItem& item) {
  for (char c : item.traffic->report->callSign) {
    // The cast to unsigned char is needed because toupper is undefined for other negative values.
    // Characters that are neither digits nor letters are skipped: "N-12" gives november, 01, 02.
    const auto u = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
    if (u >= '0' && u <= '9') clips.push_back(numberClip(u - '0'));
    if (u >= 'A' && u <= 'Z') clips.push_back(kLetters[u - 'A']);
  }
}

void TrafficAlerts::addTimeToClosestPointOfApproachAudio(std::vector<std::string>& clips,
                                                         const AlertItem& item) const {
  // Allows 0.7 s for each clip spoken before the number. With 20 s at the event, 1 s gone and
  // chirp and "traffic" ahead, 20 - 1 - 1.4 leaves 17.6, spoken as eighteen. The caller must have
  // checked that there is a closing event.
  const double s = item.closingEvent->closingSeconds(env_.clock->monotonicMs()) -
                   kSecondsPerClip * static_cast<double>(clips.size());
  // Written this way round so that NaN is dropped too; the message then goes on with the position
  // alone.
  if (!(s > 0)) return;
  clips.push_back(kClosingIn);
  addNumericalAlertAudio(clips, s);
  clips.push_back(kSeconds);
}

void TrafficAlerts::addPositionAudio(std::vector<std::string>& clips, const AlertItem& item) {
  clips.push_back(kAt);
  clips.push_back(numberClip(item.clockHour));
  clips.push_back(kOClock);
  // Without the target's altitude nothing is said of it.
  const auto& difference = item.traffic->altitudeDifference;
  if (!difference) return;
  // The difference is own minus target: own 5000 ft and target 4500 ft gives 500, so the target is
  // low. Exactly 100 is already low and exactly -100 is high.
  if (std::abs(*difference) < kSameAltitudeFeet) {
    clips.push_back(kSameAltitude);
  } else if (*difference >= kSameAltitudeFeet) {
    clips.push_back(kLow);
  } else {
    clips.push_back(kHigh);
  }
}

void TrafficAlerts::addNumericalAlertAudio(std::vector<std::string>& clips, double number, bool decimal) {
  // With a decimal the whole part is cut, not rounded, so that the fraction spoken after it still
  // fits.
  const double whole = decimal ? std::trunc(number) : std::round(number);
  // Negative numbers and NaN are spoken as zero.
  if (!(whole >= 0)) {
    clips.push_back(numberClip(0));
    return;
  }
  // Spoken as "over" 9999. Leaving here also keeps huge or infinite values away from the cast to
  // int, and the thousands to a single digit.
  if (whole >= kSpokenNumberLimit) {
    clips.push_back(kOver);
    for (const std::string& c : {numberClip(9), std::string(kThousand), numberClip(9), std::string(kHundred),
                                 tensClip(9), numberClip(9)}) {
      clips.push_back(c);
    }
    return;
  }
  // 1213 becomes 1, thousand, 2, hundred, 13; 45 becomes 40, 5. Ten to nineteen have clips of
  // their own, so a tens digit of 1 is joined with the units.
  const int n = static_cast<int>(whole);
  const int thousands = n / 1000, hundreds = n / 100 % 10, tens = n / 10 % 10, units = n % 10;
  if (thousands != 0) {
    clips.push_back(numberClip(thousands));
    clips.push_back(kThousand);
  }
  if (hundreds != 0) {
    clips.push_back(numberClip(hundreds));
    clips.push_back(kHundred);
  }
  if (tens == 1) {
    clips.push_back(numberClip(10 + units));
  } else {
    if (tens >= 2) clips.push_back(tensClip(tens));
    if (units != 0) clips.push_back(numberClip(units));
  }
  if (n == 0) clips.push_back(numberClip(0));
  if (decimal) {
    // 12.34 adds "point" 3. In 12.97 the tenths round to 10 and are held at 9, since the whole
    // part has already been spoken. A first decimal of 0 is left out.
    const int first = std::min(9, static_cast<int>(std::round((number - whole) * 10)));
    if (first != 0) {
      clips.push_back(kPoint);
      clips.push_back(numberClip(first));
    }
  }
}

int TrafficAlerts::nearestClockHourFromHeadingAndLocations(const GeoPosition& own, double heading,
                                                           const Coordinate& target) {
  double relative = std::fmod(geodesy::initialBearing(own.coordinate(), target) - heading + 360, 360);
  // fmod keeps the sign of its first operand, so a heading more than 360 above the bearing would
  // otherwise leave a negative angle.
  if (relative < 0) relative += 360;
  // Bearing 10 with heading 320 is 50 degrees to the right, and 50 / 30 rounds to 2 o'clock.
  // Angles just right of the nose round to 0 and those just left to 12; both are spoken as twelve.
  const int hour = static_cast<int>(std::round(relative / 30));
  return hour == 0 ? 12 : hour;
}

}  // namespace brenmoor
