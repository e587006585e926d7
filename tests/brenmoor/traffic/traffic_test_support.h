#pragma once
// Traffic test helpers: reports and own-ship states built from plain numbers, and a stand-in audio
// that records what it is asked to play and answers each clip when the test says so.

#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brenmoor/traffic/alert_audio.h"
#include "brenmoor/traffic/traffic.h"
#include "platform/async/task.h"
#include "platform/time/date_time.h"

namespace brenmoor::test {

inline constexpr double kKnotsToMps = 0.514444;

struct ReportSpec {
  std::uint32_t address = 0xA00001;
  double latitude = 0;
  double longitude = 0;
  std::optional<double> altitude = 5000;  // feet
  double knots = 120;
  std::optional<double> verticalSpeed = 0;  // feet per minute
  double track = 0;
  bool airborne = true;
  std::string callSign = "N123AB";
  std::int64_t timeMs = 0;
};

inline std::unique_ptr<TrafficReportMessage> report(const ReportSpec& s) {
  auto r = std::make_unique<TrafficReportMessage>(platform::DateTime::fromMsUtc(s.timeMs));
  r->address = s.address;
  r->coordinate = {s.latitude, s.longitude};
  r->altitude = s.altitude;
  r->speed = s.knots * kKnotsToMps;
  r->verticalSpeed = s.verticalSpeed;
  r->track = s.track;
  r->airborne = s.airborne;
  r->callSign = s.callSign;
  return r;
}

// The own ship at a place, altitude in feet, speed in knots.
inline OwnShip ownShipAt(double latitude, double longitude, double altitudeFeet = 5000, double heading = 0,
                         double knots = 120) {
  OwnShip own;
  own.position.latitude = latitude;
  own.position.longitude = longitude;
  own.position.altitude = altitudeFeet / Traffic::kMetersToFeet;
  own.position.heading = heading;
  own.position.speed = knots * kKnotsToMps;
  own.airborne = true;
  own.verticalSpeed = 0.0;
  own.address = 0xABCDEF;
  return own;
}

inline std::shared_ptr<Traffic> target(const ReportSpec& s, const OwnShip& own) {
  return std::make_shared<Traffic>(std::shared_ptr<const TrafficReportMessage>(report(s)), own);
}

// Runs what waits on the main loop until nothing more is ready.
inline void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Records every clip asked for; each play waits until answer() or fail() is called for it.
class FakeAudio final : public ClipAudio {
 public:
  // Finishes on a later turn of the main loop, as reading files would.
  platform::Task<std::vector<std::string>> load(std::vector<std::string> names) override {
    ++loads;
    const std::string absent = missing;
    auto turn = platform::yieldToMain();
    co_await turn;
    if (!absent.empty()) throw std::runtime_error("no packaged clip " + absent);
    std::vector<std::string> keys;
    for (const auto& n : names) keys.push_back(std::string(kClipFolder) + n);
    co_return keys;
  }

  platform::Task<void> play(std::string player, std::string asset) override {
    const std::string prefix = kClipFolder;
    plays.push_back({player, asset.rfind(prefix, 0) == 0 ? asset.substr(prefix.size()) : asset});
    pending.emplace_back();
    return pending.back().task();
  }

  // Ends the oldest clip still playing.
  void answer() {
    auto c = pending.front();
    pending.erase(pending.begin());
    c.complete();
  }
  void fail() {
    auto c = pending.front();
    pending.erase(pending.begin());
    c.fail(std::make_exception_ptr(std::runtime_error("playback_failed: broken clip")));
  }

  // Fails every clip still waiting, and the ones that follow, so that nothing is left hanging.
  void failAll() {
    while (!pending.empty()) {
      fail();
      drain();
    }
  }

  // The file names played, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& p : plays) out.push_back(p.second);
    return out;
  }

  int loads = 0;
  std::string missing;  // when set, loading fails naming it
  std::vector<std::pair<std::string, std::string>> plays;  // player, file name
  std::vector<platform::Completer<void>> pending;
};

}  // namespace brenmoor::test
