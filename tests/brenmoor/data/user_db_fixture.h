/*
 * Construction creates a uniquely named folder and gives its path to the helper. Destruction
 * drains the database worker, releases the helper and only then deletes the folder.
 */
#pragma once
// A user database file in a fresh temporary folder, removed again when the fixture goes.

#include <glib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "brenmoor/data/user_database_helper.h"
#include "platform/db/database.h"

namespace brenmoor::testing {

class TempUserDb {
 public:
  TempUserDb() {
    char* dir = g_dir_make_tmp("user-db-XXXXXX", nullptr);
    if (!dir) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    // The string assignment has copied the path, so the GLib buffer can be released.
    g_free(dir);
    helper_ = std::make_unique<data::UserDatabaseHelper>(dir_);
  }
  ~TempUserDb() {
    platform::db::DbWorker::drain();
    helper_.reset();
    std::error_code ignored;
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
  }
  TempUserDb(const TempUserDb&) = delete;
  TempUserDb& operator=(const TempUserDb&) = delete;

  data::UserDatabaseHelper& helper() { return *helper_; }

 private:
  std::string dir_;
  std::unique_ptr<data::UserDatabaseHelper> helper_;
};

}  // namespace brenmoor::testing
