// Area information against the test navigation database: geoid height and variation of the nearest
// cell, obstacles while the layer is shown, overlapping updates, and the wind at an altitude.

#include "brenmoor/core/area.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "brenmoor/core/app_settings.h"
#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "platform/async/testing/run_loop.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using platform::testing::runUntil;

// Altitude is in metres, as in a position fix, while the obstacle and wind expectations below are
// in feet.
GeoPosition at(double lat, double lon, double altitudeMetres = 0) {
  GeoPosition p;
  p.latitude = lat;
  p.longitude = lon;
  p.altitude = altitudeMetres;
  return p;
}

class AreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units_ = std::make_shared<UnitConversion>("Maritime");
    // GeoCalculations is one instance for the whole process, so the units are set for each test
    // and do not depend on which test ran before.
    GeoCalculations::instance().setUnits(units_);
    userDb_ = std::make_unique<data::UserDatabaseHelper>((db_.dir() / "user").string());
    fs::create_directories(db_.dir() / "user");
    runTask(settings_.initSettings(*userDb_));
  }

  void showObstacles(bool shown) {
    auto layers = settings_.getLayers();
    auto opacity = settings_.getLayersOpacity();
    // Finds the layer's index by name and uses it in the opacity list. If the name were missing,
    // the index would equal the list's length and at() would throw instead of changing another
    // layer.
    const auto i = static_cast<std::size_t>(std::find(layers.begin(), layers.end(), "Obstacles") - layers.begin());
    opacity.at(i) = shown ? 0.8 : 0;
    runTask(settings_.setLayersOpacity(opacity));
  }

  // The functions capture the fixture, so an Area must not outlive it; the tests keep theirs as
  // local variables.
  Area::Sources sources() {
    return {[this] { return &settings_; }, [] { return nullptr; }, [] { return nullptr; },
            [this] { return std::shared_ptr<const UnitConversion>(units_); }};
  }

  testing::TempNavDb db_;
  std::shared_ptr<UnitConversion> units_;
  std::unique_ptr<data::UserDatabaseHelper> userDb_;
  AppSettings settings_;
};

TEST_F(AreaTest, GeoInformationOfTheNearestCell) {
  Area area(sources());
  runTask(area.update(at(42.3, -71.2)));
  EXPECT_EQ(area.geoidHeight, -28.5);
  EXPECT_EQ(area.variation, -14.5);
  // The counter rises once for each update that completes, and listeners can rely on the fields
  // being set by then.
  EXPECT_EQ(area.change.value(), 1);
  runTask(area.update(at(38.2, -96.8)));
  EXPECT_EQ(area.geoidHeight, -29.0);
  EXPECT_EQ(area.variation, 3.5);
  // Nowhere near a known cell.
  runTask(area.update(at(-33.9, 151.2)));
  // Without a cell nearby both values return to 0; keeping -29.0 and 3.5 from the previous place
  // would be wrong here.
  EXPECT_EQ(area.geoidHeight, 0);
  EXPECT_EQ(area.variation, 0);
  EXPECT_EQ(area.change.value(), 3);
}

TEST_F(AreaTest, ObstaclesOnlyWhileTheLayerIsShown) {
  Area area(sources());
  runTask(area.update(at(42.4, -71.1)));
  EXPECT_TRUE(area.obstacles.empty()) << "hidden by default";

  showObstacles(true);
  // The height limit is the altitude in feet less 200. At altitude 0 that gives -200 ft, so
  // obstacles near sea level count too.
  runTask(area.update(at(42.4, -71.1)));
  EXPECT_EQ(area.obstacles.size(), 4u) << "within 0.4 degrees, any height above -200 ft";
  runTask(area.update(at(42.4, -71.1, 1000)));  // 3281 ft: only what stands above 3081 ft
  ASSERT_EQ(area.obstacles.size(), 1u);
  EXPECT_EQ(area.obstacles[0], (Coordinate{42.7630, -71.0064}));

  showObstacles(false);
  // This position is far from the earlier ones, so the one obstacle still listed can only be left
  // over from the last update with the layer shown.
  runTask(area.update(at(38.5, -97.5)));
  EXPECT_EQ(area.obstacles.size(), 1u) << "a hidden layer keeps the last obstacles";
}

TEST_F(AreaTest, OverlappingUpdatesKeepOnlyTheNewest) {
  Area area(sources());
  // Neither update is awaited before the other is issued, so the first is already out of date when
  // it gets to publish its result.
  auto first = area.update(at(42.3, -71.2));
  auto second = area.update(at(38.2, -96.8));
  runTask(first);
  runTask(second);
  EXPECT_EQ(area.geoidHeight, -29.0);
  EXPECT_EQ(area.variation, 3.5);
  EXPECT_EQ(area.change.value(), 1) << "the overtaken update wrote nothing";
}

TEST_F(AreaTest, WithoutNavigationDatabase) {
  // Points the shared database helper at a file the test does not create. The update must still
  // finish and be counted, with 0 and an empty list as its results.
  runTask(data::MainDatabaseHelper::instance().setPath((db_.dir() / "absent.db").string()));
  Area area(sources());
  showObstacles(true);
  runTask(area.update(at(42.4, -71.1)));
  EXPECT_EQ(area.geoidHeight, 0);
  EXPECT_TRUE(area.obstacles.empty());
  EXPECT_EQ(area.change.value(), 1);
  EXPECT_EQ(area.getWind(3000), (std::pair<double, double>{0, 0})) << "no winds yet";
}

TEST_F(AreaTest, WindAtAnAltitude) {
  Area area(sources());
  WindsAloft w;
  w.station = "BOS06H";
  w.w0k = "1805";
  w.w3k = "2010";
  w.w6k = "";  // filled from 9000 ft
  w.w9k = "2430+05";
  // Directions above 36 tens carry 100 knots: 73 less 50 is 23, so 230 degrees, and 15 plus 100 is
  // 115 knots.
  w.w12k = "7315";  // 230 degrees at 115 knots
  w.w18k = "9900";  // calm
  area.windsAloft = w;
  struct Case {
    double feet;
    double direction;
    double speed;
  };
  // Between two levels, direction and speed are interpolated linearly. 10500 ft lies halfway from
  // 240 degrees at 30 knots (9000 ft) to 230 at 115 (12000 ft), which gives 235 at 72.5. At 6000
  // ft the empty group takes the 9000 ft wind, and an altitude below zero gives no wind.
  for (const Case& c : {Case{0, 180, 5}, Case{1500, 190, 7.5}, Case{3000, 200, 10}, Case{6000, 240, 30},
                        Case{10500, 235, 72.5}, Case{12000, 230, 115}, Case{-10, 0, 0}}) {
    const auto [direction, speed] = area.getWind(c.feet);
    EXPECT_DOUBLE_EQ(direction, c.direction) << c.feet;
    EXPECT_DOUBLE_EQ(speed, c.speed) << c.feet;
  }
  EXPECT_EQ(area.windsAloft->filledGroups()[2], "2430+05") << "empty groups take the level above";
  EXPECT_EQ(area.windsAloft->w6k, "") << "the record keeps its groups as they came";
}

}  // namespace
}  // namespace brenmoor
