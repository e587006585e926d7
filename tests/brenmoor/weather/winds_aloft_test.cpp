// Winds-aloft records: group decoding, the wind between levels (fill of empty levels, the shorter
// turn, extrapolation above the top level), the level table and title.

#include "brenmoor/weather/winds_aloft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace brenmoor {
namespace {

constexpr double kKnots = 1.0;
constexpr double kMph = 1.15078;

TEST(WindsAloftTest, DecodeWindReadsGroups) {
  struct Case {
    const char* group;
    double unit;
    std::optional<int> direction, speed;
  };
  const Case cases[] = {
      {"9900", kKnots, 0, 0},            // light and variable
      {"9900+05", kKnots, 0, 0},
      {"2715", kKnots, 270, 15},
      {"2715+11", kKnots, 270, 15},      // temperature digits are not read
      {"7525", kKnots, 250, 125},        // 100 knots and more: direction + 50 tens
      {"731960", kKnots, 230, 119},
      {"5100", kKnots, 10, 100},
      {"5099", kKnots, 500, 99},         // below 51 tens nothing is added
      {"2715", kMph, 270, 17},           // 17.26
      {"7525", kMph, 250, 144},          // 143.85
      {"0013", kMph, 0, 15},             // 14.96
      {"271", kKnots, std::nullopt, std::nullopt},
      {"", kKnots, std::nullopt, std::nullopt},
      {"27AB", kKnots, std::nullopt, std::nullopt},
      {"+715", kKnots, std::nullopt, std::nullopt},
      {"27 5", kKnots, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto [direction, speed] = WindsAloft::decodeWind(c.group, c.unit);
    EXPECT_EQ(direction, c.direction) << c.group;
    EXPECT_EQ(speed, c.speed) << c.group;
  }
}

WindsAloft record(std::string w0k, std::string w3k, std::string w6k, std::string w9k = "3025",
                  std::string w12k = "3030", std::string w18k = "3040", std::string w24k = "3050",
                  std::string w30k = "3060", std::string w34k = "3070", std::string w39k = "3080") {
  WindsAloft w;
  w.station = "BHM06H";
  w.w0k = std::move(w0k);
  w.w3k = std::move(w3k);
  w.w6k = std::move(w6k);
  w.w9k = std::move(w9k);
  w.w12k = std::move(w12k);
  w.w18k = std::move(w18k);
  w.w24k = std::move(w24k);
  w.w30k = std::move(w30k);
  w.w34k = std::move(w34k);
  w.w39k = std::move(w39k);
  return w;
}

void expectWind(const WindsAloft& w, double altitude, std::optional<double> direction, std::optional<double> speed,
                double unit = kKnots) {
  const auto [d, s] = w.getWindAtAltitude(altitude, unit);
  ASSERT_EQ(d.has_value(), direction.has_value()) << altitude;
  ASSERT_EQ(s.has_value(), speed.has_value()) << altitude;
  if (direction) {
    EXPECT_NEAR(*d, *direction, 1e-9) << altitude;
  }
  if (speed) {
    EXPECT_NEAR(*s, *speed, 1e-9) << altitude;
  }
}

TEST(WindsAloftTest, WindBetweenLevels) {
  const auto w = record("2705", "2710", "2920");
  expectWind(w, 4500, 280, 15);
  expectWind(w, 3000, 270, 10);    // a level height takes the pair above it
  expectWind(w, 0, 270, 5);
  expectWind(w, -1, 0, 0);
  // 34,000 ft and above: between 34,000 and 39,000, extrapolating past the top.
  expectWind(w, 36500, 300, 75);
  expectWind(w, 44000, 300, 90);
  expectWind(w, 4500, 280, std::round(10 * kMph) + (std::round(20 * kMph) - std::round(10 * kMph)) / 2, kMph);
}

TEST(WindsAloftTest, DirectionsTurnTheShortWayRound) {
  struct Case {
    const char* lower;
    const char* upper;
    double altitude;
    double direction;
  };
  const Case cases[] = {
      {"3510", "0110", 4500, 0},     // 350° to 010°: through north
      {"0110", "3510", 4500, 0},
      {"3510", "0110", 3750, 355},
      {"0110", "3510", 3750, 5},
      {"3410", "0410", 5250, 25},    // 340° to 040° three quarters of the way: 025°
      {"0910", "2710", 4500, 180},   // exactly opposite: one way, not a jump
      {"2710", "2910", 4500, 280},
  };
  for (const auto& c : cases) {
    const auto w = record("", c.lower, c.upper);
    expectWind(w, c.altitude, c.direction, 10);
  }
  // 110° at 34,000 ft, 060° at 39,000 ft, read at 45,000 ft: the sum falls a rounding below 0°, and
  // the direction is north, never 360°.
  const auto w = record("", "2710", "2710", "3025", "3030", "3040", "3050", "3060", "1120", "0620");
  const auto [direction, speed] = w.getWindAtAltitude(45000, kKnots);
  ASSERT_TRUE(direction && speed);
  EXPECT_GE(*direction, 0);
  EXPECT_LT(*direction, 360);
  EXPECT_NEAR(*direction, 0, 1e-9);
}

TEST(WindsAloftTest, EmptyLevelsTakeTheNextLevelAbove) {
  // A high station: no surface group, no 3,000 or 6,000 ft group.
  const auto w = record("", "", "", "2530+00");
  expectWind(w, 0, 250, 30);
  expectWind(w, 7000, 250, 30);
  EXPECT_TRUE(w.w0k.empty() && w.w3k.empty()) << "the record keeps its groups as they came";
  const auto groups = w.filledGroups();
  EXPECT_EQ(groups[0], "2530+00");
  EXPECT_EQ(groups[2], "2530+00");

  // A Pacific record has nothing from 30,000 ft up.
  const auto pacific = record("", "2710", "2720", "2730", "2740", "2750", "2760", "", "", "");
  expectWind(pacific, 21000, 270, 55);
  expectWind(pacific, 24000, std::nullopt, std::nullopt);
  expectWind(pacific, 39000, std::nullopt, std::nullopt);
  // A group that does not decode on either side gives nothing.
  expectWind(record("", "2710", "27//"), 4000, std::nullopt, std::nullopt);
}

TEST(WindsAloftTest, LevelTableAndTitle) {
  auto w = record("", "2710", "2920+05");
  w.expiresMs = 1735185600000;  // 2024-12-26 04:00 UTC
  const auto rows = w.toList(kKnots);
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"00000", "270° @10 (2710)"}));
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"03000", "270° @10 (2710)"}));
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"06000", "290° @20 (2920+05)"}));
  EXPECT_EQ(rows[5].first, "15000");
  EXPECT_EQ(rows[5].second, "300° @35 (N/A)");
  EXPECT_EQ(rows[13], (std::pair<std::string, std::string>{"39000", "300° @80 (3080)"}));
  EXPECT_EQ(record("", "", "", "", "", "", "", "", "", "").toList(kKnots)[3].second, " @ ()");
  EXPECT_EQ(w.toString(), "BHM06H (Temps negative above 24000)\nValid till 260400Z");
}

TEST(WindsAloftTest, RowRoundTripAndMissingColumn) {
  auto w = record("2705", "", "2920");
  w.expiresMs = 1234;
  const auto row = w.toMap();
  const auto back = WindsAloft::fromMap(row);
  EXPECT_EQ(back->station, "BHM06H");
  EXPECT_EQ(back->expiresMs, 1234);
  EXPECT_EQ(back->w0k, "2705");
  EXPECT_EQ(back->w3k, "");
  EXPECT_EQ(back->w39k, "3080");
  auto broken = row;
  broken.erase("w24k");
  EXPECT_ANY_THROW(WindsAloft::fromMap(broken));
  broken = row;
  broken["w9k"] = std::int64_t{3025};
  EXPECT_ANY_THROW(WindsAloft::fromMap(broken));
}

}  // namespace
}  // namespace brenmoor
