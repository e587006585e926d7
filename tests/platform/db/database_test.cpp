/*
 * Runs SQL through the asynchronous Database on real files in the temporary folder. Each database
 * call returns a task, and runTask waits for it and rethrows its failure, which is how the error
 * cases are observed. The fixture gives each of its tests a new database holding one table; the
 * two plain tests open their own files because they need read-only mode.
 */
#include "platform/db/database.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/async/testing/run_loop.h"

using namespace platform;
using namespace platform::db;
using platform::testing::runTask;

namespace {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("dbtest-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder under the same name, and its old table would
    // make CREATE TABLE fail.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db_ = runTask(Database::open((dir_ / "t.db").string(), OpenMode::ReadWriteCreate));
    runTask(db_->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, x REAL)"));
  }
  void TearDown() override {
    // Closing comes first and is waited for, so the file is no longer in use when its folder is
    // deleted.
    runTask(db_->close());
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::shared_ptr<Database> db_;
};

}  // namespace

TEST_F(DatabaseTest, BoundArgumentsKeepQuotesAndSqlAsText) {
  const std::string nasty = "O'Hare'); DROP TABLE t; --";
  runTask(db_->insert("INSERT INTO t (name, x) VALUES (?, ?)", {nasty, 1.5}));
  auto rows = runTask(db_->query("SELECT name, x FROM t WHERE name = ?", {nasty}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(asText(rows[0], "name"), nasty);
  EXPECT_EQ(asDouble(rows[0], "x"), 1.5);
}

TEST_F(DatabaseTest, JobsRunInTheOrderIssued) {
  std::vector<Task<std::int64_t>> writes;
  for (int i = 0; i < 100; ++i) {
    writes.push_back(db_->insert("INSERT INTO t (name, x) VALUES (?, ?)", {"n" + std::to_string(i), double(i)}));
  }
  // Issued after the writes, never awaited in between: must see all of them.
  auto count = db_->query("SELECT COUNT(*) AS c FROM t");
  EXPECT_EQ(asInt(runTask(count)[0], "c"), 100);
  // Nothing awaited this write; it finished while the loop was running for the count.
  EXPECT_EQ(writes.front().done(), true);
  auto ids = runTask(db_->query("SELECT id, x FROM t ORDER BY id"));
  // SQLite hands out rising ids here, so ordering by id gives the order of insertion, and row i
  // must hold x = i.
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(asDouble(ids[i], "x"), double(i));
}

TEST_F(DatabaseTest, FailedBatchLeavesTableAsItWas) {
  runTask(db_->insert("INSERT INTO t (name) VALUES (?)", {std::string("keep")}));
  // The DELETE and the first INSERT succeed before the second INSERT fails, so there are real
  // changes to undo: "keep" must return and "new" must vanish.
  auto batch = db_->batch({
      {"DELETE FROM t", {}},
      {"INSERT INTO t (name) VALUES (?)", {std::string("new")}},
      {"INSERT INTO t (name) VALUES (?)", {std::string("new")}},  // violates UNIQUE
  });
  EXPECT_THROW(runTask(batch), DbError);
  auto rows = runTask(db_->query("SELECT name FROM t"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(asText(rows[0], "name"), "keep");
  // The connection is usable after the rollback.
  runTask(db_->batch({{"INSERT INTO t (name) VALUES (?)", {std::string("after")}}}));
  EXPECT_EQ(runTask(db_->query("SELECT name FROM t")).size(), 2u);
}

TEST_F(DatabaseTest, ValuesRoundTripByKind) {
  // Columns declared without a type have no numeric or text affinity, so SQLite stores each value
  // in the kind it was bound as.
  runTask(db_->execute("CREATE TABLE v (a, b, c, d, e)"));
  Blob blob{{0, 1, 255}};
  // The explicit length keeps the text whole: two bytes for the accented letter in UTF-8, one NUL
  // and one for x make 4. Without it the string would end at the NUL.
  runTask(db_->insert("INSERT INTO v VALUES (?, ?, ?, ?, ?)",
                      {std::monostate{}, std::int64_t{1} << 40, -0.25, std::string("é\0x", 4), blob}));
  auto rows = runTask(db_->query("SELECT * FROM v"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(isNull(rows[0], "a"));
  EXPECT_EQ(asInt(rows[0], "b"), std::int64_t{1} << 40);
  EXPECT_EQ(asDouble(rows[0], "c"), -0.25);
  EXPECT_EQ(asText(rows[0], "d"), std::string("é\0x", 4));
  EXPECT_EQ(std::get<Blob>(rows[0].at("e")), blob);
  // Reading an integer as text gives no value rather than converted digits.
  EXPECT_EQ(asText(rows[0], "b"), std::nullopt);
}

TEST_F(DatabaseTest, ErrorsFailTheTask) {
  EXPECT_THROW(runTask(db_->query("SELECT * FROM missing")), DbError);
  // One placeholder with no argument must be an error; SQLite by itself would read an unbound
  // parameter as NULL.
  EXPECT_THROW(runTask(db_->query("SELECT ?", {})), DbError);
}

TEST(Database, ReadOnlyOpenOfMissingFileFailsAndCreatesNothing) {
  auto path = std::filesystem::temp_directory_path() / ("missing-" + std::to_string(::getpid()) + ".db");
  EXPECT_THROW(runTask(Database::open(path.string(), OpenMode::ReadOnly)), DbError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Database, ReadOnlyRefusesWrites) {
  auto path = std::filesystem::temp_directory_path() / ("ro-" + std::to_string(::getpid()) + ".db");
  {
    auto rw = runTask(Database::open(path.string(), OpenMode::ReadWriteCreate));
    runTask(rw->execute("CREATE TABLE a (x)"));
    runTask(rw->close());
  }
  auto ro = runTask(Database::open(path.string(), OpenMode::ReadOnly));
  EXPECT_THROW(runTask(ro->execute("INSERT INTO a VALUES (1)")), DbError);
  // Reading still works on this connection, and the empty result shows that the refused INSERT
  // left no row.
  EXPECT_EQ(runTask(ro->query("SELECT * FROM a")).size(), 0u);
  runTask(ro->close());
  std::filesystem::remove(path);
}
