// The own-ship painters rendered into image surfaces and probed pixel by pixel.

#include "brenmoor/map/map_painters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/brenmoor/painter_canvas.h"

namespace brenmoor {
namespace {

using test::Canvas;

std::shared_ptr<GdkPixbuf> solidIcon(int size, std::uint32_t rgba) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  gdk_pixbuf_fill(p, rgba);
  return std::shared_ptr<GdkPixbuf>(p, g_object_unref);
}

TEST(MapPaintersTest, PlaneDrawsTheIconInTheMiddleAndTheHeadingLineAboveIt) {
  const int w = 48, h = 400;
  Canvas c(w, h);
  Plane(solidIcon(96, 0x0000FFFF)).paint(c.cr, w, h);  // twice too large: scaled down to fit

  // The icon fills the 48 × 48 square at the middle of the box, and nothing beyond it.
  EXPECT_EQ(c.at(24, 200), 0xFF0000FFu);
  EXPECT_EQ(c.at(2, 177), 0xFF0000FFu);
  EXPECT_EQ(c.alpha(24, 226), 0) << "below the symbol";
  // The heading line runs from a quarter of the width above the symbol (y = 164) to the top, red at
  // its lower end and white at the top, at alpha 150.
  EXPECT_EQ(c.alpha(24, 170), 0) << "the gap between symbol and line";
  EXPECT_NEAR(c.alpha(24, 160), 150, 2);
  EXPECT_GT(c.red(24, 160), c.green(24, 160) + 80) << "reddish low end";
  EXPECT_NEAR(c.alpha(24, 2), 150, 2);
  EXPECT_NEAR(c.green(24, 2), c.red(24, 2), 12) << "whitish top";
  EXPECT_EQ(c.alpha(10, 100), 0) << "the line is 6 wide";
  EXPECT_GT(c.alpha(22, 100), 0);
}

TEST(MapPaintersTest, PlaneWithoutAnIconStillDrawsItsHeadingLine) {
  Canvas c(48, 300);
  Plane(nullptr).paint(c.cr, 48, 300);
  EXPECT_EQ(c.alpha(24, 150), 0);
  EXPECT_GT(c.alpha(24, 50), 0);
}

TEST(MapPaintersTest, NorthPointerPointsByTheVariationFromTheMapsNorth) {
  const struct {
    double variation;
    int onX, onY, offX, offY;
  } cases[] = {
      {0, 24, 10, 38, 24},   // straight up
      {90, 38, 24, 24, 10},  // east
      {-90, 10, 24, 38, 24},  // west
  };
  for (const auto& k : cases) {
    // Painted into a larger canvas: the pointer reaches half a box beyond its own.
    Canvas c(144, 144);
    cairo_translate(c.cr, 48, 48);
    NorthPainter(k.variation).paint(c.cr, 48, 48);
    EXPECT_GT(c.alpha(48 + k.onX, 48 + k.onY), 200) << k.variation;
    EXPECT_GT(c.red(48 + k.onX, 48 + k.onY), 200) << k.variation;
    EXPECT_EQ(c.alpha(48 + k.offX, 48 + k.offY), 0) << k.variation;
  }
  // The tip lies one box width from the centre.
  Canvas c(144, 144);
  cairo_translate(c.cr, 48, 48);
  NorthPainter(0).paint(c.cr, 48, 48);
  EXPECT_GT(c.alpha(72, 48 + 24 - 46), 0);
  EXPECT_EQ(c.alpha(72, 48 + 24 - 52), 0);
}

TEST(MapPaintersTest, WindBarbHasAFullBarbPerTenAndAHalfForFive) {
  // Wind from the north: the shaft goes up from the centre (96, 96) to the tip (96, 32); barbs run
  // to the left of it (towards −x).
  const struct {
    double speed;
    bool fullAtTip, halfAtTip, halfBelow, second;
  } cases[] = {
      {5, false, true, false, false},
      {15, true, true, false, false},  // full barb at the tip, half barb one step below
      {22, true, true, false, true},
      {0, false, false, false, false},
  };
  for (const auto& k : cases) {
    Canvas c(192, 192);
    cairo_translate(c.cr, 64, 64);
    WindBarbPainter(k.speed, 0).paint(c.cr, 64, 64);
    EXPECT_GT(c.alpha(96, 60), 0) << "shaft " << k.speed;
    const bool full = c.alpha(84, 32) > 0;  // 12 px left of the tip: only a full barb reaches
    const bool near = c.alpha(92, 32) > 0;  // 4 px left of the tip: a full or a half barb
    const bool halfOneDown = c.alpha(92, 40) > 0;
    const bool second = c.alpha(84, 40) > 0;
    EXPECT_EQ(full, k.fullAtTip) << k.speed;
    EXPECT_EQ(near, k.halfAtTip) << k.speed;
    if (k.speed == 15) {
      EXPECT_TRUE(halfOneDown && !second) << "the half barb one step down the shaft";
    }
    if (k.speed == 22) {
      EXPECT_TRUE(second) << "two full barbs";
    }
  }
}

// The barb drawn 64 × 64 in the middle of a larger canvas, so the shaft's far end (a full box width
// from the centre) stays on it. Canvas coordinates of the box centre: (96, 96).
struct Barb {
  explicit Barb(double speed, double direction) {
    cairo_translate(canvas.cr, 64, 64);
    WindBarbPainter(speed, direction).paint(canvas.cr, 64, 64);
  }
  bool inked(int x, int y) { return canvas.alpha(x, y) > 128; }
  Canvas canvas{192, 192};
};

TEST(MapPaintersTest, WindBarbCountsBySpeed) {
  // Wind from the north: the shaft runs up from the centre to (96, 32); barb i leaves the shaft at
  // y = 32 + 8i toward the left (full 15 px, half 7.5 px).
  struct Case {
    double speed;
    int full;
    bool half;
  };
  const Case cases[] = {{18, 1, true}, {22, 2, false}, {24, 2, true}, {5, 0, true}, {2, 0, false}, {0, 0, false}};
  for (const auto& c : cases) {
    Barb barb(c.speed, 0);
    EXPECT_TRUE(barb.inked(96, 60)) << c.speed << ": the shaft";
    EXPECT_FALSE(barb.inked(120, 60)) << c.speed;
    for (int i = 0; i < 4; ++i) {
      const int y = 32 + 8 * i;
      const bool full = i < c.full;
      const bool half = c.half && i == c.full;
      EXPECT_EQ(barb.inked(85, y), full) << c.speed << " knots, barb " << i << " (full)";
      EXPECT_EQ(barb.inked(91, y), full || half) << c.speed << " knots, barb " << i << " (half)";
    }
  }
}

TEST(MapPaintersTest, WindBarbShaftPointsWhereTheWindComesFrom) {
  Barb east(10, 90);
  EXPECT_TRUE(east.inked(140, 96));
  EXPECT_FALSE(east.inked(60, 96));
  EXPECT_FALSE(east.inked(96, 60));
  // From the east the barb leaves the shaft's end upward (toward -v, v pointing down).
  EXPECT_TRUE(east.inked(160, 86));
  EXPECT_FALSE(east.inked(160, 106));

  Barb southwest(10, 225);
  EXPECT_TRUE(southwest.inked(96 - 30, 96 + 30));
  EXPECT_FALSE(southwest.inked(96 + 30, 96 - 30));
  // Black.
  EXPECT_EQ(southwest.canvas.red(96 - 30, 96 + 30), 0);
}

TEST(MapPaintersTest, PixbufsBecomePremultipliedSurfaces) {
  auto icon = solidIcon(4, 0xFF000080);  // red at alpha 128
  auto s = surfaceFromPixbuf(icon.get());
  ASSERT_TRUE(s);
  cairo_surface_flush(s.get());
  const auto px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s.get()))[0];
  EXPECT_EQ(px >> 24, 128u);
  EXPECT_EQ((px >> 16) & 0xFF, 128u);
  EXPECT_EQ(surfaceFromPixbuf(nullptr), nullptr);
}

}  // namespace
}  // namespace brenmoor
