// The measuring ruler: points only while active, and magnetic bearings and distances of its legs.

#include "brenmoor/map/ruler.h"

#include <gtest/gtest.h>

#include <memory>

#include "brenmoor/geo/geo_calculations.h"

namespace brenmoor {
namespace {

class RulerTest : public ::testing::Test {
 protected:
  void SetUp() override { GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime")); }
};

TEST_F(RulerTest, AddsPointsOnlyWhileActiveAndClearsOnInit) {
  Ruler r;
  r.setPointer({40, -100});
  EXPECT_TRUE(r.points.empty());
  EXPECT_EQ(r.change.value(), 0);
  r.start();
  EXPECT_TRUE(r.active);
  const auto c = r.change.value();
  r.setPointer({40, -100});
  r.setPointer({41, -100});
  EXPECT_EQ(r.change.value(), c + 2);
  EXPECT_EQ(r.getPoints(), (std::vector<Coordinate>{{40, -100}, {41, -100}}));
  EXPECT_EQ(r.points[0]->type, "GPS");
  r.init();
  EXPECT_FALSE(r.active);
  EXPECT_TRUE(r.points.empty());
  EXPECT_TRUE(r.getDistanceBearing().empty());
}

TEST_F(RulerTest, LegsGiveWholeDistancesAndMagneticBearingsFromTheLegsStart) {
  Ruler r;
  r.start();
  r.setPointer({40, -100});
  r.setPointer({41, -100});  // one degree north: 60 nm
  r.setPointer({41, -98.68});  // then about 60 nm east
  r.points[0]->geoVariation = -10;  // 10 W: magnetic = true + 10
  r.points[1]->geoVariation = 5;
  const auto legs = r.getDistanceBearing();
  ASSERT_EQ(legs.size(), 2u);
  EXPECT_EQ(legs[0], (std::pair<int, int>{60, 10}));
  EXPECT_EQ(legs[1].first, 60);
  EXPECT_EQ(legs[1].second, 85) << "true about 90, variation 5 E";
  // A point whose variation is not known yet counts as 0.
  r.points[0]->geoVariation.reset();
  EXPECT_EQ(r.getDistanceBearing()[0].second, 0);
}

TEST(RulerBearingTest, LabelsFoldIntoZeroTo360AndRoundUpToNorthAs360) {
  const struct {
    double trueBearing, variation;
    int label;
  } cases[] = {{0.4, 0.9, 360}, {359.5, 0, 360}, {359.4, 0, 359}, {10, 20, 350}, {350, -20, 10}, {-5, 0, 355},
               {0.2, 0, 0},     {274.6, 0, 275}, {720.2, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(magneticBearingLabel(c.trueBearing, c.variation), c.label) << c.trueBearing;
}

}  // namespace
}  // namespace brenmoor
