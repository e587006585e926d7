/*
 * Checks weight-and-balance sheets from the single line up to the database. A line is an item
 * stored as JSON text, a sheet holds twenty such texts with its chart bounds and envelope corners,
 * and totals and the inside test are worked out from them. WnbEditor holds the sheet being shown:
 * load picks one from a list ordered newest first, and edits and taps change it until it is saved
 * or removed. The store test sends sheets through a real user database as rows, with toMap on the
 * way in and fromMap on the way out.
 */
#include "brenmoor/tools/wnb.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/tools/wnb_chart.h"
#include "platform/async/testing/run_loop.h"
#include "platform/text/number_text.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::text::toFixed;

std::string line(const std::string& d, double w, double a) { return WnbItem{d, w, a}.toJson(); }

TEST(WnbItemTest, WritesTheStoredNumberFormAndReadsOnlyRealNumbers) {
  struct Case {
    WnbItem item;
    std::string json;
  };
  // Whole numbers keep a ".0", which is what lets them be read back as real numbers. Large values
  // are written out in full at 1e20 and with an exponent at 1e21; small ones are still plain at
  // 0.000001 and take an exponent at 1.5e-7.
  const Case cases[] = {
      {{"Pilot", 170, 37}, R"({"description":"Pilot","weight":170.0,"arm":37.0})"},
      {{"", 0, 0}, R"({"description":"","weight":0.0,"arm":0.0})"},
      {{"Fuel \"main\"", 1e21, 1.5e-7}, R"({"description":"Fuel \"main\"","weight":1e+21,"arm":1.5e-7})"},
      {{"Bags", 0.000001, 123.25}, R"({"description":"Bags","weight":0.000001,"arm":123.25})"},
      {{"Ballast", -12.5, 1e20}, R"({"description":"Ballast","weight":-12.5,"arm":100000000000000000000.0})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.item.toJson(), c.json);
    EXPECT_EQ(WnbItem::fromJson(c.json), c.item) << c.json;
  }

  // Whatever is not an object of a text and two real JSON numbers is the empty item.
  for (const char* bad : {"", "[]", "null", "{", R"({"description":"a","weight":170,"arm":37.0})",
                          R"({"description":"a","weight":170.0})", R"({"description":1,"weight":1.0,"arm":1.0})",
                          R"({"description":"a","weight":"1.0","arm":1.0})"}) {
    EXPECT_EQ(WnbItem::fromJson(bad), WnbItem{}) << bad;
  }
  // An exponent makes a real number.
  EXPECT_EQ(WnbItem::fromJson(R"({"description":"a","weight":1e2,"arm":2.5E1})"), (WnbItem{"a", 100, 25}));
}

TEST(WnbTest, TheNewSheetAndItsRowRoundTrip) {
  const Wnb fresh = Wnb::empty();
  EXPECT_EQ(fresh.name, "New");
  EXPECT_EQ(fresh.aircraft, "");
  EXPECT_EQ(fresh.items, std::vector<std::string>(20, ""));
  // X is the arm and Y the weight, so a new chart spans arms 30 to 50 and weights 1500 to 3000.
  EXPECT_EQ(std::vector<double>({fresh.minX, fresh.maxX, fresh.minY, fresh.maxY}),
            std::vector<double>({30, 50, 1500, 3000}));
  EXPECT_TRUE(fresh.points.empty());

  Wnb w = fresh;
  w.name = "C172 \xC3\xA9t\xC3\xA9";
  w.items[0] = line("Pilot", 170, 37);
  // A line that is not JSON is carried through the row unchanged; it does not make the sheet fail,
  // unlike the broken columns below.
  w.items[1] = "not json at all";
  w.points = {"35.0,1500.0", "45.0,2500.0"};
  const auto row = w.toMap();
  EXPECT_EQ(platform::db::asText(row, "points"), R"(["35.0,1500.0","45.0,2500.0"])");
  EXPECT_EQ(Wnb::fromMap(row), w);

  // Rows that do not read as a sheet fail.
  auto noPoints = row;
  // Each bad row spoils one column of a good one: an object where a list belongs, a number inside
  // a list, a text for a bound, and a null name.
  noPoints["points"] = std::string("{}");
  auto numberInList = row;
  numberInList["items"] = std::string("[1]");
  auto textBound = row;
  textBound["minX"] = std::string("30");
  auto nullName = row;
  nullName["name"] = std::monostate{};
  for (const auto& bad : {noPoints, numberInList, textBound, nullName}) EXPECT_ANY_THROW(Wnb::fromMap(bad));
}

TEST(WnbTest, CornersAsTexts) {
  const std::vector<WnbPoint> corners{{35, 1500}, {38.5, 2550}, {-1.5e-7, 1e21}};
  const auto texts = Wnb::getPointsAsString(corners);
  EXPECT_EQ(texts, (std::vector<std::string>{"35.0,1500.0", "38.5,2550.0", "-1.5e-7,1e+21"}));
  EXPECT_EQ(Wnb::getPoints(texts), corners);
  // A stored corner that is not two numbers is left out; the others stay in order.
  EXPECT_EQ(Wnb::getPoints({"35,1500", "oops", "36,", ",1", "1,2,3", "47.3,1500"}),
            (std::vector<WnbPoint>{{35, 1500}, {47.3, 1500}}));
}

TEST(WnbTest, TotalsAndTheirTexts) {
  std::vector<std::string> items(20, "");
  WnbTotals none = wnbTotals(items);
  EXPECT_EQ(toFixed(none.weight, 1), "0.0");
  EXPECT_EQ(toFixed(none.centre.arm, 1), "0.0");
  EXPECT_EQ(toFixed(none.moment, 0), "0");
  EXPECT_EQ(none.centre, (WnbPoint{0, 0}));

  items[0] = line("Pilot", 170, 37);
  items[3] = line("Fuel", 1500, 40);
  items[5] = "garbage";  // counts as an empty line
  const WnbTotals t = wnbTotals(items);
  // The moments are 170 × 37 = 6290 and 1500 × 40 = 60000, together 66290; divided by the weight
  // of 1670 that puts the centre at an arm of about 39.69.
  EXPECT_EQ(toFixed(t.weight, 1), "1670.0");
  EXPECT_EQ(toFixed(t.centre.arm, 1), "39.7");
  EXPECT_EQ(toFixed(t.moment, 0), "66290");
  EXPECT_DOUBLE_EQ(t.centre.arm, 66290.0 / 1670.0);
  EXPECT_EQ(t.centre.weight, 1670);

  // Weights that cancel out give no centre rather than a division by zero.
  items = {line("a", 10, 30), line("b", -10, 40)};
  EXPECT_EQ(wnbTotals(items).centre, (WnbPoint{0, 0}));
}

TEST(WnbTest, EnvelopeByTheEvenOddRule) {
  const WnbPoint cg{66290.0 / 1670.0, 1670};
  struct Case {
    const char* what;
    WnbPoint point;
    std::vector<WnbPoint> corners;
    bool inside;
  };
  const std::vector<WnbPoint> wide{{35, 1500}, {45, 1500}, {45, 2500}, {35, 2500}};
  const std::vector<WnbPoint> aftVertical{{35, 1500}, {35, 1950}, {38.5, 2550}, {47.3, 2550}, {47.3, 1500}};
  // A point is inside when a line drawn from it to one side crosses the edges an odd number of
  // times. Towards greater arms, (40, 2000) crosses just the edge at 47.3. At weight 2400 the
  // sloped edge lies at 35 + 3.5 × 450 / 600 = 37.625, so (35.5, 2400) crosses both it and the
  // edge at 47.3, and is outside. In the two-corner case the point lies on the line between the
  // corners and still does not count.
  const Case cases[] = {
      {"wide box", cg, wide, true},
      {"narrow box", cg, {{35, 1500}, {36, 1500}, {36, 2500}, {35, 2500}}, false},
      {"vertical aft edge", {40, 2000}, aftVertical, true},
      {"beyond the aft edge", {48, 2000}, aftVertical, false},
      {"above the sloped forward edge", {35.5, 2400}, aftVertical, false},
      {"below the envelope", {40, 1400}, aftVertical, false},
      {"same corners the other way round", {40, 2000}, {aftVertical.rbegin(), aftVertical.rend()}, true},
      {"two corners", {40, 2000}, {{35, 1500}, {45, 2500}}, false},
      {"no corners", {0, 0}, {}, false},
      {"the new sheet's point", {0, 0}, wide, false},
  };
  for (const auto& c : cases) EXPECT_EQ(wnbIsInside(c.point, c.corners), c.inside) << c.what;
}

// The weight tells apart sheets that share a name, and the three corners are enough for an
// envelope.
Wnb sheet(const std::string& name, double weight) {
  Wnb w = Wnb::empty();
  w.name = name;
  w.items[0] = line("Pilot", weight, 40);
  w.points = {"35.0,1500.0", "45.0,1500.0", "45.0,2500.0"};
  return w;
}

TEST(WnbEditorTest, LoadsTheStoredSheetTheOldestForNoneAndTheNewestForAStaleName) {
  const std::vector<Wnb> list{sheet("Newest", 1), sheet("Middle", 2), sheet("Oldest", 3)};
  struct Case {
    std::string stored;
    std::string shown;
  };
  // A stored name that is in the list wins wherever it stands. An empty name gives the last sheet,
  // the oldest, and a name no longer in the list gives the first, the newest.
  const Case cases[] = {{"Middle", "Middle"}, {"", "Oldest"}, {"Gone", "Newest"}, {"Newest", "Newest"}};
  for (const auto& c : cases) {
    WnbEditor e;
    e.load(list, c.stored);
    EXPECT_EQ(e.sheet().name, c.shown) << c.stored;
    EXPECT_EQ(e.selectedName(), c.shown) << c.stored;
    EXPECT_EQ(e.corners().size(), 3u);
  }

  WnbEditor e;
  e.load(list, "Middle");
  e.startEditing();
  e.setName("Typed");
  // While editing, load changes neither the sheet nor the selection, which is why the selected
  // name at the end is "Middle" and not "Oldest".
  e.load(list, "Oldest");
  EXPECT_EQ(e.sheet().name, "Typed") << "edits survive every rebuild";
  // This ends the editing; without it the next load would be ignored like the one above.
  e.saved();
  e.load({}, "");
  EXPECT_EQ(e.sheet(), Wnb::empty());
  EXPECT_TRUE(e.corners().empty());
  EXPECT_EQ(e.selectedName(), "Middle") << "an empty list leaves the selected name";
}

TEST(WnbEditorTest, BoundsKeepTheRangeOrderedAndLinesTakeOnlyNumbers) {
  WnbEditor e;
  struct Case {
    WnbBound bound;
    const char* text;
    bool taken;
    double after;
  };
  // The cases share one editor and build on each other, so their order matters. Once the arm's
  // minimum is 45, a minimum of 50 and a maximum of 45 are both refused, since the two bounds may
  // not be equal. A refused text leaves the bound as it was.
  const Case cases[] = {
      {WnbBound::ArmMin, "60", false, 30},        {WnbBound::ArmMin, "45", true, 45},
      {WnbBound::ArmMin, "50", false, 45},        {WnbBound::ArmMax, "45", false, 50},
      {WnbBound::ArmMax, "-45.5", false, 50},     {WnbBound::ArmMax, "55.5", true, 55.5},
      {WnbBound::WeightMax, "1500", false, 3000}, {WnbBound::WeightMax, "1e4", true, 10000},
      {WnbBound::WeightMin, "abc", false, 1500},  {WnbBound::WeightMin, "Infinity", false, 1500},
      {WnbBound::WeightMin, "-200", true, -200},  {WnbBound::WeightMin, "", false, -200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(e.setBound(c.bound, c.text), c.taken) << c.text;
    EXPECT_EQ(e.bound(c.bound), c.after) << c.text;
  }

  EXPECT_TRUE(e.setWeight(2, "170"));
  // A decimal comma is not read as a number, and NaN is refused although it can be parsed as one.
  EXPECT_FALSE(e.setArm(2, "37,5"));
  EXPECT_FALSE(e.setArm(2, "NaN"));
  EXPECT_TRUE(e.setArm(2, "37.5"));
  e.setDescription(2, "Pilot");
  EXPECT_EQ(e.sheet().items[2], R"({"description":"Pilot","weight":170.0,"arm":37.5})");
  EXPECT_FALSE(e.setWeight(99, "1")) << "a line that does not exist";
}

TEST(WnbEditorTest, TapsAddAndRemoveCornersOnlyWhileEditing) {
  WnbEditor e;
  e.setWeight(0, "2000");
  e.setArm(0, "40");
  e.totals();
  ASSERT_EQ(e.current(), (WnbPoint{40, 2000}));
  // A 260 × 260 box: plotting area 200 × 200 at (60, 0); arm 30..50, weight 1500..3000.
  const WnbChartGeometry g = e.geometry(260, 260);
  // The arm of 40 is halfway from 30 to 50, so x = 60 + 200 × 10 / 20 = 160. Heights run the other
  // way: weight 1500 is at y = 200 and 3000 at y = 0.
  const double cx = g.toBoxX(40), cy = g.toBoxY(2000);
  EXPECT_DOUBLE_EQ(cx, 160);

  EXPECT_FALSE(e.tap(g, 100, 100)) << "not editing";
  e.startEditing();
  // A tap this close to the centre of gravity is swallowed, so no corner is added there.
  EXPECT_FALSE(e.tap(g, cx + 15.9, cy)) << "within 6 + 10 of the current point";
  EXPECT_TRUE(e.corners().empty());
  ASSERT_TRUE(e.tap(g, 60 + 50, 200));
  ASSERT_EQ(e.corners().size(), 1u);
  // The tap at x = 110 is a quarter of the way across the plot: 30 + 20 × 50 / 200 = 35.
  EXPECT_DOUBLE_EQ(e.corners()[0].arm, 35);
  EXPECT_DOUBLE_EQ(e.corners()[0].weight, 1500);
  ASSERT_TRUE(e.tap(g, 60 + 150, 0));
  EXPECT_EQ(e.corners()[1], (WnbPoint{45, 3000}));

  // The tap is 13.9 from the corner drawn at (110, 200), so it removes that corner and the other
  // one moves up to first place.
  EXPECT_TRUE(e.tap(g, 110, 200 - 13.9)) << "within 4 + 10 of the first corner removes it";
  EXPECT_EQ(e.corners(), (std::vector<WnbPoint>{{45, 3000}}));
  EXPECT_TRUE(e.tap(g, 110, 200 - 14.1)) << "just outside adds one";
  EXPECT_EQ(e.corners().size(), 2u);

  EXPECT_EQ(e.sheetToSave().points, Wnb::getPointsAsString(e.corners()));
  e.select("Mine");
  // remove hands back the selected name once, for the caller to delete, and clears both the
  // selection and the editing state; a second call has nothing to give.
  EXPECT_EQ(e.remove(), "Mine");
  EXPECT_FALSE(e.editing());
  EXPECT_EQ(e.selectedName(), std::nullopt);
  EXPECT_EQ(e.remove(), std::nullopt);
}

TEST(WnbChartTest, GridSpacingIsOneTwoOrFiveTimesAPowerOfTen) {
  // Each step cuts its range into three to five parts, as in 1500 / 500 = 3 and 1 / 0.2 = 5.
  const std::pair<double, double> cases[] = {{20, 5}, {1500, 500}, {1, 0.2}, {0.07, 0.02}, {4000, 1000}, {1e6, 2e5}};
  for (auto [range, step] : cases) EXPECT_DOUBLE_EQ(wnbGridStep(range), step) << range;
  // A range of zero or infinity has no usable step, and 0 stands for that.
  EXPECT_EQ(wnbGridStep(0), 0);
  EXPECT_EQ(wnbGridStep(std::numeric_limits<double>::infinity()), 0);
}

class WnbStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("wnb-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db_ = std::make_unique<data::UserDatabaseHelper>(dir_.string());
  }
  void TearDown() override {
    // Queued work ends first, then the helper goes, and the folder with the database file goes
    // last.
    platform::db::DbWorker::drain();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  // Each row is read with Wnb::fromMap; a row on which it throws is left out of the list.
  std::vector<Wnb> all() { return runTask(db_->getAllWnb(&Wnb::fromMap)); }

  std::filesystem::path dir_;
  std::unique_ptr<data::UserDatabaseHelper> db_;
};

TEST_F(WnbStoreTest, SheetsAreStoredNewestFirstReplacedByNameAndABadRowHidesNoOther) {
  runTask(db_->addWnb(sheet("A", 1).toMap()));
  runTask(db_->addWnb(sheet("B", 2).toMap()));
  runTask(db_->addWnb(sheet("A", 3).toMap()));
  auto list = all();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], sheet("A", 3)) << "the replaced sheet is the newest";
  EXPECT_EQ(list[1], sheet("B", 2));

  auto db = runTask(db_->database());
  // Written with plain SQL because toMap would not produce such a row. As the newest row it would
  // be listed first, so finding "A" in front shows that it was skipped.
  runTask(
      db->execute("INSERT INTO wnb (name, aircraft, items, minX, minY, maxX, maxY, points) "
                  "VALUES ('Broken', '', 'not json', 1, 2, 3, 4, '[]')"));
  list = all();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "A");

  runTask(db_->deleteWnb("A"));
  list = all();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "B");
}

}  // namespace
}  // namespace brenmoor
