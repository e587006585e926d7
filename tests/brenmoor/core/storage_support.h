#pragma once
// A shared state for tests: over a temporary folder, a fake clock and loopback UDP ports, with the
// quiet location service, ticked by hand with positions pushed as outside fixes or sent as GDL 90
// own-ship reports; and settings stored before it starts, as an earlier run left them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "brenmoor/core/service_hosts.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "tests/brenmoor/core/location_support.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/receive/datagram_support.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"

namespace brenmoor::test {

// Documents in root/docs, tile stores in root/support, ephemeral ports, no timer.
inline Storage::Config testStorageConfig(const std::filesystem::path& root, const platform::Clock& clock) {
  Storage::Config c;
  c.documentsDir = (root / "docs").string();
  c.supportDir = (root / "support").string();
  c.assetsDir = std::string(BRENMOOR_SOURCE_DIR) + "/assets";
  c.clock = &clock;
  c.ports = {0};
  c.location = std::make_shared<QuietLocation>();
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

// Stores the host of `service` in the user database of `dataDir` (made when missing), so that the
// shared state's first downloads go there; for the weather downloads at the end of its start-up.
inline void storeServiceHost(const std::filesystem::path& dataDir, Service service, const std::string& host) {
  std::filesystem::create_directories(dataDir);
  data::UserDatabaseHelper db(dataDir.string());
  platform::testing::runTask(db.insertSetting(std::string(ServiceHosts::entry(service).key), host));
  platform::db::DbWorker::drain();
}

// One tick, run to its end.
inline void tick(Storage& storage) {
  auto t = storage.tick();
  ASSERT_TRUE(platform::testing::runUntil([&] { return t.done(); })) << "the tick did not finish";
}

// One second later an own-ship report of the place arrives as a datagram on the receivers' first
// port (they must run) and the tick publishes it.
inline void flyOver(Storage& storage, platform::FakeClock& clock, double lat, double lon, double track) {
  const auto before = storage.lastExternalMs;
  clock.advanceMs(1000);
  sendDatagram(storage.udpReceiver.boundPorts().at(0), ownShipReport(lat, lon, track));
  ASSERT_TRUE(platform::testing::runUntil([&] { return storage.lastExternalMs != before; }))
      << "the report did not arrive";
  tick(storage);
}

}  // namespace brenmoor::test
