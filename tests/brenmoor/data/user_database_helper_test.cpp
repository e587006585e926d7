/*
 * Exercises the user database helper against real SQLite files: creating user.db, upgrading or
 * refusing an existing one, and storing and reading back each kind of record. The helper opens its
 * file on first use, so a test can plant an old, newer or damaged user.db through a separate
 * connection, close it, and only then let the helper find it. Helper calls return tasks, and
 * runTask turns each into a plain result or exception that the test can check. Reads mostly expect
 * newest first, so the order of inserts in a test is part of what it checks.
 */
#include "brenmoor/data/user_database_helper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor;
using namespace brenmoor::data;
using platform::db::asDouble;
using platform::db::asInt;
using platform::db::asText;
using platform::db::Connection;
using platform::db::Database;
using platform::db::OpenMode;
using platform::testing::runTask;

namespace {

// Gives each test a fresh directory and a helper that has not opened its file yet. A test that
// plants its own user.db must do so before the first helper call, because that call opens or
// creates the file.
class UserDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name together keep test processes running at the same time out of
    // each other's directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("userdb-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier run with the same process id would bring an old user.db into
    // a test that expects none.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    helper_ = std::make_unique<UserDatabaseHelper>(dir_.string());
  }
  void TearDown() override {
    // The order matters: the worker is drained while the helper still exists, and the helper goes
    // before the directory holding its file is deleted.
    platform::db::DbWorker::drain();
    helper_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Writes a file at an older schema version, as an older release left it.
  void writeOldFile(int version) {
    // Uses its own connection, not the helper's, since opening through the helper would already
    // bring the file to the current version.
    auto db = runTask(Database::open((dir_ / "user.db").string(), OpenMode::ReadWriteCreate));
    runTask(db->withConnection([version](Connection& c) {
      UserDatabaseHelper::createTables(c);
      // Old layouts are made by taking tables away from the current schema: version 2 lacks
      // elevation, version 1 lacks both elevation and sketch. A table added to the schema later
      // has to be dropped here too, or these files will no longer look old.
      c.execute("DROP TABLE elevation");
      if (version == 1) c.execute("DROP TABLE sketch");
      // One recent row and one setting go in so that the upgrade test can tell whether existing
      // data survives.
      c.execute("INSERT INTO recent (LocationID, FacilityName, Type, ARPLatitude, ARPLongitude) VALUES (?,?,?,?,?)",
                {std::string("KBOS"), std::string("BOSTON LOGAN"), std::string("AIRPORT"), 42.36, -71.0});
      c.execute("INSERT INTO settings (key, value) VALUES (?, ?)", {std::string("key-units"), std::string("Imperial")});
      c.setUserVersion(version);
    }));
    runTask(db->close());
  }

  // Lists tables in the order they were created, which is why a new file can be compared with
  // kAllTables directly while an upgraded one must be sorted first. SQLite adds sqlite_sequence by
  // itself for AUTOINCREMENT columns, so it is left out.
  std::vector<std::string> tables() {
    auto db = runTask(helper_->database());
    auto rows = runTask(db->query("SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'sqlite_sequence' "
                                  "ORDER BY rowid"));
    std::vector<std::string> names;
    for (auto& r : rows) names.push_back(*asText(r, "name"));
    return names;
  }
  // Reads the version through the helper, so it reports the number after any creation or upgrade,
  // not what was in the file before.
  int version() {
    auto db = runTask(helper_->database());
    return runTask(db->withConnection([](Connection& c) { return c.userVersion(); }));
  }

  static Row destination(const std::string& id, const std::string& type, double lat = 1, double lon = 2) {
    return {{"LocationID", id}, {"FacilityName", id + " FIELD"}, {"Type", type}, {"ARPLatitude", lat},
            {"ARPLongitude", lon}};
  }
  // Reduces rows to their identifiers, keeping order. A row without a text LocationID shows up as
  // "?" and so fails the comparison instead of being dropped unnoticed.
  static std::vector<std::string> ids(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(asText(r, "LocationID").value_or("?"));
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<UserDatabaseHelper> helper_;
};

// The order is the creation order of a new file, and the tests compare against it as it stands.
const std::vector<std::string> kAllTables = {"sketch", "elevation", "recent", "plan",
                                             "settings", "wnb", "checklist", "aircraft"};

}  // namespace

TEST_F(UserDatabaseTest, FirstOpenCreatesEveryTableAtVersion3) {
  // Constructing the helper in SetUp must not touch the disk; the file appears only with the first
  // query below.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "user.db"));
  EXPECT_EQ(tables(), kAllTables);
  EXPECT_EQ(version(), 3);
  EXPECT_TRUE(runTask(helper_->getAllSettings()).empty());
  // The handle is kept: a second call gives the same one.
  EXPECT_EQ(runTask(helper_->database()), runTask(helper_->database()));
}

TEST_F(UserDatabaseTest, UpgradeFromOlderVersionsAddsTheMissingTablesAndKeepsRows) {
  for (int old : {1, 2}) {
    SCOPED_TRACE(old);
    // The helper from SetUp or from the previous round goes before its file is replaced, and a new
    // one is built after the old-version file is in place.
    helper_.reset();
    std::filesystem::remove(dir_ / "user.db");
    writeOldFile(old);
    helper_ = std::make_unique<UserDatabaseHelper>(dir_.string());
    auto names = tables();
    // Tables added by the upgrade come after the ones already there, so both lists are sorted and
    // only the set of names is compared.
    std::sort(names.begin(), names.end());
    auto expected = kAllTables;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(version(), 3);
    EXPECT_EQ(ids(runTask(helper_->getRecent())), std::vector<std::string>{"KBOS"});
    auto settings = runTask(helper_->getAllSettings());
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(asText(settings[0], "value"), "Imperial");
    // The new tables work.
    runTask(helper_->saveSketch("{}"));
    EXPECT_EQ(runTask(helper_->getSketch()), "{}");
    runTask(helper_->insertElevations({{1, 2}}, {100}));
    EXPECT_EQ(runTask(helper_->getElevations({{1, 2}}))[0], 100);
  }
}

TEST_F(UserDatabaseTest, NewerFileIsLeftAsItIs) {
  writeOldFile(2);
  {
    auto db = runTask(Database::open((dir_ / "user.db").string(), OpenMode::ReadWrite));
    // The file has the version 2 tables but claims version 7, so a missing elevation table shows
    // whether an upgrade step ran.
    runTask(db->withConnection([](Connection& c) { c.setUserVersion(7); }));
    runTask(db->close());
  }
  const auto names = tables();
  EXPECT_EQ(std::count(names.begin(), names.end(), "elevation"), 0);
  // The number read back after opening is 3, although no table was added.
  EXPECT_EQ(version(), 3);
}

// A file without the tables the program keeps its data in is damaged or another program's: it is
// not opened (its settings would be lost without a word) and is left exactly as it was.
TEST_F(UserDatabaseTest, FileWithoutTheSchemasTablesIsNotOpened) {
  // When opens is false, the first name in dropped is the one the error text must mention, so it
  // has to be a table that the upgrade does not restore. In the version 2 case that is settings,
  // as elevation would be added.
  struct Case {
    int version;
    std::vector<std::string> dropped;
    bool opens;
  };
  const Case cases[] = {
      {3, {"settings"}, false},
      {3, {"plan"}, false},
      {3, {"settings", "aircraft"}, false},
      {2, {"settings", "elevation"}, false},  // the upgrade adds only the table version 2 lacked
      {7, {"settings"}, false},  // a later version's file still keeps its settings there
      {7, {"plan"}, true},       // ... but the rest of a later schema is its own affair
      {3, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " without " + (c.dropped.empty() ? "nothing" : c.dropped.front()));
    helper_.reset();
    std::filesystem::remove(dir_ / "user.db");
    {
      auto db = runTask(Database::open((dir_ / "user.db").string(), OpenMode::ReadWriteCreate));
      runTask(db->withConnection([&c](Connection& conn) {
        // Each case starts from the full schema, so the dropped tables and the version number are
        // the only differences between files.
        UserDatabaseHelper::createTables(conn);
        conn.execute("INSERT INTO recent (LocationID, Type) VALUES ('KBOS', 'AIRPORT')");
        for (const auto& table : c.dropped) conn.execute("DROP TABLE " + table);
        conn.setUserVersion(c.version);
      }));
      runTask(db->close());
    }
    helper_ = std::make_unique<UserDatabaseHelper>(dir_.string());
    if (c.opens) {
      EXPECT_NO_THROW(runTask(helper_->database()));
      continue;
    }
    try {
      runTask(helper_->database());
      ADD_FAILURE() << "the file was opened";
    } catch (const platform::db::DbError& e) {
      // The error has to name the missing table, so that a failure for some other reason does not
      // pass.
      EXPECT_NE(std::string(e.what()).find(c.dropped.front()), std::string::npos) << e.what();
    }
    // Settings neither load nor store, and the file keeps its version and rows.
    EXPECT_TRUE(runTask(helper_->getAllSettings()).empty());
    // Reading and writing differ on a refused file: the read gives an empty list, while the write
    // throws so that a lost setting is noticed.
    EXPECT_THROW(runTask(helper_->insertSetting("key-units", "Imperial")), platform::db::DbError);
    platform::db::DbWorker::drain();
    helper_.reset();
    // Opened read-only and without the helper, so the check itself cannot create, upgrade or
    // restamp anything. The version 2 case must still say 2 here, which shows that a refused
    // upgrade leaves no partial change behind.
    auto db = runTask(Database::open((dir_ / "user.db").string(), OpenMode::ReadOnly));
    EXPECT_EQ(runTask(db->withConnection([](Connection& conn) { return conn.userVersion(); })), c.version);
    EXPECT_EQ(runTask(db->query("SELECT * FROM recent")).size(), 1u);
    EXPECT_TRUE(runTask(db->query("SELECT name FROM sqlite_master WHERE name = '" + c.dropped.front() + "'")).empty());
    runTask(db->close());
  }
}

TEST_F(UserDatabaseTest, RecentReplacesByIdentifierAndTypeNewestFirst) {
  runTask(helper_->addRecent(destination("KBOS", "AIRPORT")));
  runTask(helper_->addRecent(destination("BOS", "VOR/DME")));
  runTask(helper_->addRecent(destination("KJFK", "AIRPORT")));
  EXPECT_EQ(ids(runTask(helper_->getRecent())), (std::vector<std::string>{"KJFK", "BOS", "KBOS"}));
  // Adding again replaces the old row and moves it to the front.
  runTask(helper_->addRecent(destination("KBOS", "AIRPORT", 5, 6)));
  auto rows = runTask(helper_->getRecent());
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"KBOS", "KJFK", "BOS"}));
  EXPECT_EQ(asDouble(rows[0], "ARPLatitude"), 5);
  // Same identifier, other type: two rows.
  runTask(helper_->addRecent(destination("KBOS", "VOR")));
  EXPECT_EQ(runTask(helper_->getRecent()).size(), 4u);
  runTask(helper_->deleteRecent("KBOS", "AIRPORT"));
  // The identifiers match the earlier list, but the KBOS in front is now the VOR row; the airport
  // row, third from the end before, is gone.
  EXPECT_EQ(ids(runTask(helper_->getRecent())), (std::vector<std::string>{"KBOS", "KJFK", "BOS"}));
}

TEST_F(UserDatabaseTest, RecentAirportsKeepsOnlyLandingPlaces) {
  // Navaids, fixes and airways are mixed in between the four landing types, which must come back
  // newest first.
  for (const char* type : {"AIRPORT", "VOR", "HELIPORT", "YREP-PT", "ULTRALIGHT", "GPS", "BALLOONPORT", "Airway"}) {
    runTask(helper_->addRecent(destination(std::string("X") + type, type)));
  }
  EXPECT_EQ(ids(runTask(helper_->getRecentAirports())),
            (std::vector<std::string>{"XBALLOONPORT", "XULTRALIGHT", "XHELIPORT", "XAIRPORT"}));
}

TEST_F(UserDatabaseTest, PlansReplaceByNameAndMissingPlanFails) {
  runTask(helper_->addPlan({{"name", std::string("Home")}, {"route", std::string("[1]")}}));
  runTask(helper_->addPlan({{"name", std::string("Coast")}, {"route", std::string("[2]")}}));
  runTask(helper_->addPlan({{"name", std::string("Home")}, {"route", std::string("[3]")}}));
  // Saving Home again replaces its route and moves it ahead of Coast, leaving two names from three
  // calls.
  EXPECT_EQ(runTask(helper_->getPlans()), (std::vector<std::string>{"Home", "Coast"}));
  EXPECT_EQ(asText(runTask(helper_->getPlan("Home")), "route"), "[3]");
  EXPECT_THROW(runTask(helper_->getPlan("Nowhere")), std::runtime_error);
  runTask(helper_->deletePlan("Home"));
  EXPECT_EQ(runTask(helper_->getPlans()), std::vector<std::string>{"Coast"});
}

TEST_F(UserDatabaseTest, NamesWithApostrophesAndSqlAreStoredListedAndDeleted) {
  // If this text were pasted into a statement, its quote and bracket would end the value early and
  // the rest would run as SQL. Bound as a parameter, it is only a name.
  const std::string nasty = "Bob's plan'); DROP TABLE plan; --";
  runTask(helper_->addPlan({{"name", nasty}, {"route", std::string("[]")}}));
  runTask(helper_->addAircraft({{"tail", nasty}, {"type", std::string("C172")}}));
  runTask(helper_->addChecklist(ChecklistRow{nasty, "N1", {"Fuel 'both'", "Mixture, rich"}}));
  runTask(helper_->addWnb({{"name", nasty}, {"minX", 1.5}}));
  EXPECT_EQ(runTask(helper_->getPlans()), std::vector<std::string>{nasty});
  EXPECT_EQ(asText(runTask(helper_->getAllAircraft())[0], "tail"), nasty);
  auto checklists = runTask(helper_->getAllChecklist());
  ASSERT_EQ(checklists.size(), 1u);
  EXPECT_EQ(checklists[0], (ChecklistRow{nasty, "N1", {"Fuel 'both'", "Mixture, rich"}}));
  EXPECT_EQ(asText(runTask(helper_->getAllWnb())[0], "name"), nasty);

  runTask(helper_->deletePlan(nasty));
  runTask(helper_->deleteAircraft(nasty));
  runTask(helper_->deleteChecklist(nasty));
  runTask(helper_->deleteWnb(nasty));
  EXPECT_TRUE(runTask(helper_->getPlans()).empty());
  EXPECT_TRUE(runTask(helper_->getAllAircraft()).empty());
  EXPECT_TRUE(runTask(helper_->getAllChecklist()).empty());
  EXPECT_TRUE(runTask(helper_->getAllWnb()).empty());
  // The full table list shows that the DROP inside the name never ran, neither on insert nor on
  // delete.
  EXPECT_EQ(tables(), kAllTables);
}

TEST_F(UserDatabaseTest, MalformedRowsAreSkippedNotFatal) {
  runTask(helper_->addChecklist(ChecklistRow{"Before takeoff", "N1", {"Flaps"}}));
  // Three ways for items to be wrong: not JSON at all, JSON but not an array, and an array whose
  // elements are not strings.
  for (const char* items : {"not json", "{\"a\":1}", "[1, 2]"}) {
    runTask(helper_->addChecklist(Row{{"name", std::string("bad ") + items}, {"aircraft", std::string("N1")},
                                      {"items", std::string(items)}}));
  }
  // Here items is valid, so it is the absent aircraft that makes the row unusable.
  runTask(helper_->addChecklist(Row{{"name", std::string("no aircraft")}, {"items", std::string("[]")}}));
  runTask(helper_->addChecklist(ChecklistRow{"Landing", "N1", {"Gear", "Lights"}}));
  auto lists = runTask(helper_->getAllChecklist());
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].name, "Landing");
  EXPECT_EQ(lists[1].name, "Before takeoff");

  // A record converter that rejects a row leaves only that row out.
  runTask(helper_->addAircraft({{"tail", std::string("N1")}, {"type", std::string("C172")}}));
  // The empty value makes asText return nothing, so the converter below throws for N2, and only N1
  // and N3 come through.
  runTask(helper_->addAircraft({{"tail", std::string("N2")}, {"type", std::monostate{}}}));
  runTask(helper_->addAircraft({{"tail", std::string("N3")}, {"type", std::string("PA28")}}));
  auto types = runTask(helper_->getAllAircraft([](const Row& row) {
    auto type = asText(row, "type");
    if (!type) throw std::invalid_argument("type is not a text");
    return *type;
  }));
  EXPECT_EQ(types, (std::vector<std::string>{"PA28", "C172"}));
}

TEST_F(UserDatabaseTest, SketchKeepsOneRow) {
  // With nothing saved yet, the result is an empty text and not an error.
  EXPECT_EQ(runTask(helper_->getSketch()), "");
  runTask(helper_->saveSketch("[1]"));
  runTask(helper_->saveSketch("[2]"));
  EXPECT_EQ(runTask(helper_->getSketch()), "[2]");
  auto db = runTask(helper_->database());
  EXPECT_EQ(runTask(db->query("SELECT * FROM sketch")).size(), 1u);
}

TEST_F(UserDatabaseTest, ElevationsByExactCoordinate) {
  const std::vector<Coordinate> points = {{40.1, -75.2}, {40.2, -75.3}, {40.3, -75.4}};
  // Only the middle point is stored, so the result must line up with the request by position and
  // leave gaps where nothing is known: nothing, 512.5, nothing.
  runTask(helper_->insertElevations({points[1]}, {512.5}));
  auto got = runTask(helper_->getElevations(points));
  EXPECT_EQ(got, (std::vector<std::optional<double>>{std::nullopt, 512.5, std::nullopt}));

  // Negative infinity marks an elevation that is not known. It is not stored, so that point reads
  // back as missing.
  const double unknown = -std::numeric_limits<double>::infinity();
  runTask(helper_->insertElevations(points, {10, 20, unknown}));
  got = runTask(helper_->getElevations(points));
  EXPECT_EQ(got, (std::vector<std::optional<double>>{10, 20, std::nullopt}));
  // Exact match only; a replaced coordinate keeps one row.
  EXPECT_EQ(runTask(helper_->getElevations({{40.1000001, -75.2}}))[0], std::nullopt);
  auto db = runTask(helper_->database());
  // Four values were passed in over two calls, but two rows remain: the middle point went from
  // 512.5 to 20 in place, and the unknown one was left out.
  EXPECT_EQ(runTask(db->query("SELECT * FROM elevation")).size(), 2u);
  // Three points with one value cannot be paired up, so the call is rejected.
  EXPECT_THROW(runTask(helper_->insertElevations(points, {1})), std::invalid_argument);
}

TEST_F(UserDatabaseTest, UnopenableFileFailsOpenAndSafeOperationsGiveEmptyResults) {
  std::filesystem::create_directories(dir_ / "user.db");  // a folder where the file should be
  EXPECT_THROW(runTask(helper_->database()), platform::db::DbError);
  EXPECT_TRUE(runTask(helper_->getRecent()).empty());
  // A failed insert reports -1 here, unlike insertSetting, which throws.
  EXPECT_EQ(runTask(helper_->addRecent(destination("KBOS", "AIRPORT"))), -1);
  EXPECT_TRUE(runTask(helper_->getPlans()).empty());
  EXPECT_EQ(runTask(helper_->getSketch()), "");
  EXPECT_TRUE(runTask(helper_->getAllSettings()).empty());
  // Elevation reads are not among the calls that fall back to an empty result: the open failure
  // reaches the caller.
  EXPECT_ANY_THROW(runTask(helper_->getElevations({{1, 2}})));
}
