/*
 * Checks how an airport's raw database rows become a frequency list, a threshold coordinate for a
 * runway fix, and the extended runway lines drawn on a map. The helpers freq, runway and airport
 * build the rows and the destination in memory, and the static Airport functions are then called
 * on them. The map tests depend on two pieces of shared state: the units held by the
 * GeoCalculations singleton, which the fixture sets, and the wind direction source, which the last
 * test installs and clears again.
 */
#include "brenmoor/destination/airport.h"

#include <gtest/gtest.h>

#include "brenmoor/geo/geo_calculations.h"
#include "platform/async/testing/run_loop.h"

using brenmoor::Airport;
using brenmoor::AirportDestination;
using brenmoor::Coordinate;
using brenmoor::FrequencyRow;
using brenmoor::GeoCalculations;
using platform::db::Row;
using platform::db::Rows;

namespace {

Row freq(const std::string& type, const std::string& f) { return {{"Type", type}, {"Freq", f}}; }

// The position is fixed and the variation is 0, so expected headings equal those in the runway
// rows unless a test sets another variation.
AirportDestination airport(Rows frequencies = {}, Rows runways = {}, std::string ctaf = "", std::string unicom = "",
                           Rows awos = {}) {
  AirportDestination a("KXYZ", "AIRPORT", "TEST FIELD", Coordinate{40, -100});
  a.frequencies = std::move(frequencies);
  a.runways = std::move(runways);
  a.ctaf = std::move(ctaf);
  a.unicom = std::move(unicom);
  a.awos = std::move(awos);
  a.geoVariation = 0;
  return a;
}

TEST(AirportFrequencies, RowsInFixedOrderEachOnlyWhenItHasEntries) {
  struct Case {
    const char* name;
    AirportDestination airport;
    std::vector<FrequencyRow> expected;
  };
  std::vector<Case> cases;
  cases.push_back({"tower only", airport({freq("LCL/P", "118.5")}), {{"TWR", "118.5"}}});
  // Entries of one kind are joined by line breaks in input order, as in 128.8 before 119.1.
  // "ATIS/CLNC" goes under ATIS although it also contains CLNC, because ATIS is tested first.
  // "APCH/P" has no row of its own, and "lcl/p" and "GND/P " match nothing: case and trailing
  // space count.
  cases.push_back({"types tested in order",
                   airport({freq("LCL/P", "128.8"), freq("GND/P", "121.9"), freq("D-ATIS", "135.0"),
                            freq("ATIS/CLNC", "124.6"), freq("CD/P", "121.65"), freq("CLNC DEL", "121.8"),
                            freq("APCH/P", "120.6"), freq("LCL/P", "119.1"), freq("lcl/p", "1"), freq("GND/P ", "2")}),
                   {{"ATIS", "135.0\n124.6"}, {"TWR", "128.8\n119.1"}, {"GND", "121.9"}, {"CLNC", "121.65\n121.8"}}});
  cases.push_back({"single texts", airport({}, {}, "122.8", "122.95"), {{"CTAF", "122.8"}, {"UCOM", "122.95"}}});
  cases.push_back({"empty ctaf", airport({}, {}, "", "122.95"), {{"UCOM", "122.95"}}});
  // The numeric Freq and the null Type each make their row unreadable, so no TWR row appears and
  // only two stations are listed. An empty telephone is still readable text, which leaves the
  // space at the end of the AWOS-3 line.
  cases.push_back({"weather stations, unreadable rows skipped",
                   airport({{{"Type", std::string("LCL/P")}, {"Freq", std::int64_t{118}}}}, {}, "", "",
                           {{{"Type", std::string("ASOS")}, {"Frequency1", std::string("124.6")},
                             {"Telephone1", std::string("781-555-0100")}},
                            {{"Type", std::monostate{}}, {"Frequency1", std::string("1")}, {"Telephone1", std::string("2")}},
                            {{"Type", std::string("AWOS-3")}, {"Frequency1", std::string("119.025")},
                             {"Telephone1", std::string("")}}}),
                   {{"AUTO", "ASOS 124.6 781-555-0100\nAWOS-3 119.025 "}}});
  cases.push_back({"nothing", airport(), {}});
  for (const auto& c : cases) EXPECT_EQ(Airport::parseFrequencies(c.airport), c.expected) << c.name;
}

// Every column is text, numbers included, as the parsing under test expects. The defaulted columns
// are empty strings, not absent keys, so they exercise the handling of empty values.
Row runway(std::string le, std::string he, std::string leLat, std::string leLon, std::string heLat, std::string heLon,
           std::string heading = "", std::string length = "", std::string lePattern = "", std::string hePattern = "") {
  return {{"LEIdent", le},           {"HEIdent", he},           {"LELatitude", leLat},
          {"LELongitude", leLon},    {"HELatitude", heLat},     {"HELongitude", heLon},
          {"LEHeadingT", heading},   {"Length", length},        {"LEPattern", lePattern},
          {"HEPattern", hePattern}};
}

TEST(AirportRunwayThreshold, FixNamesARunwayEnd) {
  // Unreadable rows must not end the search: 04R and 15 both occur first in a bad row and again in
  // a good one, and the good one has to be found.
  Rows rows = {
      runway("04R", "22L", "bad", "-71.01", "42.375", "-70.99"),  // unreadable: skipped
      runway("09", "27", "40.0", "-100.01", "40.001", "-99.99"),
      runway("04R", "22L", "42.35", "-71.01", "42.375", "-70.99"),
      {{"LEIdent", std::int64_t{15}}, {"HEIdent", std::string("33")}},
      runway("15", "33", "1", "2", "3", "4"),
  };
  struct Case {
    std::string fix;
    std::optional<Coordinate> expected;
  };
  // An identifier matches when "RW" followed by it occurs in the fix, even with other characters
  // around it, as in XRW22L1. The whole identifier has to be there, so RW04 does not find 04R. The
  // coordinate returned is that of the named end: RW33 gives the HE pair 3, 4.
  const Case cases[] = {
      {"RW09", Coordinate{40.0, -100.01}},
      {"RW27", Coordinate{40.001, -99.99}},
      {"RW04R", Coordinate{42.35, -71.01}},
      {"XRW22L1", Coordinate{42.375, -70.99}},
      {"RW9", std::nullopt},    // not identifier 09
      {"RW04", std::nullopt},   // not 04R
      {"RW33", Coordinate{3, 4}},
      {"LUCOS", std::nullopt},
      {"RW", std::nullopt},
      {"rw09", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Airport::runwayThreshold(rows, c.fix), c.expected) << c.fix;
  }
  auto a = airport({}, rows);
  // The asynchronous form must give the same point as the direct lookup for the same rows.
  EXPECT_EQ(platform::testing::runTask(Airport::findCoordinatesFromRunway(a, "RW09")), (Coordinate{40.0, -100.01}));
}

class AirportRunwaysForMap : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The expected distances below are in nautical miles, so the units must be set before any test
    // here measures or draws a line.
    GeoCalculations::instance().setUnits(std::make_shared<brenmoor::UnitConversion>("Maritime"));
  }
  double distance(const Coordinate& a, const Coordinate& b) { return GeoCalculations::instance().calculateDistance(a, b); }
  double bearing(const Coordinate& a, const Coordinate& b) { return GeoCalculations::instance().calculateBearing(a, b); }
};

TEST_F(AirportRunwaysForMap, LinesOfBothEnds) {
  // The runway lies along the parallel at 40 degrees. Only the HE end has pattern "Y", so one
  // runway covers both pattern sides.
  auto a = airport({}, {runway("09", "27", "40.0", "-100.02", "40.0", "-99.98", "90", "6000", "", "Y")});
  auto lines = Airport::getRunwaysForMap(a, std::nullopt);
  ASSERT_EQ(lines.size(), 2u);
  // Each runway yields two entries, the HE end first. That entry carries the LE heading itself,
  // 90, and the LE entry the opposite, 90 + 180 = 270.
  const auto& he = lines[0];
  const auto& le = lines[1];
  EXPECT_EQ(he.ident, "27");
  EXPECT_EQ(he.heading, 90);
  EXPECT_EQ(le.ident, "09");
  EXPECT_EQ(le.heading, 270);
  // The HE line starts 4 units beyond the HE end, measured from the LE threshold, and runs
  // 6000 / 2000 + 4 = 7 units outwards.
  EXPECT_NEAR(distance({40.0, -100.02}, he.start), 4, 0.01);
  EXPECT_NEAR(distance(he.start, he.end), 7, 0.01);
  EXPECT_NEAR(bearing(he.start, he.end), 90, 0.1);
  // Right-hand pattern on the HE end: the base lies at h - 90 (north of an eastward line).
  EXPECT_NEAR(distance(he.end, he.base), 2, 0.01);
  EXPECT_NEAR(bearing(he.end, he.base), 0, 0.1);
  // Left-hand on the LE end: h' + 90 = 360, north again for a westward line.
  EXPECT_NEAR(distance({40.0, -99.98}, le.start), 4, 0.01);
  EXPECT_NEAR(bearing(le.start, le.end), 270, 0.1);
  EXPECT_NEAR(bearing(le.end, le.base), 0, 0.1);
  // Without a wind direction neither end may be marked as preferred.
  EXPECT_FALSE(he.best || le.best);
}

TEST_F(AirportRunwaysForMap, FallbacksOfMissingValues) {
  auto a = airport({}, {
                           runway("27L", "09R", "", "", "", ""),        // no heading, no length, no coordinates
                           runway("H1", "", "40.1", "-100", "", ""),   // no usable heading: no entries
                       });
  a.geoVariation = -14;
  auto lines = Airport::getRunwaysForMap(a, std::nullopt);
  // Only the first runway contributes, with its two ends; the second one must not leave a partial
  // entry.
  ASSERT_EQ(lines.size(), 2u);
  // With no heading column the number in the identifier is used: 27 * 10 - 14 = 256. The opposite
  // end adds 180 to that, giving 436.
  EXPECT_EQ(lines[0].heading, 256);  // 270 from "27L", plus the variation
  EXPECT_EQ(lines[1].heading, 436);  // not wrapped
  EXPECT_NEAR(distance(a.coordinate, lines[0].start), 4, 0.01);  // the airport's own point
  // The default length gives 1000 / 2000 + 4 = 4.5.
  EXPECT_NEAR(distance(lines[0].start, lines[0].end), 4.5, 0.01);  // length 1000 ft
}

TEST_F(AirportRunwaysForMap, PreferredEndForTheWind) {
  auto a = airport({}, {runway("09", "27", "40.0", "-100.02", "40.0", "-99.98", "90", "6000"),
                        runway("18", "36", "40.01", "-100", "39.99", "-100", "180", "4000")});
  // Collects every marked identifier, so a second marked end would also fail the comparison.
  auto marked = [](const std::vector<brenmoor::MapRunway>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.best) out.push_back(l.ident);
    }
    return out;
  };
  // Wind from 270: landing on 27 points into it; the entry with heading 90 is marked.
  EXPECT_EQ(marked(Airport::getRunwaysForMap(a, 270.0)), (std::vector<std::string>{"27"}));
  // Wind from 0 calls for the entry whose heading is 180, the reverse of the wind. That is the HE
  // entry of the second runway, 36.
  EXPECT_EQ(marked(Airport::getRunwaysForMap(a, 0.0)), (std::vector<std::string>{"36"}));
  // Wind from 135 is as good for landing on 09 (heading 270) as on 18 (heading 360): the first wins.
  EXPECT_EQ(marked(Airport::getRunwaysForMap(a, 135.0)), (std::vector<std::string>{"09"}));
  EXPECT_TRUE(marked(Airport::getRunwaysForMap(a, std::nullopt)).empty());

  // Through the METAR wind source: none without a METAR or without a numeric wind.
  Airport::setWindDirectionSource([](const std::string& station) -> std::optional<double> {
    if (station == "KXYZ") return 270.0;
    return std::nullopt;
  });
  // This overload takes no wind and asks the source, using the airport's locationID as the
  // station.
  EXPECT_EQ(marked(Airport::getRunwaysForMap(a)), (std::vector<std::string>{"27"}));
  a.locationID = "KVRB";
  EXPECT_TRUE(marked(Airport::getRunwaysForMap(a)).empty());
  // The source is static and would otherwise stay in force for later tests.
  Airport::setWindDirectionSource({});
}

}  // namespace
