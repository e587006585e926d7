// The traffic marker and its pieces rendered into image surfaces and probed pixel by pixel.

#include "brenmoor/traffic/traffic_painters.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/brenmoor/traffic/traffic_test_support.h"

namespace brenmoor {
namespace {

using test::drain;
using test::ReportSpec;

struct Canvas {
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // 0xAARRGGBB, premultiplied as stored.
  std::uint32_t at(double x, double y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + static_cast<int>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(x)];
  }
  cairo_surface_t* surface;
  cairo_t* cr;
};

// A target 0.02° north of the own ship with the given level forced onto it.
std::shared_ptr<Traffic> targetWith(TrafficAlertLevel level, ReportSpec spec = {}) {
  spec.latitude = 0.02;
  auto t = test::target(spec, test::ownShipAt(0, 0));
  t->alertLevel = level;
  return t;
}

// The marker painted into a canvas of its size; symbol coordinates (x, y) map to the canvas at
// (anchor + (x, y) - (15, 15)).
struct Painted {
  explicit Painted(const TrafficIcon& icon)
      : icon(icon), canvas(static_cast<int>(icon.width), static_cast<int>(icon.height)) {
    icon.paint(canvas.cr);
  }
  std::uint32_t symbolAt(double x, double y) { return canvas.at(icon.anchorX + x - 15, icon.anchorY + y - 15); }
  TrafficIcon icon;
  Canvas canvas;
};

// A point of the symbol drawn tip down, turned clockwise by `degrees` about its centre (15, 15).
std::pair<double, double> turned(double x, double y, int degrees) {
  switch ((degrees % 360 + 360) % 360) {
    case 90:
      return {30 - y, x};
    case 180:
      return {30 - x, 30 - y};
    case 270:
      return {y, 30 - x};
    default:
      return {x, y};
  }
}

// Pixel centres of the symbol drawn tip down: one on its axis in the solid part toward the tip,
// and one in the empty notch between its arms.
constexpr double kSolidX = 15.5, kSolidY = 20.5, kNotchX = 15.5, kNotchY = 7.5;

constexpr std::uint32_t kCyan = 0xFF00BCD4, kOrange = 0xFFFF9800, kRed = 0xFFFF3535;

TEST(TrafficPaintersTest, TheSymbolTipFollowsTheTrackAndTheMapsTurn) {
  struct Case {
    const char* name;
    double track;
    bool northUp;
    double heading;
    int turn;  // clockwise from tip down
  };
  const std::vector<Case> cases = {
      {"track 90 north-up points east", 90, true, 0, 270},
      {"track 0 north-up points north", 0, true, 0, 180},
      {"track 90 in track-up with heading 90 points up", 90, false, 90, 180},
      {"track 180 north-up points south", 180, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportSpec s;
    s.track = c.track;
    Painted p(targetWith(TrafficAlertLevel::none, s)->getIcon(c.northUp, true, c.heading));
    const auto [sx, sy] = turned(kSolidX, kSolidY, c.turn);
    const auto [nx, ny] = turned(kNotchX, kNotchY, c.turn);
    EXPECT_EQ(p.symbolAt(sx, sy), kCyan) << "toward the tip";
    EXPECT_EQ(p.symbolAt(nx, ny) >> 24, 0u) << "the notch is empty";
  }
  // East is where the tip is for track 90 north-up: right of the centre, not left of it.
  ReportSpec east;
  east.track = 90;
  Painted p(targetWith(TrafficAlertLevel::none, east)->getIcon(true, true, 0));
  EXPECT_EQ(p.symbolAt(20.5, 14.5), kCyan);
  EXPECT_EQ(p.symbolAt(9.5, 14.5) >> 24, 0u);
}

TEST(TrafficPaintersTest, LevelsGiveTheirColourAndShape) {
  struct Case {
    TrafficAlertLevel level;
    std::uint32_t symbol;
    std::uint32_t aboveSymbol;  // (15, -7): inside both the circle and the square
    std::uint32_t corner;       // (-8, -8): inside the square only
  };
  const std::vector<Case> cases = {
      {TrafficAlertLevel::none, kCyan, 0, 0},
      {TrafficAlertLevel::advisory, kOrange, kOrange, 0},
      {TrafficAlertLevel::resolution, kRed, kRed, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toString(c.level));
    ReportSpec s;
    s.track = 90;
    Painted p(targetWith(c.level, s)->getIcon(true, true, 0));
    EXPECT_EQ(p.symbolAt(20.5, 14.5), c.symbol);
    EXPECT_EQ(p.symbolAt(15, -7), c.aboveSymbol);
    EXPECT_EQ(p.symbolAt(-8, -8), c.corner);
  }
}

TEST(TrafficPaintersTest, AGroundTargetIsAHalfTransparentBrownSymbolAlone) {
  ReportSpec s;
  s.airborne = false;
  s.track = 90;
  Painted p(targetWith(TrafficAlertLevel::advisory, s)->getIcon(true, true, 0));
  const std::uint32_t px = p.symbolAt(20.5, 14.5);
  EXPECT_NEAR(px >> 24, 128, 1);
  EXPECT_NEAR((px >> 16) & 0xFF, 0x83 / 2, 2) << "brown, premultiplied by its half opacity";
  EXPECT_EQ(p.symbolAt(15, -7), 0u) << "no alert shape";
  // Where the altitude box and the label box lie for an airborne target, nothing is drawn.
  Painted airborne(targetWith(TrafficAlertLevel::advisory)->getIcon(true, true, 0));
  for (auto [x, y] : {std::pair{26.0, 2.0}, std::pair{26.0, 50.0}}) {
    EXPECT_NE(airborne.canvas.at(airborne.icon.anchorX + x - 15, airborne.icon.anchorY + y - 15), 0u);
    EXPECT_EQ(p.canvas.at(p.icon.anchorX + x - 15, p.icon.anchorY + y - 15), 0u);
  }
}

TEST(TrafficPaintersTest, MutedSpeakerWhileAlertsAreOff) {
  auto t = targetWith(TrafficAlertLevel::none);
  Painted on(t->getIcon(true, true, 0));
  Painted off(t->getIcon(true, false, 0));
  EXPECT_EQ(on.symbolAt(4, 10), 0u);
  EXPECT_EQ(off.symbolAt(4, 10), 0xFF000000u) << "the speaker's body";
}

TEST(TrafficPaintersTest, VerticalStatusAndLabelTexts) {
  struct Case {
    const char* name;
    std::optional<double> altitudeDifference;
    std::optional<double> verticalSpeed;
    std::string text, arrow;
  };
  const std::vector<Case> cases = {
      {"250 ft above, climbing", -250, 640, "+03", "\u2191"},
      {"40 ft below, level", 40, 0, "00", ""},
      {"60 ft below", 60, 0, "-01", ""},
      {"500 ft below, descending", 500, -101, "-05", "\u2193"},
      {"100 ft/min is level", -1000, 100, "+10", ""},
      {"altitude unknown", std::nullopt, 640, "\u2014", "\u2191"},
      {"vertical speed unknown", -250, std::nullopt, "+03", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportSpec s;
    s.verticalSpeed = c.verticalSpeed;
    auto t = targetWith(TrafficAlertLevel::none, s);
    t->altitudeDifference = c.altitudeDifference;
    const TrafficVerticalStatusPainter painter(*t);
    EXPECT_EQ(painter.text(), c.text);
    EXPECT_EQ(painter.arrow(), c.arrow);
  }
  ReportSpec named;
  EXPECT_EQ(TrafficIdPainter(*targetWith(TrafficAlertLevel::none, named)).label(), "N123AB");
  ReportSpec unnamed;
  unnamed.callSign = "";
  unnamed.address = 0xABCD;
  EXPECT_EQ(TrafficIdPainter(*targetWith(TrafficAlertLevel::none, unnamed)).label(), "43981");
}

TEST(TrafficPaintersTest, PiecesAreRecordedOnceAndThenDrawnFromTheirImage) {
  drain();
  Canvas c(160, 64);
  // Two targets of the same level, air state and kind share one symbol picture.
  ReportSpec a, b;
  a.address = 1;
  b.address = 2;
  b.track = 200;
  const auto first = targetWith(TrafficAlertLevel::resolution, a);
  const auto second = targetWith(TrafficAlertLevel::resolution, b);
  const TrafficPainter symbolA(*first), symbolB(*second);
  EXPECT_FALSE(symbolB.shouldRepaint(symbolA));
  EXPECT_TRUE(symbolA.shouldRepaint(TrafficPainter(*targetWith(TrafficAlertLevel::advisory, a))));
  symbolA.paint(c.cr);
  const std::size_t pictures = AbstractCachedCustomPainter::cachedPictures();
  symbolB.paint(c.cr);
  EXPECT_EQ(AbstractCachedCustomPainter::cachedPictures(), pictures);

  // A new key: recorded at its first paint, drawn from the picture until the image is made.
  ReportSpec labelled;
  labelled.callSign = "NEWKEY1";
  const TrafficIdPainter label(*targetWith(TrafficAlertLevel::none, labelled));
  Canvas fromPicture(160, 64), fromImage(160, 64);
  EXPECT_EQ(label.paint(fromPicture.cr), AbstractCachedCustomPainter::Drawn::picture);
  EXPECT_EQ(AbstractCachedCustomPainter::cachedPictures(), pictures + 1);
  EXPECT_EQ(label.paint(c.cr), AbstractCachedCustomPainter::Drawn::picture);
  EXPECT_EQ(AbstractCachedCustomPainter::cachedPictures(), pictures + 1);
  drain();
  EXPECT_EQ(label.paint(fromImage.cr), AbstractCachedCustomPainter::Drawn::image);
  for (auto [x, y] : {std::pair{26, 50}, std::pair{30, 40}, std::pair{100, 30}}) {
    EXPECT_EQ(fromImage.at(x, y), fromPicture.at(x, y)) << "the image draws what the picture did at " << x << "," << y;
  }
  EXPECT_NE(fromPicture.at(26, 50), 0u);

  // The alert shape is always drawn from its picture.
  const AlertBoxPainter box(*first);
  box.paint(c.cr);
  drain();
  EXPECT_EQ(box.paint(c.cr), AbstractCachedCustomPainter::Drawn::picture);

  // Labels are keyed by their text: two call signs never share a picture.
  ReportSpec other;
  other.callSign = "NEWKEY2";
  const std::size_t labels = AbstractCachedCustomPainter::cachedPictures();
  TrafficIdPainter(*targetWith(TrafficAlertLevel::none, other)).paint(c.cr);
  EXPECT_EQ(AbstractCachedCustomPainter::cachedPictures(), labels + 1);
}

TEST(TrafficPaintersTest, TheCacheIsBounded) {
  Canvas c(8, 8);
  for (int i = 0; i < static_cast<int>(AbstractCachedCustomPainter::kCacheEntries) + 50; ++i) {
    ReportSpec s;
    s.callSign = "N" + std::to_string(i);
    TrafficIdPainter(*targetWith(TrafficAlertLevel::none, s)).paint(c.cr);
  }
  drain();
  EXPECT_EQ(AbstractCachedCustomPainter::cachedPictures(), AbstractCachedCustomPainter::kCacheEntries);
}

}  // namespace
}  // namespace brenmoor
