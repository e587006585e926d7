#pragma once
// A shared state for tests: over a temporary folder, a fake clock and loopback UDP ports, with the
// quiet location service, ticked by hand with positions pushed as outside fixes or sent as GDL 90
// own-ship reports; and settings stored before it starts, as an earlier run left them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brenmoor/core/service_hosts.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "tests/brenmoor/core/location_support.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"
#include "platform/http/testing/test_server.h"
#include "platform/time/clock.h"
#include "tests/brenmoor/receive/datagram_support.h"
#include "tests/brenmoor/receive/gdl90/frame_builder.h"

namespace brenmoor::test {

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

// Stores the hosts of services in the user database of `dataDir` (made when missing), as an
// earlier run left them, so that the shared state's first requests go there.
inline void storeServiceHosts(const std::filesystem::path& dataDir,
                              const std::vector<std::pair<Service, std::string>>& hosts) {
  std::filesystem::create_directories(dataDir);
  data::UserDatabaseHelper db(dataDir.string());
  for (const auto& [service, host] : hosts) {
    platform::testing::runTask(db.insertSetting(std::string(ServiceHosts::entry(service).key), host));
  }
  platform::db::DbWorker::drain();
}

// The host of one service; for the weather downloads at the end of the start-up, for example.
inline void storeServiceHost(const std::filesystem::path& dataDir, Service service, const std::string& host) {
  storeServiceHosts(dataDir, {{service, host}});
}

// Every service with a public default host is pointed at `base` in the user database of
// `dataDir`: by default a loopback port that refuses every connection, so that nothing a test
// starts reaches the internet. Services without a default stay not set. Call it before the shared
// state starts, and store the hosts the test serves itself after it.
inline void keepServicesOffline(const std::filesystem::path& dataDir,
                                const std::string& base = platform::http::testing::closedPortUrl()) {
  std::vector<std::pair<Service, std::string>> hosts;
  for (const auto& entry : ServiceHosts::table()) {
    if (!entry.defaultHost.empty()) hosts.emplace_back(entry.service, base);
  }
  storeServiceHosts(dataDir, hosts);
}

// Documents in root/docs, every service kept off the internet there (keepServicesOffline), tile
// stores in root/support, ephemeral ports, no timer. The hosts of the services a test serves itself
// are stored after this call (storeServiceHost) or set on the started state.
inline Storage::Config testStorageConfig(const std::filesystem::path& root, const platform::Clock& clock) {
  keepServicesOffline(root / "docs" / Storage::kDataFolderName);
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
