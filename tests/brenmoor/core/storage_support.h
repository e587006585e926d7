#pragma once
// A shared state for tests: over a temporary folder, a fake clock and loopback UDP ports, with a
// location service that never reports, ticked by hand with positions pushed as outside fixes.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "brenmoor/core/storage.h"
#include "platform/async/testing/run_loop.h"
#include "platform/time/clock.h"

namespace brenmoor::test {

// Enabled and permitted, but with no last position and a stream that never reports.
class StillLocation final : public Storage::LocationService {
 public:
  class Sub final : public GpsSubscription {
   public:
    void setOnData(std::function<void(const GeoPosition&)>) override {}
    void setOnError(std::function<void(const std::string&)>) override {}
    void cancel() override {}
  };
  std::unique_ptr<GpsSubscription> getStream() override { return std::make_unique<Sub>(); }
  platform::Task<GeoPosition> getLastPosition() override {
    return platform::Task<GeoPosition>::failure(std::make_exception_ptr(std::runtime_error("no last position")));
  }
  platform::Task<bool> isDisabled() override { return platform::Task<bool>::ready(false); }
  platform::Task<bool> isPermissionDenied() override { return platform::Task<bool>::ready(false); }
  platform::Task<void> requestPermissions() override { return platform::Task<void>::ready(); }
};

// Documents in root/docs, tile stores in root/support, ephemeral ports, no timer.
inline Storage::Config testStorageConfig(const std::filesystem::path& root, const platform::Clock& clock) {
  Storage::Config c;
  c.documentsDir = (root / "docs").string();
  c.supportDir = (root / "support").string();
  c.assetsDir = std::string(BRENMOOR_SOURCE_DIR) + "/assets";
  c.clock = &clock;
  c.ports = {0};
  c.location = std::make_shared<StillLocation>();
  c.startTimer = false;
  return c;
}

// One second later the aircraft is at the place: the fix is pushed and the tick publishes it.
inline void tickAt(Storage& storage, platform::FakeClock& clock, double lat, double lon, double speed = 0) {
  clock.advanceMs(1000);
  GeoPosition p;
  p.latitude = lat;
  p.longitude = lon;
  p.speed = speed;
  p.timestamp = {clock.nowMs(), true};
  storage.positionStack.push(StackedFix{p, false});
  auto t = storage.tick();
  ASSERT_TRUE(platform::testing::runUntil([&] { return t.done(); })) << "the tick did not finish";
}

}  // namespace brenmoor::test
