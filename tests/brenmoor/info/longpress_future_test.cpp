// The point information screen's loader over the fixture navigation database, its title text and
// the choice of its tabs.

#include "brenmoor/info/longpress_future.h"

#include <gtest/gtest.h>

#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/geo/unit_conversion.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "tests/brenmoor/destination/navdb_fixture.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;

class LongPressFutureTest : public ::testing::Test {
 protected:
  // The unit setting lives in a process-wide instance, so each test sets it anew. The 14 expected
  // in the titles is a distance in nautical miles.
  void SetUp() override { GeoCalculations::instance().setUnits(std::make_shared<UnitConversion>("Maritime")); }
  // Lets database work still under way finish before the next test starts with a database of its
  // own.
  void TearDown() override { platform::testing::runUntilDatabaseQuiet(); }
};

TEST_F(LongPressFutureTest, ReadsThePlaceAsItsKindTheNearestVorsAndTheAirspace) {
  testing::TempNavDb db;
  auto pressed = std::make_shared<Destination>("KBOS", "AIRPORT", "LOGAN", Coordinate{42.3629444, -71.0063889});
  auto loader = std::make_shared<LongPressFuture>(pressed);
  // Before the read: a "GPS" point named by its coordinate.
  EXPECT_EQ(loader->destination->type, "GPS");
  EXPECT_EQ(loader->destination->facilityName, "GPS");
  // The loader does not take over the pressed place's "KBOS": until the read is done its
  // identifier is the coordinate text, which is how a caller can tell an unread place from a read
  // one.
  EXPECT_EQ(loader->destination->locationID, Destination::toSexagesimal(pressed->coordinate));
  EXPECT_FALSE(loader->vors);
  EXPECT_TRUE(loader->saa.empty());

  auto done = runTask(LongPressFuture::getAll(loader));
  // The task yields the very loader passed in, filled in place, not a new object.
  ASSERT_EQ(done, loader);
  // The read replaces the destination object itself: a plain "GPS" place before, an
  // AirportDestination with runways afterwards.
  auto airport = std::dynamic_pointer_cast<AirportDestination>(loader->destination);
  ASSERT_TRUE(airport) << "read again as an airport";
  EXPECT_EQ(airport->runways.size(), 5u);
  ASSERT_TRUE(loader->vors);
  ASSERT_EQ(loader->vors->size(), 4u);
  EXPECT_EQ(loader->vors->front()->locationID, "BOS");
  ASSERT_FALSE(loader->saa.empty());
  EXPECT_EQ(loader->saa.front().designator, "R-4102A");
}

TEST_F(LongPressFutureTest, TitleTexts) {
  // About 6.4 nm of latitude and 12.5 nm of longitude from the place below, together 14.07, shown
  // as 14.
  const Coordinate own{42.4699528, -71.2890306};
  struct Case {
    const char* name;
    std::optional<double> elevation;
    const char* begins;
    const char* ends;
  };
  // "SEVENTEEN LETTER" is exactly 16 characters and stays whole; one letter more is cut.
  // Elevations are rounded, 19.1 to 19 and 133.5 to 134, and without one the "; EL" part is
  // absent.
  const Case cases[] = {
      {"SEVENTEEN LETTER", std::nullopt, "SEVENTEEN LETTER (KBOS) 14 ", " of"},
      {"SEVENTEEN LETTERS", 19.1, "SEVENTEEN LETTER (KBOS) 14 ", " of; EL 19"},
      {"SHORT", 133.5, "SHORT (KBOS) 14 ", " of; EL 134"},
  };
  for (const auto& c : cases) {
    Destination place("KBOS", "AIRPORT", c.name, {42.3629444, -71.0063889});
    place.elevation = c.elevation;
    const std::string title = longPressTitle(place, place, own, -14.5);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text between the distance and the ending is not compared.
    EXPECT_EQ(title.rfind(c.begins, 0), 0u) << title;
    EXPECT_EQ(title.substr(title.size() - std::string(c.ends).size()), c.ends) << title;
  }
}

TEST_F(LongPressFutureTest, WhichTabsThereAre) {
  struct Case {
    const char* name;
    LongPressTabsIn in;
    std::vector<std::string> tabs;
  };
  // The flags are given by position, in the field order of LongPressTabsIn. The first one alone
  // brings both AD and NOTAM. The second row sets three flags but gains only two tabs, so one of
  // those flags has no effect without the first.
  const Case cases[] = {
      {"a fix without anything", {}, {"Main"}},
      {"a navaid with airspace and winds", {false, true, true, false, true}, {"Main", "SUA", "Wind"}},
      {"an airport without weather", {true, false, false, false, false}, {"Main", "AD", "NOTAM"}},
      {"an airport with everything", {true, true, true, true, true}, {"Main", "AD", "METAR", "NOTAM", "SUA", "Wind", "ST"}},
  };
  for (const auto& c : cases) {
    const auto shown = longPressTabs(c.in);
    std::vector<std::string> names;
    // The result has one entry per tab name at the same index, so collecting the names in index
    // order also checks the order of the tabs.
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i]) names.push_back(kLongPressTabNames[i]);
    }
    EXPECT_EQ(names, c.tabs) << c.name;
  }
}

}  // namespace
}  // namespace brenmoor
