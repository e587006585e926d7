// The flight display rendered into image surfaces and probed pixel by pixel, with the texts of each
// paint: attitude (roll turns the horizon the way a right bank shows it), ladder, tapes, vertical
// speed, angle of attack, heading dial, course pointer and glide path.

#include "brenmoor/instruments/pfd_painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "brenmoor/instruments/instrument_list.h"

namespace brenmoor {
namespace {

constexpr double kHeight = 800;
constexpr double kWidth = 560;  // 0.7 of the height

struct Rgb {
  int r, g, b;
};

// One paint of the record at the painter's size, with pixel probes in display units.
struct Painted {
  explicit Painted(const PfdData& data) : painter(data, kHeight, kWidth) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kWidth), static_cast<int>(kHeight));
    cairo_t* cr = cairo_create(surface);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  ~Painted() { cairo_surface_destroy(surface); }

  Rgb pixel(int x, int y) const {
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  }
  // The pixel at display units (x, y).
  Rgb at(double x, double y) const { return pixel(static_cast<int>(painter._x(x)), static_cast<int>(painter._y(y))); }
  // The brightest pixel within one pixel of the point: a thin line's own colour over a dark ground.
  Rgb brightestNear(double x, double y) const {
    const int px = static_cast<int>(painter._x(x)), py = static_cast<int>(painter._y(y));
    Rgb best{0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const Rgb c = pixel(px + dx, py + dy);
        if (c.r + c.g + c.b > best.r + best.g + best.b) best = c;
      }
    }
    return best;
  }
  // The texts drawn with their left edge at the display x (within a pixel) and their middle above
  // the display y `lowest`, in drawing order.
  std::vector<std::string> textsAt(double x, double lowest = -200) const {
    std::vector<std::string> out;
    for (const auto& t : painter.texts()) {
      if (std::fabs(t.x - painter._x(x)) < 1 && t.y < painter._y(lowest)) out.push_back(t.text);
    }
    return out;
  }

  PfdPainter painter;
  cairo_surface_t* surface;
};

bool isSky(Rgb c) { return c.r < 0x10 && c.g < 0x10 && c.b > 0x90; }
bool isGround(Rgb c) { return std::abs(c.r - 0x62) < 8 && std::abs(c.g - 0x46) < 8 && std::abs(c.b - 0x24) < 8; }
bool isWhite(Rgb c) { return c.r > 0xE0 && c.g > 0xE0 && c.b > 0xE0; }
bool isPurple(Rgb c) { return c.r > 0xC0 && c.g < 0x60 && c.b > 0xC0; }
bool isCyan(Rgb c) { return c.r < 0x20 && c.g > 0xA0 && c.b > 0xC0; }
bool isBlack(Rgb c) { return c.r < 0x10 && c.g < 0x10 && c.b < 0x10; }

std::string kind(Rgb c) {
  if (c.g > c.r + 30 && c.g > c.b + 30) return "green";
  if (c.r > 0x60 && c.g > 0x60 && c.b < c.g / 2) return "yellow";
  if (c.r > c.g + 40 && c.r > c.b + 40) return "red";
  if (std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12 && c.r > 0x30) return "grey";
  return "other";
}

TEST(PfdPainter, RightBankRaisesTheHorizonsRightEnd) {
  // Probes 30 x-units either side of the attitude centre, 5 y-units above and below it.
  struct Case {
    double roll;
    bool leftAboveSky, rightAboveSky, leftBelowSky, rightBelowSky;
  } cases[] = {
      {0, true, true, false, false},
      {30, true, false, true, false},    // right wing down: the horizon's right end stands high
      {-30, false, true, false, true},   // left wing down: its left end stands high
  };
  for (const auto& c : cases) {
    PfdData d;
    d.roll = c.roll;
    const Painted p(d);
    const auto sky = [&](double x, double y, bool expected) {
      const Rgb px = p.at(x, y);
      EXPECT_TRUE(expected ? isSky(px) : isGround(px))
          << "roll " << c.roll << " at (" << x << ", " << y << "): " << px.r << "," << px.g << "," << px.b;
    };
    sky(-30, 5, c.leftAboveSky);
    sky(30, 5, c.rightAboveSky);
    sky(-30, -5, c.leftBelowSky);
    sky(30, -5, c.rightBelowSky);
    // The bank pointer stays upright under the arc.
    EXPECT_TRUE(isWhite(p.at(0, 66.5))) << "roll " << c.roll;
  }

  // The scale's zero mark turns with the horizon: up and to the left in a right bank. A point inside
  // the mark (3 x-units right of its middle, 74 y-units up), turned 30° counter-clockwise.
  PfdData level, bank;
  bank.roll = 30;
  const Painted flat(level), banked(bank);
  const double ox = 3 * kWidth / 200, oy = -74 * kHeight / 200;  // pixels from the attitude centre
  const double a = -M_PI / 6;
  const int mx = static_cast<int>(flat.painter._x(0) + ox * std::cos(a) - oy * std::sin(a));
  const int my = static_cast<int>(flat.painter._y(0) + ox * std::sin(a) + oy * std::cos(a));
  EXPECT_TRUE(isWhite(banked.pixel(mx, my)));
  EXPECT_TRUE(isSky(flat.pixel(mx, my)));
}

TEST(PfdPainter, PitchMovesThePictureAndTheLadder) {
  struct Case {
    double pitch;
    std::vector<std::string> labels;
  } cases[] = {
      {0, {"10", "10"}},           // values -10 ... 15: only ±10 are labelled, the 0° line is not
      {20, {"10", "20", "30"}},    // values 10 ... 35
      {-20, {"30", "20", "10"}},   // values -32.5 ... -7.5, labelled by their size
  };
  for (const auto& c : cases) {
    PfdData d;
    d.pitch = c.pitch;
    const Painted p(d);
    EXPECT_EQ(p.textsAt(12, -60), c.labels) << "pitch " << c.pitch;
  }

  // Nose up 10°: the horizon moves 40 y-units down, so just below the centre is sky now.
  PfdData up;
  up.pitch = 10;
  const Painted p(up);
  EXPECT_TRUE(isSky(p.at(30, -20)));
  EXPECT_TRUE(isGround(p.at(30, -60)));
}

TEST(PfdPainter, TapesLabelTheirSteps) {
  PfdData d;
  d.airspeed = 12;
  d.pressureAltitude = 537;
  const Painted p(d);
  EXPECT_EQ(p.textsAt(-75), (std::vector<std::string>{"0", "10", "20", "30", "40", "12"}))
      << "labels from 0 up, none below, then the readout";
  EXPECT_EQ(p.textsAt(55),
            (std::vector<std::string>{"200", "300", "400", "500", "600", "700", "800", "537"}));
  // The readouts' black boxes at the tapes' middles.
  EXPECT_TRUE(isBlack(p.at(-52, 0.5)));
  EXPECT_TRUE(isBlack(p.at(83, 0.5)));

  PfdData low;
  low.pressureAltitude = 0;
  const Painted q(low);
  EXPECT_EQ(q.textsAt(55), (std::vector<std::string>{"-300", "-200", "-100", "00", "100", "200", "300", "0"}));
}

TEST(PfdPainter, NoMinusZeroAnywhere) {
  PfdData d;
  d.roll = -0.2;
  d.pitch = -0.3;
  d.yaw = -0.2;
  d.airspeed = -0.3;
  d.pressureAltitude = -0.4;
  d.verticalSpeed = -40;
  d.courseTo = -0.3;
  d.slip = -0.1;
  d.turnRate = -0.1;
  const Painted p(d);
  ASSERT_FALSE(p.painter.texts().empty());
  for (const auto& t : p.painter.texts()) {
    EXPECT_NE(t.text.rfind("-0", 0), 0u) << t.text;
    EXPECT_NE(t.text, "-") << "every value here is a number";
  }
  EXPECT_EQ(InstrumentList::wholeText(-0.5), "-1") << "halves away from zero";
  EXPECT_EQ(InstrumentList::wholeText(2.5), "3");
  EXPECT_EQ(InstrumentList::wholeText(NAN), "-");
}

TEST(PfdPainter, VerticalSpeedPointerAndDigit) {
  PfdData d;
  d.verticalSpeed = -1500;
  const Painted p(d);
  EXPECT_TRUE(isBlack(p.at(96, -22.5))) << "the pointer 22.5 y-units below the middle";
  EXPECT_FALSE(isBlack(p.at(96, 0)));
  const auto& texts = p.painter.texts();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const PfdPainter::Text& t) {
    return t.text == "5" && std::fabs(t.y - p.painter._y(-22.5)) < 1;
  }));

  d.verticalSpeed = 3000;
  const Painted q(d);
  EXPECT_TRUE(isBlack(q.at(96, 45))) << "beyond the scale's top, not held to it";
}

TEST(PfdPainter, AngleOfAttackMarksLightByThreshold) {
  // A point on each mark, bottom up, on its right half.
  const double marks[9][2] = {{-29, 6},  {-29, 9},  {-29, 12}, {-29, 15}, {-29, 18},
                              {-29, 20}, {-29, 23}, {-29, 26}, {-29, 29}};
  struct Case {
    double aoa;
    std::vector<std::string> colours;
  } cases[] = {
      {0, {"green", "grey", "grey", "grey", "grey", "grey", "grey", "grey", "grey"}},
      {0.3, {"green", "green", "green", "grey", "grey", "grey", "grey", "grey", "grey"}},
      {0.9, {"green", "green", "green", "yellow", "yellow", "yellow", "yellow", "red", "red"}},
  };
  for (const auto& c : cases) {
    PfdData d;
    d.aoa = c.aoa;
    const Painted p(d);
    std::vector<std::string> seen;
    for (const auto& m : marks) seen.push_back(kind(p.brightestNear(m[0], m[1])));
    EXPECT_EQ(seen, c.colours) << "aoa " << c.aoa;
  }
}

TEST(PfdPainter, HeadingCourseAndTurnRate) {
  PfdData d;
  d.yaw = 359.6;
  const Painted p(d);
  EXPECT_EQ(p.textsAt(-10), std::vector<std::string>{"360°"});
  EXPECT_EQ(p.textsAt(48), std::vector<std::string>{"0°"});

  // The course arrow straight up when the course is the heading, to the right a quarter turn on.
  PfdData ahead, right;
  ahead.yaw = ahead.courseTo = 40;
  right.yaw = 40;
  right.courseTo = 130;
  const Painted a(ahead), b(right);
  const double unit = kHeight / 200;
  const double cx = a.painter._x(0), cy = a.painter._y(-95);
  const int arrow = static_cast<int>(16.7 * unit);
  EXPECT_TRUE(isPurple(a.pixel(static_cast<int>(cx), static_cast<int>(cy) - arrow)));
  EXPECT_FALSE(isPurple(a.pixel(static_cast<int>(cx) + arrow, static_cast<int>(cy))));
  EXPECT_TRUE(isPurple(b.pixel(static_cast<int>(cx) + arrow, static_cast<int>(cy))));
  EXPECT_EQ(b.textsAt(48), std::vector<std::string>{"130°"});

  // Full deviation left puts the bar on the outermost left dot.
  PfdData left = ahead;
  left.courseDeviation = -5;
  const Painted l(left);
  EXPECT_TRUE(isPurple(l.at(-25, -90)));
  EXPECT_FALSE(isPurple(a.at(-25, -90)));

  // The turn-rate arc sweeps from the top, clockwise for a right turn.
  struct Turn {
    double rate;
    bool right, left;
  } turns[] = {{30, true, false}, {-30, false, true}, {0, false, false}};
  const double r = 30 * unit;
  const int rx = static_cast<int>(cx + r * std::sin(M_PI / 12)), lx = static_cast<int>(cx - r * std::sin(M_PI / 12));
  const int ry = static_cast<int>(cy - r * std::cos(M_PI / 12));
  for (const auto& t : turns) {
    PfdData td;
    td.turnRate = t.rate;
    const Painted tp(td);
    EXPECT_EQ(isPurple(tp.pixel(rx, ry)), t.right) << t.rate;
    EXPECT_EQ(isPurple(tp.pixel(lx, ry)), t.left) << t.rate;
  }
}

TEST(PfdPainter, GlidePathMarker) {
  struct Case {
    double angle;
    double markerY;  // display units; none above the drawing
    const char* colour;
  } cases[] = {{3, 0, "cyan"}, {3.7, -21, "purple"}, {2.3, 21, "purple"}, {3.2, -6, "cyan"}};
  for (const auto& c : cases) {
    PfdData d;
    d.glidePathAngle = c.angle;
    const Painted p(d);
    const Rgb px = p.at(47.5, c.markerY);
    EXPECT_TRUE(std::string(c.colour) == "cyan" ? isCyan(px) : isPurple(px)) << c.angle;
  }
  // No glide path: the marker lies above the top edge, nothing of it on the scale.
  const Painted none{PfdData{}};
  for (double y = -25; y <= 25; y += 0.5) {
    const Rgb px = none.at(47.5, y);
    EXPECT_FALSE(isCyan(px) || isPurple(px)) << y;
  }
}

TEST(PfdPainter, TextsAtAFortiethOfTheHeightWhateverTheSurface) {
  PfdData d;
  PfdPainter painter(d, 600, 420);
  EXPECT_DOUBLE_EQ(painter.textSize(), 15);
  // Painted on a surface twice its size, the display keeps its own measures.
  cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 840, 1200);
  cairo_t* cr = cairo_create(big);
  painter.paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(big);
  const auto& texts = painter.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(std::all_of(texts.begin(), texts.end(), [](const PfdPainter::Text& t) { return t.y < 600; }));
}

}  // namespace
}  // namespace brenmoor
