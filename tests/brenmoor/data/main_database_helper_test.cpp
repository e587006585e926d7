#include "brenmoor/data/main_database_helper.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <random>
#include <tuple>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"
#include "platform/log/testing/log_capture.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

using brenmoor::Coordinate;
using brenmoor::Destination;
using brenmoor::DestinationList;
using brenmoor::GeoCalculations;
using brenmoor::data::MainDatabaseHelper;
using platform::testing::runTask;

namespace {

const Coordinate kBos{42.3629444, -71.0063889};

std::vector<std::string> ids(const DestinationList& list) {
  std::vector<std::string> out;
  for (const auto& d : list) out.push_back(d->locationID);
  return out;
}

class MainDatabaseHelperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GeoCalculations::instance().setUnits(std::make_shared<brenmoor::UnitConversion>("Maritime"));
  }
  MainDatabaseHelper& db() { return MainDatabaseHelper::instance(); }
  DestinationList search(const std::string& text, bool exact = false) {
    return runTask(db().findDestinations(text, exact));
  }
  brenmoor::testing::TempNavDb navdb_;
};

TEST_F(MainDatabaseHelperTest, FindAirportReadsItsRowsAndTypedColumns) {
  auto kbos = runTask(db().findAirport("KBOS"));
  ASSERT_TRUE(kbos);
  EXPECT_EQ(kbos->facilityName, "GENERAL EDWARD LAWRENCE LOGAN INTL");
  EXPECT_EQ(kbos->type, "AIRPORT");
  EXPECT_DOUBLE_EQ(kbos->coordinate.latitude, kBos.latitude);
  EXPECT_EQ(kbos->elevation, 19.1);
  EXPECT_EQ(kbos->frequencies.size(), 6u);
  EXPECT_EQ(kbos->runways.size(), 5u);
  EXPECT_TRUE(kbos->awos.empty());
  EXPECT_EQ(kbos->unicom, "122.95");
  EXPECT_EQ(kbos->ctaf, "");

  // NULL text reads as empty; an elevation that is not a number reads as 0.
  auto kowd = runTask(db().findAirport("KOWD"));
  ASSERT_TRUE(kowd);
  EXPECT_EQ(kowd->unicom, "");
  EXPECT_EQ(kowd->elevation, 0.0);
  auto plum = runTask(db().findAirport("2B2"));
  ASSERT_TRUE(plum);
  EXPECT_EQ(plum->elevation, 0.0);
  EXPECT_EQ(plum->awos.size(), 2u);

  EXPECT_FALSE(runTask(db().findAirport("kbos")));
  EXPECT_FALSE(runTask(db().findAirport("ZZZZ")));
}

TEST_F(MainDatabaseHelperTest, FindNavAndFix) {
  auto bos = runTask(db().findNav("BOS"));
  ASSERT_TRUE(bos);
  EXPECT_EQ(bos->navClass, "H-VORW/DME");
  EXPECT_EQ(bos->elevation, 17.0);
  auto ctr = runTask(db().findNav("CTR"));  // NULL elevation
  ASSERT_TRUE(ctr);
  EXPECT_EQ(ctr->elevation, 0.0);
  EXPECT_TRUE(runTask(db().findNav("LWM")));  // VOT rows count here
  // Without a place to be near, the first row of a repeated identifier.
  EXPECT_EQ(runTask(db().findNav("GDM"))->type, "VORTAC");
  // Near a point, the nearest of them.
  EXPECT_EQ(runTask(db().findNav("GDM", Coordinate{61, -150}))->type, "NDB");

  auto fix = runTask(db().findFix("LUCOS"));
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->type, "YREP-PT");
  EXPECT_FALSE(runTask(db().findFix("BOS")));
}

TEST_F(MainDatabaseHelperTest, FindAirwayOrdersSequencesAsNumbers) {
  auto v16 = runTask(db().findAirway("v16"));
  ASSERT_TRUE(v16);
  EXPECT_EQ(v16->locationID, "V16");
  EXPECT_EQ(v16->type, "Airway");
  ASSERT_EQ(v16->points.size(), 5u);
  // Sequences 5, 20, 30, 40, 100 (stored as text).
  std::vector<double> lats;
  for (const auto& p : v16->points) lats.push_back(p->coordinate.latitude);
  EXPECT_EQ(lats, (std::vector<double>{42.8684, 42.3574, 41.7244, 41.5, 41.0}));
  EXPECT_EQ(v16->coordinate, v16->points[0]->coordinate);
  EXPECT_FALSE(runTask(db().findAirway("V99")));
}

TEST_F(MainDatabaseHelperTest, FindProcedureResolvesFixesNavaidsAndRunways) {
  auto p = runTask(db().findProcedure("kbos.ils04r"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->locationID, "kbos.ils04r");
  EXPECT_EQ(p->type, "Procedure");
  // Leading blank fix skipped, LUCOS twice kept once, NOPE1 unresolved, BOS a navaid, RW04R the
  // threshold of runway end 04R.
  EXPECT_EQ(ids(p->points), (std::vector<std::string>{"CELTK", "LUCOS", "BOS", "RW04R"}));
  EXPECT_EQ(p->points[2]->coordinate, (Coordinate{42.3574, -70.9896}));
  EXPECT_EQ(p->points[3]->coordinate, (Coordinate{42.35, -71.01}));
  EXPECT_EQ(p->coordinate, p->points[0]->coordinate);

  auto transition = runTask(db().findProcedure("KBOS.ILS04R.ABC"));
  ASSERT_TRUE(transition);
  EXPECT_EQ(ids(transition->points), (std::vector<std::string>{"BOSOX", "LUCOS"}));

  EXPECT_FALSE(runTask(db().findProcedure("KBOS")));         // fewer than two parts
  EXPECT_FALSE(runTask(db().findProcedure("KBOS.RNV33L")));  // rows, none resolvable
  EXPECT_FALSE(runTask(db().findProcedure("KBOS.NONE")));
}

TEST_F(MainDatabaseHelperTest, RadialAndDistanceFromAPoint) {
  for (const std::string text : {"BOS090010", "bos090010", "x BOS090010 y"}) {
    auto found = search(text);
    ASSERT_EQ(found.size(), 1u) << text;
    const auto& p = found[0];
    EXPECT_EQ(p->type, "GPS");
    EXPECT_EQ(p->facilityName, text);
    // BOS is the VOR/DME (no airport or fix BOS); cell 42, -71 has declination -14.5.
    auto expected = GeoCalculations::instance().calculateOffset({42.3574, -70.9896}, 10, 90 - 14.5);
    EXPECT_NEAR(p->coordinate.latitude, expected.latitude, 1e-9) << text;
    EXPECT_NEAR(p->coordinate.longitude, expected.longitude, 1e-9) << text;
    EXPECT_EQ(p->locationID, Destination::toSexagesimal(expected));
    EXPECT_NEAR(GeoCalculations::instance().calculateDistance({42.3574, -70.9896}, p->coordinate), 10, 0.01);
  }
  // The identifier takes as many characters as it can: KBOS000005 is 5 units north of KBOS.
  auto kbos = search("KBOS000005");
  ASSERT_EQ(kbos.size(), 1u);
  EXPECT_GT(kbos[0]->coordinate.latitude, kBos.latitude);
}

TEST_F(MainDatabaseHelperTest, RadialFormFallsThroughToTheGeneralSearch) {
  // No such identifier: the whole text is searched (nothing begins with it).
  EXPECT_TRUE(search("ZZZZ090010").empty());
  // A VOT is no base for a radial: the general search of the whole text finds nothing either.
  EXPECT_TRUE(search("LWM090010").empty());
  // "!" marks around a radial form do not make it an address.
  EXPECT_TRUE(search("!ZZZ090010!").empty());
}

TEST_F(MainDatabaseHelperTest, CoordinateTextForms) {
  auto point = search("0383000N,0971500W");
  ASSERT_EQ(point.size(), 1u);
  EXPECT_EQ(point[0]->type, "GPS");
  EXPECT_EQ(point[0]->facilityName, "");
  EXPECT_EQ(point[0]->locationID, "0383000N,0971500W");
  EXPECT_EQ(point[0]->coordinate, (Coordinate{38.5, -97.25}));

  // Seventeen characters with a comma that are no coordinate text, or out of range: searched as
  // identifiers, never a point at 0, 0.
  for (const std::string text : {"0383000n,0971500w", "0386000N,0971500W", "0910000N,0971500W", "KBOS,KBED,KOWD,XY"}) {
    for (const auto& d : search(text)) EXPECT_NE(d->coordinate, (Coordinate{0, 0})) << text;
    EXPECT_TRUE(search(text).empty()) << text;
  }
}

TEST_F(MainDatabaseHelperTest, IdentifierSearch) {
  // Not exact: begins with, any letter case, ordered by type text, at most 20 rows.
  auto kb = search("kb");
  EXPECT_EQ(kb.size(), 20u);
  std::vector<std::string> types;
  for (const auto& d : kb) types.push_back(d->type);
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
  EXPECT_EQ(kb[0]->type, "AIRPORT");  // KBED and KBOS
  EXPECT_EQ(kb[2]->type, "NDB");      // KBNDB
  EXPECT_EQ(kb[3]->type, "YWAYPOINT");

  // Exact: case-sensitive equality.
  EXPECT_EQ(ids(search("KBED", true)), (std::vector<std::string>{"KBED"}));
  EXPECT_TRUE(search("kbed", true).empty());

  // VOT rows appear in the general search; the same identifier in two rows lists both.
  EXPECT_EQ(ids(search("LWM")), (std::vector<std::string>{"LWM"}));
  EXPECT_EQ(search("GDM", true).size(), 2u);

  // "%", "_" and the backslash are plain characters of the prefix search, as quotes are.
  for (const std::string text : {"K_ED", "K_OS", "%", "_", "%BOS", "KB%", "\\", "KB\\%", "K'; DROP TABLE fix; --"}) {
    EXPECT_TRUE(search(text).empty()) << text;
  }
  EXPECT_TRUE(runTask(db().findFix("LUCOS")));
}

TEST_F(MainDatabaseHelperTest, AirwaySearchAddsTheFirstPoint) {
  auto found = search("V16");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]->locationID, "V16CX");  // identifier rows first
  EXPECT_EQ(found[1]->locationID, "V16");
  EXPECT_EQ(found[1]->type, "Airway");
  EXPECT_EQ(found[1]->coordinate, (Coordinate{42.8684, -71.3697}));  // sequence 5
  // Whatever `exact` says, and without letter case.
  EXPECT_EQ(ids(search("v16", true)), (std::vector<std::string>{"V16"}));
}

TEST_F(MainDatabaseHelperTest, ProcedureSearchForms) {
  struct Case {
    std::string text;
    bool exact;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> all = {"KBOS.ILS04R", "KBOS.ILS04R.ABC", "KBOS.ILS15R", "KBOS.BLZZR6.ENE",
                                        "KBOS.RNV33L"};
  std::vector<Case> cases = {
      {"KBOS.ILS", false, {"KBOS.ILS04R", "KBOS.ILS04R.ABC", "KBOS.ILS15R"}},
      {"kbos.ils04r", true, {"KBOS.ILS04R"}},
      {"KBOS.ILS04R.ABC", true, {"KBOS.ILS04R.ABC"}},
      {"KBOS.ILS04R.A", false, {"KBOS.ILS04R.ABC"}},
      {"KBOS.ILS04R.A", true, {}},
      {"KBOS.B.E.X", false, {"KBOS.BLZZR6.ENE"}},
      {"KXXX", false, {}},  // procedures of an airport that is not in the database are not listed
      // "%" and "_" in a part are plain characters.
      {"KBOS.%", false, {}},
      {"KBOS.I_S", false, {}},
      {"KBOS.ILS04R.%", false, {}},
      {"KBOS.%.%", false, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(search(c.text, c.exact)), c.expected) << c.text;
  }

  // The airport alone: its row, then every procedure and transition.
  auto kbos = search("KBOS");
  std::vector<std::string> expected = {"KBOS"};
  expected.insert(expected.end(), all.begin(), all.end());
  EXPECT_EQ(ids(kbos), expected);
  EXPECT_EQ(kbos[1]->type, "Procedure");
  EXPECT_EQ(kbos[1]->coordinate, kBos);
  // Exact and lower case: no identifier row, but the procedures of KBOS.
  EXPECT_EQ(ids(search("kbos", true)), all);
}

TEST_F(MainDatabaseHelperTest, PastedPagesAnswerAndLeaveTheDatabaseFree) {
  // Texts of 100 KB, far past any identifier: each search answers within the usual wait (the one
  // database worker is not held), finds nothing, and the next search finds as before.
  const std::size_t n = 100'000;
  const std::vector<std::string> texts = {"KBOS" + std::string(n, ' '), "K B O S" + std::string(n, '-'),
                                          "KBOS." + std::string(n, ' '), "V16" + std::string(n, '.'),
                                          std::string(n, 'k'), "KB" + std::string(n, '%'),
                                          "K" + std::string(n, '\xe9')};
  for (const auto& text : texts) {
    for (bool exact : {false, true}) {
      EXPECT_TRUE(search(text, exact).empty()) << text.substr(0, 8) << "... exact " << exact;
    }
  }
  EXPECT_EQ(ids(search("KBED")), (std::vector<std::string>{"KBED"}));
}

TEST_F(MainDatabaseHelperTest, FindNearListsNearbyRowsThenTheGpsPoint) {
  auto near = runTask(db().findNear(kBos));
  ASSERT_FALSE(near.empty());
  EXPECT_EQ(near.back()->type, "GPS");
  EXPECT_EQ(near.back()->facilityName, "GPS");
  EXPECT_EQ(near.back()->locationID, Destination::toSexagesimal(kBos));
  // Airports and seaplane bases (not the heliport), navaids (not VOT) and fixes within about 1.9 NM,
  // ordered by type text, then distance.
  EXPECT_EQ(ids(near), (std::vector<std::string>{"KBOS", "B10", "BOS", "MEDFE", ids(near).back()}));

  auto tight = runTask(db().findNear(kBos, 0.0001));
  EXPECT_EQ(ids(tight), (std::vector<std::string>{"KBOS", "MEDFE", tight.back()->locationID}));

  auto ocean = runTask(db().findNear({30, -40}));
  ASSERT_EQ(ocean.size(), 1u);
  EXPECT_EQ(ocean[0]->facilityName, "GPS");
}

TEST_F(MainDatabaseHelperTest, NearestPointLookups) {
  EXPECT_EQ(runTask(db().findDestinationByCoordinates({42.3601, -71.0501}))->locationID, "BOS2");  // heliport too
  EXPECT_EQ(runTask(db().findDestinationByCoordinates({42.3621, -71.0061}))->locationID, "MEDFE");  // nearest of all
  EXPECT_EQ(runTask(db().findDestinationByCoordinates({30, -40}))->type, "GPS");

  EXPECT_EQ(runTask(db().findNearNavOrFixElseGps({42.358, -70.99}))->locationID, "BOS");
  const Coordinate kBed{42.4699528, -71.2890306};
  auto gps = runTask(db().findNearNavOrFixElseGps(kBed));  // only an airport there
  EXPECT_EQ(gps->type, "GPS");
  EXPECT_EQ(gps->locationID, Destination::toSexagesimal(kBed));
}

TEST(MainDatabaseHelperDamagedRows, AnAirportWithoutACoordinateDoesNotEmptyTheNearestList) {
  // No coordinate sorts first by distance; the list must still hold the readable airports.
  brenmoor::testing::TempNavDb damaged(
      "INSERT INTO airports (LocationID, FacilityName, Type, ARPLatitude, ARPLongitude, DLID) "
      "VALUES ('XNUL', 'NO POSITION', 'AIRPORT', NULL, NULL, 'DNUL');"
      "INSERT INTO airportrunways (DLID, Length, Width, LEIdent, HEIdent) VALUES ('DNUL', '9000', '150', '09', '27');");
  GeoCalculations::instance().setUnits(std::make_shared<brenmoor::UnitConversion>("Maritime"));
  EXPECT_EQ(ids(runTask(MainDatabaseHelper::instance().findNearestAirportsWithRunways(kBos, 0))),
            (std::vector<std::string>{"KBOS", "KOWD", "KBED", "2B2"}));
}

TEST_F(MainDatabaseHelperTest, NearestAirportsWithRunways) {
  // KBOS has five runways: listed once. Only type AIRPORT; nearest first.
  EXPECT_EQ(ids(runTask(db().findNearestAirportsWithRunways(kBos, 0))),
            (std::vector<std::string>{"KBOS", "KOWD", "KBED", "2B2"}));
  EXPECT_EQ(ids(runTask(db().findNearestAirportsWithRunways(kBos, 4000))),
            (std::vector<std::string>{"KBOS", "KOWD", "KBED"}));
  EXPECT_EQ(ids(runTask(db().findNearestAirportsWithRunways(kBos, 8000))), (std::vector<std::string>{"KBOS"}));
  // Far from everything: no distance limit.
  EXPECT_EQ(runTask(db().findNearestAirportsWithRunways({30, -40}, 0)).size(), 4u);
}

TEST_F(MainDatabaseHelperTest, NearestVorsAirspaceGeoObstaclesAndFaaName) {
  auto vors = runTask(db().findNearestVOR(kBos));
  EXPECT_EQ(ids({vors.begin(), vors.end()}), (std::vector<std::string>{"BOS", "MHT", "PVD", "GDM"}));
  EXPECT_EQ(vors[0]->navClass, "H-VORW/DME");

  auto saa = runTask(db().getSaa(kBos));
  ASSERT_EQ(saa.size(), 2u);
  EXPECT_EQ(saa[0].designator, "R-4102A");
  EXPECT_EQ(saa[0].description, "Times and altitudes. By NOTAM");
  EXPECT_EQ(saa[1].designator, "W-102");

  EXPECT_EQ(runTask(db().getGeoInfo(kBos)), (std::pair<double, double>{-28.5, -14.5}));
  EXPECT_EQ(runTask(db().getGeoInfo({38.5, -97.5})), (std::pair<double, double>{-30.0, 3.25}));  // cell 39, -98
  EXPECT_EQ(runTask(db().getGeoInfo({10, 10})), (std::pair<double, double>{0, 0}));

  // Higher than 800 ft, strictly inside ±0.4° of the position.
  auto obstacles = runTask(db().findObstacles(kBos, 1000));
  EXPECT_EQ(obstacles, (std::vector<Coordinate>{{42.3, -70.9}, {42.7, -71.3}}));
  EXPECT_EQ(runTask(db().findObstacles(kBos, 0)).size(), 3u);

  EXPECT_EQ(runTask(db().getFaaName("KBOS")), "BOS");
  EXPECT_EQ(runTask(db().getFaaName("ZZZZ")), "ZZZZ");
}

TEST_F(MainDatabaseHelperTest, DestinationsGetTheirVariation) {
  auto bos = runTask(db().findNav("BOS"));
  ASSERT_TRUE(platform::testing::runUntil([&] { return bos->geoVariation.has_value(); }));
  EXPECT_EQ(bos->geoVariation, -14.5);
  auto somewhere = std::make_shared<Destination>("X", "GPS", "X", Coordinate{10, 10});
  ASSERT_TRUE(platform::testing::runUntil([&] { return somewhere->geoVariation.has_value(); }));
  EXPECT_EQ(somewhere->geoVariation, 0.0);
}

TEST_F(MainDatabaseHelperTest, ProcedureAirportMatchesWhateverItsPadding) {
  // Blanks before or after the airport, or none: the trimmed identifier decides; a longer one that
  // merely begins with it does not match.
  brenmoor::testing::TempNavDb padded(
      "INSERT INTO cifp_sid_star_app VALUES ('  KBOS', 'VOR22', '     ', '010', 'LUCOS'),"
      " ('KBOS', 'NDB09', '', '010', 'LUCOS'), ('KBOSX ', 'ILS99', '     ', '010', 'LUCOS'),"
      " ('KBO ', 'ILS98', '     ', '010', 'LUCOS');");
  auto found = ids(search("KBOS.VOR22", true));
  EXPECT_EQ(found, (std::vector<std::string>{"KBOS.VOR22"}));
  EXPECT_EQ(ids(search("KBOS.NDB", false)), (std::vector<std::string>{"KBOS.NDB09"}));
  EXPECT_TRUE(search("KBOS.ILS9").empty());
  EXPECT_TRUE(runTask(db().findProcedure("KBOS.VOR22")));
  EXPECT_FALSE(runTask(db().findProcedure("KBOS.ILS99")));
}

// A generated database of a few thousand rows, with and without indexes on the identifiers, against
// the plain statements that define the answers (one union, one join over whole tables).
class GeneratedNavDbTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    GeoCalculations::instance().setUnits(std::make_shared<brenmoor::UnitConversion>("Maritime"));
  }

  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("navdb-generated-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    file_ = dir_ / "main.db";
    ASSERT_EQ(sqlite3_open(file_.c_str(), &raw_), SQLITE_OK);
    exec("CREATE TABLE airports (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLatitude REAL, "
         "ARPLongitude REAL, DLID TEXT);"
         "CREATE TABLE airportrunways (DLID TEXT, Length TEXT);"
         "CREATE TABLE nav (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLatitude REAL, ARPLongitude REAL);"
         "CREATE TABLE fix (LocationID TEXT, FacilityName TEXT, Type TEXT, ARPLatitude REAL, ARPLongitude REAL);");
    std::mt19937 rng(1107);
    auto pick = [&](const std::string& from) { return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)]; };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Mostly upper case as in the real data, some lower and mixed case; '_' and '%' inside a few.
    auto ident = [&](int n) {
      std::string s;
      for (int i = 0; i < n; ++i) s += pick("KKKKBBOOSSAX019kbo_%");
      return s;
    };
    exec("BEGIN");
    for (int i = 0; i < 3000; ++i) {
      std::string id = ident(1 + i % 4);
      const char* type = i % 7 ? "AIRPORT" : (i % 2 ? "HELIPORT" : "SEAPLANE BAS");
      std::string dlid = "D" + std::to_string(i % 2900);  // a few keys shared by two airports
      insert("INSERT INTO airports VALUES (?, ?, ?, ?, ?, ?)",
             {id, "FIELD " + std::to_string(i % 50), std::string(type), real(30, 45), real(-100, -70), dlid});
      for (int r = 0; r < i % 4; ++r) {
        const char* lengths[] = {"1800", "2500", "4000", "4000.9", "9500", "abc"};
        insert("INSERT INTO airportrunways VALUES (?, ?)", {dlid, std::string(lengths[(i + r) % 6])});
      }
    }
    // The same row twice in one table, and once more in another; a type that is NULL.
    for (int copy = 0; copy < 25; ++copy) {
      insert("INSERT INTO fix VALUES ('KBXX', 'TWICE', 'NRPT', 40.5, -80.5)", {});
      insert("INSERT INTO nav VALUES ('KBXX', 'TWICE', 'NRPT', 40.5, -80.5)", {});
    }
    insert("INSERT INTO nav VALUES ('KB00', 'NO TYPE', NULL, 41, -81)", {});
    // Rows that no search or near lookup can find, or only some.
    insert("INSERT INTO airports VALUES (NULL, 'NO IDENTIFIER', 'AIRPORT', 40.2, -80.2, 'D7')", {});
    insert("INSERT INTO fix VALUES ('KBNUL', 'NO POSITION', 'NRPT', NULL, NULL)", {});
    for (int i = 0; i < 400; ++i) {
      const char* types[] = {"VOR", "NDB", "VOT", "VORTAC"};
      insert("INSERT INTO nav VALUES (?, ?, ?, ?, ?)",
             {ident(3), std::string("NAV"), std::string(types[i % 4]), real(30, 45), real(-100, -70)});
    }
    for (int i = 0; i < 4000; ++i) {
      const char* types[] = {"YREP-PT", "YRNAV-WP", "AIRPORT", "NRPT"};
      insert("INSERT INTO fix VALUES (?, ?, ?, ?, ?)",
             {ident(5), std::string("FIX"), std::string(types[i % 4]), real(30, 45), real(-100, -70)});
    }
    if (GetParam()) {
      exec("CREATE INDEX airports_id ON airports (LocationID); CREATE INDEX nav_id ON nav (LocationID);"
           "CREATE INDEX fix_id ON fix (LocationID); CREATE INDEX runways_dlid ON airportrunways (DLID);");
    }
    exec("COMMIT");
    runTask(MainDatabaseHelper::instance().setPath(file_.string()));
  }

  void TearDown() override {
    runTask(MainDatabaseHelper::instance().setPath(""));
    sqlite3_close(raw_);
    std::filesystem::remove_all(dir_);
  }

  void exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(raw_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  using Bound = std::variant<std::string, double, std::int64_t>;
  void insert(const std::string& sql, const std::vector<Bound>& args) {
    reference(sql, args);
  }

  // Runs a statement on the test's own connection; each row as its columns' texts (NULL as "<null>").
  std::vector<std::vector<std::string>> reference(const std::string& sql, const std::vector<Bound>& args) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    for (std::size_t i = 0; i < args.size(); ++i) {
      int at = static_cast<int>(i + 1);
      if (auto* t = std::get_if<std::string>(&args[i])) sqlite3_bind_text(st, at, t->c_str(), -1, SQLITE_TRANSIENT);
      if (auto* d = std::get_if<double>(&args[i])) sqlite3_bind_double(st, at, *d);
      if (auto* n = std::get_if<std::int64_t>(&args[i])) sqlite3_bind_int64(st, at, *n);
    }
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        auto* text = sqlite3_column_text(st, c);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
  }

  std::filesystem::path dir_, file_;
  sqlite3* raw_ = nullptr;
};

TEST_P(GeneratedNavDbTest, IdentifierSearchEqualsTheUnionOfWholeTables) {
  const std::string cols = "LocationID, FacilityName, Type";
  auto unionOf = [&](const std::string& cond) {
    return "SELECT " + cols + ", ARPLongitude, ARPLatitude FROM airports WHERE " + cond + " UNION SELECT " + cols +
           ", ARPLongitude, ARPLatitude FROM nav WHERE " + cond + " UNION SELECT " + cols +
           ", ARPLongitude, ARPLatitude FROM fix WHERE " + cond + " ORDER BY Type ASC LIMIT 20";
  };
  std::vector<std::string> texts = {"", "K", "k", "KB", "kB", "Kb", "KBO", "kbos", "KBOS", "B", "0", "9", "KBXX",
                                    "KB0", "K_", "_B", "%", "K%S", "\\", "K\\%", "KBOSA", "X", "ZZ", "é", "K\xc3", "'", "KB00"};
  for (char a : std::string("KBOSAX019kbo")) {
    for (char b : std::string("KBOSAX019_")) texts.push_back(std::string{a, b});
  }
  int compared = 0;
  for (const auto& text : texts) {
    for (bool exact : {false, true}) {
      // Not exact: the identifier begins with the text, ASCII letters without case, every other
      // character (wildcards of LIKE included) as it is.
      auto expected = exact ? reference(unionOf("LocationID = ?1"), {text})
                            : reference(unionOf("substr(LocationID, 1, length(?1)) = ?1 COLLATE NOCASE"), {text});
      auto found = runTask(MainDatabaseHelper::instance().findDestinations(text, exact));
      std::vector<std::vector<std::string>> got;
      for (const auto& d : found) got.push_back({d->locationID, d->facilityName, d->type});
      for (auto& row : expected) {
        row.resize(3);
        if (row[2] == "<null>") row[2] = "";  // a NULL type sorts first and reads as the empty text
      }
      EXPECT_EQ(got, expected) << "text '" << text << "' exact " << exact;
      compared += !expected.empty();
    }
  }
  EXPECT_GT(compared, 60);  // the table of texts must mostly find something
}

TEST_P(GeneratedNavDbTest, NearestAirportsEqualTheJoinOverWholeTables) {
  auto join = [&](const Coordinate& p, int minimum) {
    double c = std::cos(p.latitude * M_PI / 180);
    auto rows = reference(
        "SELECT a.LocationID, ((a.ARPLongitude - ?2) * (a.ARPLongitude - ?2) * ?3 + (a.ARPLatitude - ?1) * "
        "(a.ARPLatitude - ?1)) AS distance FROM airports a JOIN airportrunways r ON a.DLID = r.DLID "
        "WHERE a.Type = 'AIRPORT' AND CAST(r.Length AS INTEGER) >= ?4 ORDER BY distance ASC LIMIT 20",
        {p.latitude, p.longitude, c * c, std::int64_t{minimum}});
    std::vector<std::string> out;
    for (const auto& row : rows) {
      if (std::find(out.begin(), out.end(), row[0]) == out.end()) out.push_back(row[0]);
    }
    return out;
  };
  std::mt19937 rng(42);
  std::vector<Coordinate> places = {{37, -85}, {30, -40}, {-60, 150}, {44.9, -70.1}, {89, 0}, {0, 0}};
  for (int i = 0; i < 40; ++i) {
    places.push_back({std::uniform_real_distribution<double>(25, 50)(rng), std::uniform_real_distribution<double>(-105, -65)(rng)});
  }
  for (const auto& p : places) {
    for (int minimum : {0, 2000, 4000, 9000, 20000}) {
      auto found = runTask(MainDatabaseHelper::instance().findNearestAirportsWithRunways(p, minimum));
      EXPECT_EQ(ids(found), join(p, minimum)) << p.latitude << ", " << p.longitude << " min " << minimum;
    }
  }
}

TEST_P(GeneratedNavDbTest, NearLookupsEqualTheUnionOfWholeTables) {
  const std::string m = "((ARPLongitude - ?2) * (ARPLongitude - ?2) * ?3 + (ARPLatitude - ?1) * (ARPLatitude - ?1))";
  const std::string cols = "LocationID, Type, " + m + " AS distance, FacilityName, ARPLatitude, ARPLongitude";
  auto part = [&](const std::string& table, const std::string& cond) {
    return "SELECT " + cols + " FROM " + table + " WHERE " + (cond.empty() ? "" : cond + " AND ") + m + " < ?4";
  };
  auto reference = [&](const std::string& sql, const Coordinate& p, double limit) {
    double c = std::cos(p.latitude * M_PI / 180);
    std::vector<std::string> out;
    for (auto row : this->reference(sql, {p.latitude, p.longitude, c * c, limit})) {
      for (auto& text : row) text = text == "<null>" ? "" : text;  // NULL text reads as the empty text
      out.push_back(row[0] + " " + row[1]);
    }
    return out;
  };
  auto listed = [](const DestinationList& found) {
    std::vector<std::string> out;
    for (const auto& d : found) out.push_back(d->locationID + " " + d->type);
    return out;
  };
  const std::string nearSql = part("airports", "(Type = 'AIRPORT' OR Type = 'SEAPLANE BAS')") + " UNION " +
                              part("nav", "Type != 'VOT'") + " UNION " + part("fix", "") +
                              " ORDER BY Type ASC, distance ASC LIMIT 20";
  const std::string anySql = part("airports", "") + " UNION " + part("nav", "") + " UNION " + part("fix", "") +
                             " ORDER BY distance ASC LIMIT 1";
  const std::string navOrFixSql = part("nav", "") + " UNION " + part("fix", "") + " ORDER BY distance ASC LIMIT 1";

  std::mt19937 rng(5);
  // A row's own place (the repeated KBXX rows among them), the data's edges, far away, and anywhere.
  std::vector<Coordinate> places = {{40.5, -80.5}, {41, -81}, {30, -100}, {45, -70}, {30, -40}, {89.9, 10}, {0, 0}};
  for (int i = 0; i < 60; ++i) {
    places.push_back({std::uniform_real_distribution<double>(29, 46)(rng), std::uniform_real_distribution<double>(-101, -69)(rng)});
  }
  int compared = 0;
  auto& db = MainDatabaseHelper::instance();
  for (const auto& p : places) {
    // The last limit names more rows than any index hands over: the statement reads whole tables.
    for (double limit : {0.001, 0.01, 0.05, 1.0, 400.0}) {
      auto near = listed(runTask(db.findNear(p, limit)));
      ASSERT_FALSE(near.empty());
      EXPECT_EQ(near.back(), Destination::toSexagesimal(p) + " GPS");
      near.pop_back();
      const auto expected = reference(nearSql, p, limit);
      EXPECT_EQ(near, expected) << p.latitude << ", " << p.longitude << " limit " << limit;
      compared += !expected.empty();
    }
    auto nearest = [&](const std::string& sql) {
      auto rows = reference(sql, p, MainDatabaseHelper::kNearFactor);
      return rows.empty() ? Destination::toSexagesimal(p) + " GPS" : rows[0];
    };
    EXPECT_EQ(listed({runTask(db.findDestinationByCoordinates(p))})[0], nearest(anySql)) << p.latitude << ", " << p.longitude;
    EXPECT_EQ(listed({runTask(db.findNearNavOrFixElseGps(p))})[0], nearest(navOrFixSql)) << p.latitude << ", " << p.longitude;
  }
  EXPECT_GT(compared, 150);  // most lookups must find something
}

INSTANTIATE_TEST_SUITE_P(Indexes, GeneratedNavDbTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IdentifierIndexes" : "NoIndexes"; });

// Without a database, and after the file is replaced.
class MainDatabaseHelperLifecycleTest : public ::testing::Test {
 protected:
  MainDatabaseHelper& db() { return MainDatabaseHelper::instance(); }
};

TEST_F(MainDatabaseHelperLifecycleTest, MissingDatabaseAnswersEmptyResultsAndIsNotCreated) {
  auto dir = std::filesystem::temp_directory_path() / ("navdb-missing-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto file = dir / "main.db";
  runTask(db().setPath(file.string()));

  EXPECT_FALSE(runTask(db().findAirport("KBOS")));
  EXPECT_TRUE(runTask(db().findDestinations("KBOS")).empty());
  EXPECT_EQ(runTask(db().findNear(kBos)).size(), 1u);
  EXPECT_EQ(runTask(db().findNearNavOrFixElseGps(kBos))->type, "GPS");
  EXPECT_EQ(runTask(db().getGeoInfo(kBos)), (std::pair<double, double>{0, 0}));
  EXPECT_TRUE(runTask(db().findObstacles(kBos, 0)).empty());
  EXPECT_EQ(runTask(db().getFaaName("KBOS")), "KBOS");
  EXPECT_FALSE(std::filesystem::exists(file));

  // A download installs the file: the next call opens it.
  brenmoor::testing::buildNavDb(file);
  EXPECT_TRUE(runTask(db().findAirport("KBOS")));
  auto searched = [&] { return ids(runTask(db().findDestinations("KBO"))); };
  EXPECT_EQ(searched(), (std::vector<std::string>{"KBOS"}));
  EXPECT_EQ(ids(runTask(db().findNear(kBos))).front(), "KBOS");
  EXPECT_EQ(ids(runTask(db().findNearestAirportsWithRunways(kBos, 0))).front(), "KBOS");

  // Replaced while open: close, replace, and the next call reads (and searches) the new file.
  runTask(db().close());
  std::filesystem::remove(file);
  brenmoor::testing::buildNavDb(file, "DELETE FROM airports WHERE LocationID = 'KBOS';");
  EXPECT_FALSE(runTask(db().findAirport("KBOS")));
  EXPECT_TRUE(runTask(db().findAirport("KBED")));
  EXPECT_TRUE(searched().empty());
  EXPECT_NE(ids(runTask(db().findNear(kBos))).front(), "KBOS");
  EXPECT_EQ(ids(runTask(db().findNearestAirportsWithRunways(kBos, 0))).front(), "KOWD");

  // A file that is not a database, or lacks the tables: empty answers, no failure.
  runTask(db().close());
  std::filesystem::remove(file);
  { std::ofstream(file) << "not a database"; }
  EXPECT_TRUE(runTask(db().findDestinations("KB")).empty());
  EXPECT_EQ(runTask(db().findNear(kBos)).size(), 1u);

  runTask(db().setPath(""));
  std::filesystem::remove_all(dir);
}

TEST_F(MainDatabaseHelperLifecycleTest, AMissingDatabaseLeavesADebugLineAndADamagedOneAWarning) {
  auto dir = std::filesystem::temp_directory_path() / ("navdb-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "main.db";
  const std::string opening = "opening the navigation database " + file.string();
  runTask(db().setPath(file.string()));
  {
    platform::testing::LogCapture log;
    EXPECT_TRUE(runTask(db().findDestinations("KBOS")).empty());
    EXPECT_EQ(log.count(G_LOG_LEVEL_DEBUG, opening), 1u);
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, opening), 0u);
  }
  runTask(db().close());
  { std::ofstream(file) << "not a database"; }
  {
    platform::testing::LogCapture log;
    EXPECT_FALSE(runTask(db().findAirport("KBOS")));
    EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, opening), 1u);
  }
  runTask(db().setPath(""));
  std::filesystem::remove_all(dir);
}

TEST_F(MainDatabaseHelperLifecycleTest, CallsStartedTogetherShareOneOpening) {
  brenmoor::testing::TempNavDb navdb;
  auto a = db().findAirport("KBOS");
  auto b = db().findNav("BOS");
  auto c = db().getFaaName("KBED");
  EXPECT_TRUE(runTask(a));
  EXPECT_TRUE(runTask(b));
  EXPECT_EQ(runTask(c), "BED");
}

}  // namespace
