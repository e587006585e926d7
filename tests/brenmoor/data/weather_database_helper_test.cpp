/*
 * Runs the weather helper against a real database file in a folder of its own for each test,
 * writing rows through the add methods and reading them back through the getAll methods. The
 * asynchronous calls go through runTask, so each write has finished before the next read starts.
 * The tests pin down two write policies: list writers replace the whole table and throw on
 * failure, while addNotam replaces by station and reports failure as -1.
 */
#include "brenmoor/data/weather_database_helper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor::data;
using platform::db::asInt;
using platform::db::asText;
using platform::db::Connection;
using platform::db::DbError;
using platform::testing::runTask;

namespace {

class WeatherDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id plus test name keeps test processes running at the same time out of each other's
    // folders.
    dir_ = std::filesystem::temp_directory_path() /
           ("weatherdb-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so a folder left by an interrupted run is cleared before
    // use.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    helper_ = std::make_unique<WeatherDatabaseHelper>(dir_.string());
  }
  void TearDown() override {
    // The worker is drained while the helper and the folder still exist; the folder goes last
    // because the helper's database lives in it.
    platform::db::DbWorker::drain();
    helper_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Builds a full row in which only station and raw vary, so a test can tell an old row from a new
  // one by its raw text.
  static Row metar(const std::string& station, const std::string& raw) {
    return {{"station", station}, {"utcMs", std::int64_t{1706173200000}}, {"raw", raw},
            {"category", std::string("VFR")}, {"ARPLatitude", 42.36}, {"ARPLongitude", -71.0}};
  }
  // Sorting makes the comparisons independent of the order in which a reader returns rows. A row
  // without a text station shows up as "?" instead of being dropped, so it would fail the
  // comparison.
  static std::vector<std::string> stations(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(asText(r, "station").value_or("?"));
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<WeatherDatabaseHelper> helper_;
};

// A record that offers its row map, as the weather records do.
struct FakeRecord {
  Row row;
  Row toMap() const { return row; }
};

}  // namespace

TEST_F(WeatherDatabaseTest, NewFileHasSevenEmptyTablesAtVersion1) {
  auto db = runTask(helper_->database());
  // SQLite adds sqlite_sequence by itself when a table uses AUTOINCREMENT, so it is left out.
  // Ordering by rowid lists the tables in the order they were created, which the expected list
  // therefore fixes too.
  auto rows = runTask(db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                                "ORDER BY rowid"));
  std::vector<std::string> names;
  for (auto& r : rows) names.push_back(*asText(r, "name"));
  EXPECT_EQ(names, (std::vector<std::string>{"windsAloft", "metar", "taf", "tfr", "airep", "airsigmet", "notam"}));
  EXPECT_EQ(runTask(db->withConnection([](Connection& c) { return c.userVersion(); })), 1);
  using Reader = platform::Task<Rows> (WeatherDatabaseHelper::*)();
  // The seven readers share one signature, so a member pointer lets the same check run on each.
  for (Reader reader : {&WeatherDatabaseHelper::getAllMetar, &WeatherDatabaseHelper::getAllTaf,
                       &WeatherDatabaseHelper::getAllTfr, &WeatherDatabaseHelper::getAllAirep,
                       &WeatherDatabaseHelper::getAllAirSigmet, &WeatherDatabaseHelper::getAllWindsAloft,
                       &WeatherDatabaseHelper::getAllNotams}) {
    EXPECT_TRUE(runTask((helper_.get()->*reader)()).empty());
  }
}

TEST_F(WeatherDatabaseTest, ListReplacesTheTableAndEmptyListKeepsIt) {
  runTask(helper_->addMetars(Rows{metar("KBOS", "old"), metar("KJFK", "old"), metar("KORD", "old")}));
  // KBOS is in both lists and must appear once with the new text, while KJFK and KORD, missing
  // from the second list, must go: three rows become two.
  runTask(helper_->addMetars(Rows{metar("KBOS", "new"), metar("KLAX", "new")}));
  auto rows = runTask(helper_->getAllMetar());
  EXPECT_EQ(stations(rows), (std::vector<std::string>{"KBOS", "KLAX"}));
  for (const auto& r : rows) EXPECT_EQ(asText(r, "raw"), "new");

  runTask(helper_->addMetars(Rows{}));
  EXPECT_EQ(stations(runTask(helper_->getAllMetar())), (std::vector<std::string>{"KBOS", "KLAX"}));

  // Records with toMap go the same way, each kind into its own table.
  runTask(helper_->addWindsAlofts(std::vector<FakeRecord>{
      {{{"station", std::string("BOS06H")}, {"utcMs", std::int64_t{1}}, {"w3k", std::string("2715")}}}}));
  EXPECT_EQ(stations(runTask(helper_->getAllWindsAloft())), std::vector<std::string>{"BOS06H"});
  // The METAR rows still number two, so replacing the winds table did not touch its neighbour.
  EXPECT_EQ(runTask(helper_->getAllMetar()).size(), 2u);
}

TEST_F(WeatherDatabaseTest, FailedReplacementRollsBackAndReports) {
  runTask(helper_->addTafs(Rows{{{"station", std::string("KBOS")}, {"raw", std::string("TAF KBOS")}}}));
  // The second row names a column the table lacks: its insert fails after the delete has run.
  Rows broken = {{{"station", std::string("KJFK")}, {"raw", std::string("TAF KJFK")}},
                 {{"station", std::string("KORD")}, {"nosuchcolumn", std::string("x")}}};
  EXPECT_THROW(runTask(helper_->addTafs(broken)), DbError);
  // Finding only KBOS proves two things: the delete was undone, and the KJFK row, which is valid
  // by itself, did not stay behind from the failed batch.
  auto rows = runTask(helper_->getAllTaf());
  EXPECT_EQ(stations(rows), std::vector<std::string>{"KBOS"});
  // A name that is not a plain identifier never reaches SQL.
  Rows injected = {{{"station", std::string("X")}, {"raw\"); DROP TABLE taf; --", std::string("x")}}};
  EXPECT_THROW(runTask(helper_->addTafs(injected)), DbError);
  EXPECT_EQ(stations(runTask(helper_->getAllTaf())), std::vector<std::string>{"KBOS"});
}

TEST_F(WeatherDatabaseTest, NotamsReplaceByStationAndAreNeverEmptied) {
  auto notam = [](const std::string& station, const std::string& raw) {
    return Row{{"station", station}, {"utcMs", std::int64_t{5}}, {"raw", raw}};
  };
  // A successful insert returns a positive number, which callers can tell apart from the -1
  // checked at the end of this test.
  EXPECT_GT(runTask(helper_->addNotam(notam("KBOS", "first"))), 0);
  runTask(helper_->addNotam(notam("KJFK", "other")));
  runTask(helper_->addNotam(notam("KBOS", "second")));
  auto rows = runTask(helper_->getAllNotams());
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    if (asText(r, "station") == "KBOS") {
      EXPECT_EQ(asText(r, "raw"), "second");
    }
  }
  // The column name is unusable, and here the failure comes back as a value, unlike addTafs, which
  // throws for a bad column.
  EXPECT_EQ(runTask(helper_->addNotam(Row{{"no such column", std::string("x")}})), -1);
}

TEST_F(WeatherDatabaseTest, ReadersThroughConvertersSkipBadRows) {
  // The middle row has a station but no raw text, so the converter below throws for it. The other
  // two must still come through.
  runTask(helper_->addMetars(Rows{metar("KBOS", "a"), {{"station", std::string("KJFK")}}, metar("KORD", "b")}));
  auto raws = runTask(WeatherDatabaseHelper::convert(helper_->getAllMetar(), [](const Row& row) {
    auto raw = asText(row, "raw");
    if (!raw) throw std::invalid_argument("no raw text");
    return *raw;
  }));
  std::sort(raws.begin(), raws.end());
  EXPECT_EQ(raws, (std::vector<std::string>{"a", "b"}));
}

TEST_F(WeatherDatabaseTest, UnopenableFileGivesEmptyReadersAndFailedWrites) {
  // A directory standing where the database file belongs makes every attempt to open it fail.
  std::filesystem::create_directories(dir_ / "weather.db");
  EXPECT_TRUE(runTask(helper_->getAllMetar()).empty());
  EXPECT_EQ(runTask(helper_->addNotam(Row{{"station", std::string("KBOS")}})), -1);
  // A list write has no return value to carry the failure, so it must throw.
  EXPECT_ANY_THROW(runTask(helper_->addMetars(Rows{metar("KBOS", "x")})));
}
