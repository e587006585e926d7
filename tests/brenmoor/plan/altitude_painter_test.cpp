// The terrain profile painter drawn into an image surface and probed by pixel: the scale, the colour
// of each stretch against the planned altitude, the labels, and the profiles that have no scale of
// their own (one value, flat terrain, unknown elevations). Also the five-figure row of a leg.

#include "brenmoor/plan/altitude_painter.h"

#include <gtest/gtest.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "brenmoor/data/altitude_profile.h"
#include "brenmoor/destination/destination_calculations.h"
#include "brenmoor/plan/plan_figures.h"

namespace brenmoor {
namespace {

constexpr int kW = 400, kH = 100;

struct Drawn {
  Cairo::RefPtr<Cairo::ImageSurface> surface;
  double chartWidth = 0;

  std::uint32_t at(int x, int y) const {
    surface->flush();
    const auto* row = surface->get_data() + y * surface->get_stride();
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  // Whether a pixel within two pixels of (x, y) has the colour.
  bool near(int x, int y, std::uint32_t argb) const {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const int px = x + dx, py = y + dy;
        if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
        if (at(px, py) == argb) return true;
      }
    }
    return false;
  }
  bool anyOf(std::uint32_t argb, int x0 = 0, int x1 = kW) const {
    for (int y = 0; y < kH; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (at(x, y) == argb) return true;
      }
    }
    return false;
  }
};

Drawn draw(const AltitudePainter& painter) {
  Drawn d;
  d.surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, kW, kH);
  auto cr = Cairo::Context::create(d.surface);
  painter.paint(cr, kW, kH);
  cr->select_font_face("Sans", Cairo::FONT_SLANT_NORMAL, Cairo::FONT_WEIGHT_NORMAL);
  cr->set_font_size(AltitudePainter::kFontSize);
  Cairo::TextExtents te;
  cr->get_text_extents("88888", te);
  d.chartWidth = kW - te.x_advance;
  return d;
}

TEST(AltitudePainterTest, ScaleAndColoursFollowThePlannedAltitude) {
  // 1000, 1250, 900 ft at 1200 ft: the scale runs 900 to 1300; the first stretch clears at its
  // start, the second at its end, so both are blue.
  AltitudePainter p({1000, 1250, 900}, 1200, {});
  EXPECT_EQ(p.minAltitude, 900);
  EXPECT_EQ(p.maxAltitude, 1300);
  EXPECT_EQ(p.length, 3);
  const Drawn d = draw(p);
  const double step = d.chartWidth / 2;
  const auto y = [](double v) { return static_cast<int>(kH - (v - 900) * kH / 400.0); };
  // Midpoints of the two stretches.
  EXPECT_TRUE(d.near(static_cast<int>(step / 2), (y(1000) + y(1250)) / 2, AltitudePainter::kClear));
  EXPECT_TRUE(d.near(static_cast<int>(step * 1.5), (y(1250) + y(900)) / 2, AltitudePainter::kClear));
  EXPECT_FALSE(d.anyOf(AltitudePainter::kBlocked));
}

TEST(AltitudePainterTest, TerrainAtOrAboveTheAltitudeIsOrange) {
  AltitudePainter p({3000, 3400, 3100, 3000}, 3000, {});
  const Drawn d = draw(p);
  EXPECT_TRUE(d.anyOf(AltitudePainter::kBlocked));
  EXPECT_FALSE(d.anyOf(AltitudePainter::kClear));
}

TEST(AltitudePainterTest, WritesTheScaleWhiteOnBlackAtTheRightEdge) {
  AltitudePainter p({1000, 1250, 900}, 1200, {});
  const Drawn d = draw(p);
  // Right of the chart only the two scale labels are drawn: white text on a black ground, at the
  // top and at the bottom, nothing in between.
  const int x0 = static_cast<int>(std::ceil(d.chartWidth)) + 1;
  bool topWhite = false, topBlack = false, middle = false;
  for (int y = 0; y < 12; ++y) {
    for (int x = x0; x < kW; ++x) {
      const std::uint32_t px = d.at(x, y);
      // Glyph pixels: opaque and light grey to white (the text is smoothed).
      topWhite = topWhite || (px >> 24 == 0xFF && ((px >> 16) & 0xFF) > 0x80 && (px & 0xFF) > 0x80);
      topBlack = topBlack || d.at(x, y) == 0xFF000000;
    }
  }
  for (int y = 30; y < 70; ++y) {
    for (int x = x0; x < kW; ++x) middle = middle || d.at(x, y) != 0;
  }
  EXPECT_TRUE(topWhite);
  EXPECT_TRUE(topBlack);
  EXPECT_FALSE(middle);
}

TEST(AltitudePainterTest, DestinationLabelsStandAtTheirDistanceAndAFifthApart) {
  // Eleven values, one per mile; B lies 5 miles on, C one mile after B (closer than a fifth of the
  // chart, so no label), D three miles after C; E has no figures and is skipped.
  const auto at = [](const char* id, std::optional<double> miles) {
    auto d = std::make_shared<Destination>(id, "YRNAV-WP", id, Coordinate{0, 0});
    if (miles) {
      d->calculations = std::make_shared<DestinationCalculations>(nullptr, d, 100, 10, std::nullopt, std::nullopt, 3000);
      d->calculations->distance = *miles;
    }
    return d;
  };
  AltitudePainter p(std::vector<double>(11, 100), 3000, {at("B", 5), at("C", 1), at("E", std::nullopt), at("D", 3)});
  const Drawn d = draw(p);
  const double step = d.chartWidth / 10;
  const auto labelAt = [&](double x) {
    for (int y = kH - 14; y < kH - 3; ++y) {
      if (d.at(static_cast<int>(x) + 1, y) == 0xFF000000) return true;
    }
    return false;
  };
  EXPECT_FALSE(labelAt(1 * step));
  EXPECT_TRUE(labelAt(5 * step));
  EXPECT_FALSE(labelAt(6 * step));
  EXPECT_TRUE(labelAt(9 * step));
}

TEST(AltitudePainterTest, ProfilesWithoutAScaleOfTheirOwnDrawSafely) {
  const double unknown = data::AltitudeProfile::kUnknown;
  struct Case {
    const char* name;
    std::vector<double> values;
    double altitude;
    bool clear, blocked;
  };
  const Case cases[] = {
      {"empty", {}, 3000, false, false},
      {"one value below", {1200}, 3000, true, false},
      {"one value above", {3500}, 3000, false, true},
      {"flat sea level", {0, 0, 0, 0}, 3000, true, false},
      {"flat at a hundred", {500, 500, 500}, 300, false, true},
      {"all unknown", {unknown, unknown, unknown}, 3000, false, false},
      {"some unknown", {unknown, 1000, 1100, unknown}, 3000, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AltitudePainter p(c.values, c.altitude, {});
    EXPECT_TRUE(std::isfinite(p.minAltitude));
    EXPECT_TRUE(std::isfinite(p.maxAltitude));
    const Drawn d = draw(p);
    EXPECT_EQ(d.anyOf(AltitudePainter::kClear), c.clear);
    EXPECT_EQ(d.anyOf(AltitudePainter::kBlocked), c.blocked);
  }
  // Unknown elevations stay out of the scale.
  AltitudePainter some({unknown, 1000, 1150, unknown}, 3000, {});
  EXPECT_EQ(some.minAltitude, 1000);
  EXPECT_EQ(some.maxAltitude, 1200);
}

TEST(PlanFiguresTest, FiveFiguresOfALeg) {
  EXPECT_EQ(PlanFigures::fields(nullptr), (std::array<std::string, 5>{"---", "---", "---", "--:--", "---"}));
  DestinationCalculations c(nullptr, nullptr, 100, 10, std::nullopt, std::nullopt, 3000);
  c.distance = 62.4;
  c.groundSpeed = 99.6;
  c.magneticHeading = 271.5;
  c.time = 3725;
  c.fuel = 6.2083;
  EXPECT_EQ(PlanFigures::fields(&c), (std::array<std::string, 5>{"62", "100", "272", "01:02", "6.2"}));
  // No solution of the wind triangle: heading, speed, time and fuel unknown.
  c.groundSpeed.reset();
  c.magneticHeading.reset();
  c.time.reset();
  c.fuel.reset();
  EXPECT_EQ(PlanFigures::fields(&c), (std::array<std::string, 5>{"62", "---", "---", "--:--", "---"}));
  EXPECT_EQ(PlanFigures::hoursMinutes(100 * 3600 + 59), "100:00");
  EXPECT_EQ(PlanFigures::hoursMinutes(59.6), "00:01");
}

}  // namespace
}  // namespace brenmoor
