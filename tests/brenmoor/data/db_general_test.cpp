/*
 * Exercises the open, query and insert helpers against a SQLite file in a temporary folder, plus
 * the statement builder on its own. The fixture's open() waits for openWithVersion to finish and
 * reports through optional pointers which callbacks ran, so tests can reopen the same file at
 * other versions and compare. Queries and inserts turn failures into an empty list or -1, whereas
 * opening and building a statement throw DbError.
 */
#include "brenmoor/data/db_general.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor::data;
using platform::db::asText;
using platform::db::Connection;
using platform::db::DbError;
using platform::testing::runTask;

namespace {

class DbGeneralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dbgeneral-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Work still queued on the database worker has to finish before the files under it are
    // deleted.
    platform::db::DbWorker::drain();
    std::filesystem::remove_all(dir_);
  }
  DbGeneral::DatabasePtr open(int version, int* creates = nullptr, std::vector<int>* upgrades = nullptr) {
    return runTask(DbGeneral::openWithVersion(
        (dir_ / "t.db").string(), version,
        [creates](Connection& c) {
          if (creates) ++*creates;
          // A repeated name deletes the old row and inserts a new one, and AUTOINCREMENT does not
          // reuse the old id. The insert test relies on both.
          c.execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, UNIQUE(name) ON CONFLICT REPLACE)");
        },
        [upgrades](Connection&, int oldVersion, int newVersion) {
          // Each upgrade appends two numbers, old then new, so the vector's length also shows how
          // many upgrades ran.
          if (upgrades) upgrades->insert(upgrades->end(), {oldVersion, newVersion});
        }));
  }
  std::filesystem::path dir_;
};

}  // namespace

TEST_F(DbGeneralTest, OpenRunsCreateOnceThenUpgradeFromTheStoredVersion) {
  int creates = 0;
  std::vector<int> upgrades;
  // Closing between opens makes the next one take the version from the file.
  runTask(open(2, &creates, &upgrades)->close());
  runTask(open(2, &creates, &upgrades)->close());
  EXPECT_EQ(creates, 1);
  EXPECT_TRUE(upgrades.empty());
  runTask(open(5, &creates, &upgrades)->close());
  // One call covers the whole jump from 2 to 5; going step by step would give 2, 3, 3, 4, 4, 5.
  EXPECT_EQ(upgrades, (std::vector<int>{2, 5}));
}

TEST_F(DbGeneralTest, FailedCreateLeavesTheFileAtVersion0) {
  auto failing = DbGeneral::openWithVersion((dir_ / "t.db").string(), 3,
                                            [](Connection& c) {
                                              c.execute("CREATE TABLE a (x)");
                                              throw DbError("create failed");
                                            },
                                            {});
  EXPECT_THROW(runTask(failing), DbError);
  int creates = 0;
  open(3, &creates);  // the next open starts over
  // Had the failed open stored version 3, this open would have found nothing to create and the
  // count would be 0.
  EXPECT_EQ(creates, 1);
}

TEST_F(DbGeneralTest, QueryAndInsertNeverFail) {
  auto db = open(1);
  EXPECT_TRUE(runTask(DbGeneral::query(db, "SELECT * FROM nowhere")).empty());
  EXPECT_TRUE(runTask(DbGeneral::query(nullptr, "SELECT 1")).empty());
  EXPECT_TRUE(runTask(DbGeneral::query(db, "SELECT ?", {})).empty());  // wrong argument count
  EXPECT_EQ(runTask(DbGeneral::insert(db, "nowhere", {{"name", std::string("x")}})), -1);
  EXPECT_EQ(runTask(DbGeneral::insert(db, "t; DROP TABLE t", {{"name", std::string("x")}})), -1);
  EXPECT_EQ(runTask(DbGeneral::insert(db, "t", {})), -1);
  EXPECT_EQ(runTask(DbGeneral::insert(nullptr, "t", {{"name", std::string("x")}})), -1);

  const auto first = runTask(DbGeneral::insert(db, "t", {{"name", std::string("O'Hare")}}));
  const auto again = runTask(DbGeneral::insert(db, "t", {{"name", std::string("O'Hare")}}));
  // The quote in O'Hare passes through as a bound value, so the second insert meets the same name
  // and replaces the row.
  EXPECT_GT(again, first);  // replaced under a new id
  auto rows = runTask(DbGeneral::query(db, "SELECT * FROM t WHERE name = ?", {std::string("O'Hare")}));
  ASSERT_EQ(rows.size(), 1u);
}

TEST(DbGeneralStatements, InsertStatementBindsEveryValueAndChecksNames) {
  auto st = DbGeneral::insertStatement("recent", {{"LocationID", std::string("K'X")}, {"ARPLatitude", 1.5}});
  // Columns come out in name order, not in the order given. The value K'X appears as a
  // placeholder, never in the text.
  EXPECT_EQ(st.sql, "INSERT INTO \"recent\" (\"ARPLatitude\", \"LocationID\") VALUES (?, ?)");
  EXPECT_EQ(st.args.size(), 2u);
  // Names cannot be bound as parameters and become part of the SQL text, so they are checked
  // instead, first as a table and then as a column. Digits are fine after the first character, as
  // in w39k.
  for (const char* bad : {"", "1abc", "a b", "a\"b", "a;b", "a-b"}) {
    EXPECT_FALSE(DbGeneral::isIdentifier(bad)) << bad;
    EXPECT_THROW(DbGeneral::insertStatement(bad, {{"x", std::int64_t{1}}}), DbError) << bad;
    EXPECT_THROW(DbGeneral::insertStatement("t", {{bad, std::int64_t{1}}}), DbError) << bad;
  }
  for (const char* good : {"a", "_x", "w39k", "ARPLatitude"}) EXPECT_TRUE(DbGeneral::isIdentifier(good)) << good;
  DbGeneral::set();
  DbGeneral::set();
  EXPECT_TRUE(DbGeneral::isSet());
}
