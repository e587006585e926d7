#pragma once
// Test help for the shared state: settings stored before it starts, as an earlier run left them.

#include <filesystem>
#include <string>

#include "brenmoor/core/service_hosts.h"
#include "brenmoor/data/user_database_helper.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"

namespace brenmoor::test {

// Stores the host of `service` in the user database of `dataDir` (made when missing), so that the
// shared state's first downloads go there; for the weather downloads at the end of its start-up.
inline void storeServiceHost(const std::filesystem::path& dataDir, Service service, const std::string& host) {
  std::filesystem::create_directories(dataDir);
  data::UserDatabaseHelper db(dataDir.string());
  platform::testing::runTask(db.insertSetting(std::string(ServiceHosts::entry(service).key), host));
  platform::db::DbWorker::drain();
}

}  // namespace brenmoor::test
