// The TAF clock pie: the hourly list and the painter, rendered into image surfaces and probed.

#include "brenmoor/weather/time_segment_pie_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "brenmoor/weather/taf.h"
#include "tests/brenmoor/painter_canvas.h"

namespace brenmoor {
namespace {

using platform::DateTime;

// Times here all lie in March 2024, so a case gives only day, hour and minute. The result of
// fromUtcFields is dereferenced without a check, so pass only fields that form a real date.
DateTime utc(int day, int hour, int minute = 0) { return *DateTime::fromUtcFields(2024, 3, day, hour, minute); }

constexpr std::uint32_t kGreen = Taf::kVfrColor;
constexpr std::uint32_t kRed = Taf::kIfrColor;

// A 32 × 32 canvas probed at clock angles (degrees clockwise from the right) and distances from
// its centre.
struct Pie : test::Canvas {
  Pie() : Canvas(32, 32) {}
  // Rows grow downwards, so a growing angle runs clockwise like the hours, thirty degrees each: 3
  // o'clock is 0, 6 is 90, 9 is 180 and 12 is 270. For example (180, 13) reads pixel (3, 16), and
  // (255, 13), halfway between 11 and 12 o'clock, reads (12, 3).
  std::uint32_t atAngle(double degrees, double radius) {
    const double a = degrees * M_PI / 180;
    return at(static_cast<int>(std::floor(16 + radius * std::cos(a))),
              static_cast<int>(std::floor(16 + radius * std::sin(a))));
  }
};

TEST(TimeSegmentPieChartTest, HourlyList) {
  using Pairs = std::vector<DateTimeColorPair>;
  struct Case {
    const char* name;
    Pairs in;
    Pairs out;
  };
  // A filler hour takes the colour of the pair before it: between 05:00 green and 08:00 red come
  // 06:00 and 07:00 in green. Ninety minutes leave no filler, and a pair that goes back in time
  // stays where it stands, with the filling going on from it.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"one pair", {{utc(1, 5), kGreen}}, {{utc(1, 5), kGreen}}},
      {"three hours apart", {{utc(1, 5), kGreen}, {utc(1, 8), kRed}},
       {{utc(1, 5), kGreen}, {utc(1, 6), kGreen}, {utc(1, 7), kGreen}, {utc(1, 8), kRed}}},
      {"an hour and a half apart", {{utc(1, 5), kGreen}, {utc(1, 6, 30), kRed}}, {{utc(1, 5), kGreen}, {utc(1, 6, 30), kRed}}},
      {"not later", {{utc(1, 8), kGreen}, {utc(1, 5), kRed}, {utc(1, 7), kGreen}},
       {{utc(1, 8), kGreen}, {utc(1, 5), kRed}, {utc(1, 6), kRed}, {utc(1, 7), kGreen}}},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTimeColorPair::generateHourlySpacedList(c.in), c.out) << c.name;
}

TEST(TimeSegmentPieChartTest, NothingToShowPaintsNothing) {
  Pie c;
  PieChartPainter({}, {}).paint(c.cr, 32, 32, 6);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(c.at(x, y), 0u) << x << "," << y;
  }
}

TEST(TimeSegmentPieChartTest, OnlyTheEndShowsTheDiscAndTheHand) {
  Pie c;
  PieChartPainter({utc(13, 12)}, {Taf::kNoSegmentColor}).paint(c.cr, 32, 32, 3);  // hand to the right
  EXPECT_EQ(c.at(16, 3), 0xFFFFFFFFu) << "white disc";
  EXPECT_EQ(c.atAngle(180, 13), 0xFFFFFFFFu) << "no ring";
  EXPECT_EQ(c.at(0, 0), 0u) << "outside the disc";
  // The bare disc has 0xFF in its blue byte, so a low value here shows the dark hand.
  EXPECT_LT(c.at(26, 15) & 0xFF, 0xA0u) << "the hand";
}

// Twelve hours of the first segment from 18:00, then eighteen of the second: the outer ring holds
// 18:00 to 23:00, the middle ring midnight to 11:00, the inner ring noon to 23:00.
TEST(TimeSegmentPieChartTest, HoursGoRoundThreeRings) {
  Pie c;
  const PieChartPainter pie({utc(12, 18), utc(13, 6), utc(14, 0)}, {kGreen, kRed, kRed});
  // Thirty hours lie between 18:00 on the 12th and midnight on the 14th; the closing time is in
  // the list too, which makes 31.
  EXPECT_EQ(pie.hours().size(), 31u);
  pie.paint(c.cr, 32, 32, 6);  // the hand points down
  EXPECT_EQ(c.atAngle(180, 13), 0xFF00FF00u) << "outer ring, 21:00";
  EXPECT_EQ(c.atAngle(255, 13), 0xFF00FF00u) << "outer ring, 23:00";
  EXPECT_EQ(c.atAngle(0, 13), 0xFFFFFFFFu) << "outer ring, 03:00 is not on it";
  // The colour changes at 06:00, so on the middle ring 03:00 is still green and 09:00 already red.
  EXPECT_EQ(c.atAngle(0, 9), 0xFF00FF00u) << "middle ring, 03:00";
  EXPECT_EQ(c.atAngle(180, 9), 0xFFFF0000u) << "middle ring, 09:00";
  EXPECT_EQ(c.atAngle(0, 5), 0xFFFF0000u) << "inner ring, 15:00";
  EXPECT_EQ(c.atAngle(180, 5), 0xFFFF0000u) << "inner ring, 21:00";
  EXPECT_EQ(c.atAngle(0, 11), 0xFFFFFFFFu) << "between the rings";
  EXPECT_EQ(c.at(14, 16), 0xFFFFFFFFu) << "the centre";
  EXPECT_LT((c.at(16, 18) >> 16) & 0xFF, 0xA0u) << "the hand below the centre";
  EXPECT_EQ(c.at(0, 0), 0u);
}

TEST(TimeSegmentPieChartTest, MoreThanThirtySixHoursStopsAtTheThirdRing) {
  Pie c;
  PieChartPainter({utc(12, 0), utc(14, 6)}, {kGreen, kGreen}).paint(c.cr, 32, 32, 3);
  EXPECT_EQ(c.atAngle(0, 5), 0xFF00FF00u) << "the inner ring is painted";
  // This pixel lies two to the right of the centre, where a hand at 3 would run. The list spans 54
  // hours, more than three rings of twelve can hold.
  EXPECT_EQ(c.at(18, 16), 0xFFFFFFFFu) << "and no hand";
}

}  // namespace
}  // namespace brenmoor
