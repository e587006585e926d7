// The line runs against each other and against one pixel at a time: the four-pixel runs (SSE2) and
// the eight-pixel ones (AVX2) must leave every cell and every pixel bit for bit alike, and both
// must paint what the one-pixel arithmetic paints from the same distances.

#include "platform/map/line_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/map/pixel_ops.h"

using namespace platform::map;

namespace {

enum class Dest { Clear, Translucent, Opaque };

struct Case {
  std::string name;
  double ax, ay, bx, by, cx, cy;    // a join a → b → c (c = b: one segment)
  double outerRadius, innerRadius;  // 0: that colour is not drawn
  std::uint32_t outerArgb, innerArgb;
  Dest dest;
  int count;  // pixels a row, from x = 0
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr float kFar = std::numeric_limits<float>::infinity();

// A row's LineRow for segment a → b, as the canvas makes it.
LineRow rowOf(double ax, double ay, double bx, double by, int y) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  const double py = y + 0.5 - ay;
  return {float(0.5 - ax), float(py), float(dx), float(dy), float(len2 > 0 ? 1 / len2 : 0), float(py * dy)};
}

struct Pass {
  std::vector<float> cells;
  std::vector<std::uint32_t> pixels;
  int distanceDone = 0, paintDone = 0;
};

// Rows of the case through one kind of run: both segments' distances, then the colours.
Pass run(const Case& c, int rows, bool avx2, const std::vector<std::uint32_t>& dest) {
  Pass p;
  p.cells.assign(std::size_t(rows) * c.count, kFar);
  p.pixels = dest;
  const double reach = std::max(c.outerRadius, c.innerRadius) + 0.5;
  const LinePaint paint{pixels::premultiply(c.outerArgb), pixels::premultiply(c.innerArgb),
                        c.outerRadius > 0 ? float(c.outerRadius) + 0.5f : 0,
                        c.innerRadius > 0 ? float(c.innerRadius) + 0.5f : 0, float(reach * reach)};
  for (int y = 0; y < rows; ++y) {
    float* cell = p.cells.data() + std::size_t(y) * c.count;
    for (const LineRow& row : {rowOf(c.ax, c.ay, c.bx, c.by, y), rowOf(c.bx, c.by, c.cx, c.cy, y)}) {
      p.distanceDone = avx2 ? lineDistanceRunAvx2(row, cell, c.count) : lineDistanceRunSse2(row, cell, c.count);
    }
    std::uint32_t* out = p.pixels.data() + std::size_t(y) * c.count;
    // Twice, as where two spans of a line overlap: the second finds every cell painted already.
    for (int pass = 0; pass < 2; ++pass) {
      p.paintDone = avx2 ? linePaintRunAvx2(paint, cell, out, c.count) : linePaintRunSse2(paint, cell, out, c.count);
    }
  }
  return p;
}

std::vector<std::uint32_t> destination(const Case& c, int rows) {
  std::mt19937 rng(7);
  std::vector<std::uint32_t> d(std::size_t(rows) * c.count);
  for (std::uint32_t& px : d) {
    const std::uint32_t a = c.dest == Dest::Clear ? 0 : c.dest == Dest::Opaque ? 255 : 40 + rng() % 180;
    auto channel = [&] { return a ? rng() % (a + 1) : 0; };
    px = a << 24 | channel() << 16 | channel() << 8 | channel();
  }
  return d;
}

class LineRowsTest : public ::testing::TestWithParam<Case> {};

TEST_P(LineRowsTest, Sse2MatchesOnePixelAtATime) {
  const Case& c = GetParam();
  const int rows = int(std::ceil(std::max({c.ay, c.by, c.cy}) + std::max(c.outerRadius, c.innerRadius) + 3));
  const std::vector<std::uint32_t> dest = destination(c, rows);
  const Pass p = run(c, rows, false, dest);
  const int done = c.count & ~3;
  EXPECT_EQ(p.distanceDone, done);
  EXPECT_EQ(p.paintDone, done);
  // The distances, before painting reset them: run the distance pass alone again.
  Pass d;
  d.cells.assign(std::size_t(rows) * c.count, kFar);
  for (int y = 0; y < rows; ++y) {
    for (const LineRow& row : {rowOf(c.ax, c.ay, c.bx, c.by, y), rowOf(c.bx, c.by, c.cx, c.cy, y)}) {
      lineDistanceRunSse2(row, d.cells.data() + std::size_t(y) * c.count, c.count);
    }
  }
  const double reach = std::max(c.outerRadius, c.innerRadius) + 0.5;
  const float ro = float(c.outerRadius) + 0.5f, ri = float(c.innerRadius) + 0.5f;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < done; ++x) {
      const std::size_t i = std::size_t(y) * c.count + x;
      // Against the distance in double precision, to either segment.
      auto dist2 = [&](double ax, double ay, double bx, double by) {
        const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
        const double px = x + 0.5 - ax, py = y + 0.5 - ay;
        const double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0;
        return (px - t * dx) * (px - t * dx) + (py - t * dy) * (py - t * dy);
      };
      const double want = std::min(dist2(c.ax, c.ay, c.bx, c.by), dist2(c.bx, c.by, c.cx, c.cy));
      ASSERT_NEAR(d.cells[i], want, 1e-3 * std::max(1.0, want)) << "pixel " << x << ", " << y;
      EXPECT_EQ(p.cells[i], kFar) << "pixel " << x << ", " << y;
      // The colours as the canvas lays one pixel.
      std::uint32_t px = dest[i];
      const float d2 = d.cells[i];
      if (d2 < float(reach * reach)) {
        const float dd = std::sqrt(d2);
        if (c.outerRadius > 0 && std::min(1.0f, ro - dd) > 0) {
          pixels::blend(px, pixels::premultiply(c.outerArgb), std::min(1.0f, ro - dd));
        }
        if (c.innerRadius > 0 && std::min(1.0f, ri - dd) > 0) {
          pixels::blend(px, pixels::premultiply(c.innerArgb), std::min(1.0f, ri - dd));
        }
      }
      ASSERT_EQ(p.pixels[i], px) << "pixel " << x << ", " << y;
    }
    // The rest of the row is the caller's: untouched.
    for (int x = done; x < c.count; ++x) {
      const std::size_t i = std::size_t(y) * c.count + x;
      ASSERT_EQ(p.pixels[i], dest[i]) << "pixel " << x << ", " << y;
    }
  }
}

TEST_P(LineRowsTest, Avx2MatchesSse2BitForBit) {
  if (!pixels::hasAvx2()) GTEST_SKIP() << "this processor has no AVX2: the eight-pixel runs are not tried";
  const Case& c = GetParam();
  const int rows = int(std::ceil(std::max({c.ay, c.by, c.cy}) + std::max(c.outerRadius, c.innerRadius) + 3));
  const std::vector<std::uint32_t> dest = destination(c, rows);
  const Pass sse2 = run(c, rows, false, dest), avx2 = run(c, rows, true, dest);
  EXPECT_EQ(avx2.distanceDone, sse2.distanceDone);
  EXPECT_EQ(avx2.paintDone, sse2.paintDone);
  ASSERT_EQ(0, std::memcmp(avx2.cells.data(), sse2.cells.data(), sse2.cells.size() * sizeof(float)));
  for (std::size_t i = 0; i < sse2.pixels.size(); ++i) {
    ASSERT_EQ(avx2.pixels[i], sse2.pixels[i]) << "pixel " << i % c.count << ", " << i / c.count;
  }
  // And the distances alone (painting resets the cells): the same floats, bit for bit.
  for (int y = 0; y < rows; ++y) {
    std::vector<float> a(c.count, kFar), b(c.count, kFar);
    const LineRow row = rowOf(c.ax, c.ay, c.bx, c.by, y);
    lineDistanceRunSse2(row, a.data(), c.count);
    lineDistanceRunAvx2(row, b.data(), c.count);
    ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "row " << y;
  }
}

constexpr std::uint32_t kBlue = 0xFF2040C0, kWhite = 0xFFFFFFFF, kHalfRed = 0x80E02010, kFaintGreen = 0x3010C040;

INSTANTIATE_TEST_SUITE_P(
    Lines, LineRowsTest,
    ::testing::Values(
        Case{"FlatBorderedOpaqueOverClear", 3.2, 6.5, 60.7, 6.5, 60.7, 6.5, 3, 1.5, kWhite, kBlue, Dest::Clear, 67},
        Case{"SteepBorderedOverOpaque", 20.3, 1.1, 23.9, 40.6, 23.9, 40.6, 2.5, 1, kWhite, kBlue, Dest::Opaque, 45},
        Case{"DiagonalTranslucentOverTranslucent", 1.7, 2.2, 38.4, 30.9, 38.4, 30.9, 2, 1.2, kHalfRed, kFaintGreen,
             Dest::Translucent, 43},
        Case{"ShallowNoBorder", 0.4, 3.3, 77.1, 11.8, 77.1, 11.8, 0, 2.2, 0, kBlue, Dest::Opaque, 83},
        Case{"BorderOnly", 5.5, 20.25, 30.5, 4.75, 30.5, 4.75, 1.8, 0, kHalfRed, 0, Dest::Translucent, 37},
        Case{"JoinAtSharpAngle", 4.1, 4.2, 30.3, 25.6, 6.2, 28.8, 2.2, 1.1, kWhite, kHalfRed, Dest::Opaque, 39},
        Case{"Dot", 12.6, 9.4, 12.6, 9.4, 12.6, 9.4, 3.5, 2, kHalfRed, kBlue, Dest::Translucent, 29},
        Case{"ShortSegmentWideLine", 10.2, 10.8, 11.9, 12.1, 11.9, 12.1, 6, 4.5, kFaintGreen, kWhite, Dest::Clear, 31},
        Case{"FarOffCanvasLeft", -40.5, 5.5, -12.5, 9.5, -12.5, 9.5, 2, 1, kWhite, kBlue, Dest::Opaque, 21},
        Case{"LongAcrossTheRow", -300.25, 2.6, 1900.75, 14.1, 1900.75, 14.1, 1.5, 0.75, kWhite, kBlue,
             Dest::Translucent, 1283},
        Case{"FewerThanEight", 1.5, 1.5, 6.5, 4.5, 6.5, 4.5, 1, 0.5, kHalfRed, kBlue, Dest::Opaque, 6},
        Case{"FewerThanFour", 0.5, 0.5, 2.5, 3.5, 2.5, 3.5, 1, 0.5, kHalfRed, kBlue, Dest::Clear, 3}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
