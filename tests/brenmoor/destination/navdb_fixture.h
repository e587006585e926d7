/*
 * Gives a test its own SQLite file for the lifetime of one TempNavDb object; the shared database
 * helper uses it meanwhile, so two such objects must not overlap.
 */
#pragma once
// Builds the test navigation database from tests/fixtures/navdb.sql in a fresh temporary folder and
// points MainDatabaseHelper at it. The folder is removed again when the fixture goes.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "brenmoor/data/main_database_helper.h"
#include "platform/async/testing/run_loop.h"

namespace brenmoor::testing {

inline void buildNavDb(const std::filesystem::path& file, const std::string& extraSql = {}) {
  std::ifstream in(std::string(BRENMOOR_SOURCE_DIR) + "/tests/fixtures/navdb.sql");
  if (!in) throw std::runtime_error("navdb.sql not found");
  std::stringstream sql;
  sql << in.rdbuf() << "\n" << extraSql;
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create navdb");
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &err);
  // The message belongs to SQLite, so it is copied before being freed.
  std::string what = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("navdb.sql: " + what);
}

class TempNavDb {
 public:
  explicit TempNavDb(const std::string& extraSql = {}) {
    // Process id and counter keep folders apart between parallel runs and between tests of one
    // run.
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("navdb-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // The file must be complete before the helper is pointed at it.
    buildNavDb(path(), extraSql);
    platform::testing::runTask(data::MainDatabaseHelper::instance().setPath(path().string()));
  }
  ~TempNavDb() {
    // The helper leaves the file before its folder is deleted.
    platform::testing::runTask(data::MainDatabaseHelper::instance().setPath(""));
    std::filesystem::remove_all(dir_);
  }
  // A copy would delete the same folder twice.
  TempNavDb(const TempNavDb&) = delete;
  TempNavDb& operator=(const TempNavDb&) = delete;

  std::filesystem::path path() const { return dir_ / "main.db"; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace brenmoor::testing
