// The airport diagram painted into an image surface: headings from identifiers, surface colours,
// the variation line, where each runway and its labels go (crossings, runways without readable
// thresholds) and pixel probes of the painted lines and texts.

#include "brenmoor/info/runway_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "tests/brenmoor/painter_canvas.h"

namespace brenmoor {
namespace {

using platform::db::Row;
using platform::db::Rows;

constexpr std::uint32_t kText = 0xFFFF00FF;  // magenta: nothing else is
constexpr Coordinate kReference{42.36, -71.00};
constexpr int kSide = 960;

// Texts, as the database rows hold them, so that a case can also give an empty or unreadable
// threshold.
struct Ends {
  std::string leLat, leLon, heLat, heLon;
};

// Builds a row with the columns the painter reads. The optional ones are present but empty, which
// the text block treats as nothing to print.
Row runway(const std::string& le, const std::string& he, const std::string& length, const std::string& width,
           const std::string& surface, const Ends& ends, Row extra = {}) {
  Row r{{"LEIdent", le},         {"HEIdent", he},         {"Length", length},       {"Width", width},
        {"Surface", surface},    {"LELatitude", ends.leLat}, {"LELongitude", ends.leLon}, {"HELatitude", ends.heLat},
        {"HELongitude", ends.heLon}, {"LEPattern", ""},   {"HEPattern", ""},        {"LELights", ""},
        {"HELights", ""},        {"LEILS", ""},           {"HEILS", ""},            {"LEVGSI", ""},
        {"HEVGSI", ""}};
  // Applied last, so a value in extra replaces the empty default of the same column.
  for (auto& [k, v] : extra) r[k] = v;
  return r;
}

// West-east and north-south runways of 0.02° through the reference point: on a 960 square they run
// from x 240 to 720 at y 480, and from y 240 to 720 at x 480.
const Ends kEastWest{"42.36", "-71.01", "42.36", "-70.99"};
// LE is the northern end, and y grows downwards, so LE lies at y 240 and HE at 720. A degree of
// longitude is drawn as long as a degree of latitude, which is why both runways measure 480
// pixels.
const Ends kNorthSouth{"42.37", "-71.00", "42.35", "-71.00"};

// Un-premultiplied colour and alpha of a pixel.
struct Pixel {
  int a, r, g, b;
};
// Reads a packed value with alpha in the top byte. Asphalt's red 97 at alpha 204 is stored as
// about 78, and 78 * 255 / 204 gives 97 again; the integer steps lose a little, hence the
// tolerance of 3 in the colour checks.
Pixel pixel(test::Canvas& c, int x, int y) {
  const std::uint32_t v = c.at(x, y);
  const int a = static_cast<int>(v >> 24);
  // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
  // division by zero.
  if (a == 0) return {0, 0, 0, 0};
  auto un = [a](int p) { return p * 255 / a; };
  return {a, un((v >> 16) & 0xFF), un((v >> 8) & 0xFF), un(v & 0xFF)};
}
// Faint edge pixels of the letters are not counted. The greys of the runways cannot pass, because
// their red equals their green and stays below 180.
bool isText(const Pixel& p) { return p.a > 100 && p.r > 180 && p.b > 180 && p.g < 90; }
// Both corners belong to the box, so neighbouring boxes must not share an edge column or row.
int textPixels(test::Canvas& c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) n += isText(pixel(c, x, y)) ? 1 : 0;
  }
  return n;
}

TEST(RunwayPainterTest, HeadingsFromIdentifiers) {
  struct Case {
    const char* ident;
    std::optional<double> variation;
    double heading;
  };
  // A leading number counts ten degrees each and the variation is added: 09 with -14.5 gives 75.5.
  // The sum is not wrapped, so 36L with 3 is 363, and 36 alone stays 360. Compass letters have
  // headings of their own; other texts count as 0, to which the variation is still added, as H1
  // with 2 shows.
  const Case cases[] = {
      {"36L", std::nullopt, 360}, {"36L", 3.0, 363}, {"9L", std::nullopt, 90}, {"09", -14.5, 75.5},
      {"27R", 0.0, 270},          {"1", std::nullopt, 10}, {"NE", std::nullopt, 45}, {"N", std::nullopt, 0},
      {"E", std::nullopt, 90},    {"SE", std::nullopt, 135}, {"S", std::nullopt, 180}, {"SW", std::nullopt, 225},
      {"W", std::nullopt, 270},   {"NW", std::nullopt, 315}, {"H1", 2.0, 2}, {"", std::nullopt, 0},
      {"XY", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(RunwayPainter::getRunwayHeadingFromIdent(c.ident, c.variation), c.heading) << c.ident;
  }
}

TEST(RunwayPainterTest, SurfaceColoursAndVariationTexts) {
  struct Surface {
    std::optional<std::string> text;
    std::uint32_t colour;
  };
  // Matching is case-sensitive and needs the full word, so "WATE" and "asph" fall back to grey. In
  // "ASPH-CONC" asphalt wins. Concrete and the fallback share the same grey.
  const Surface surfaces[] = {
      {"WATER", 0xFF2196F3}, {"WATE", 0xFF9E9E9E},      {"ASPH-CONC", 0xFF616161}, {"CONC-TRTD", 0xFF9E9E9E},
      {"TURF-G", 0xFF4CAF50}, {"DIRT", 0xFF795548},     {"SAND-GRVL", 0xFFFFE082}, {"asph", 0xFF9E9E9E},
      {"GR", 0xFF9E9E9E},    {"GRVL", 0xFF9E9E9E},      {std::nullopt, 0xFF9E9E9E},
  };
  for (const auto& s : surfaces) {
    Row row;
    // Without a text the column is left out of the row altogether, which is a different case from
    // an empty value.
    if (s.text) row["Surface"] = *s.text;
    EXPECT_EQ(RunwayPainter::runwayColorFromSurface(row), s.colour) << s.text.value_or("(missing)");
  }

  struct Variation {
    double value;
    const char* line;
    const char* direction;
  };
  // The degrees are cut, not rounded: -3.7 gives 3 and 14.9 gives 14. The letter follows the sign
  // of the uncut value, so 0.4 still reads E, while exactly 0 has no letter and keeps the space
  // after the degree sign.
  const Variation variations[] = {{-3.7, "VAR 3° W", "W"}, {0.4, "VAR 0° E", "E"}, {14.9, "VAR 14° E", "E"},
                                  {0, "VAR 0° ", ""}};
  for (const auto& v : variations) {
    EXPECT_EQ(RunwayPainter::variationLine(v.value), v.line) << v.value;
    EXPECT_EQ(RunwayPainter::getAirportVariationDirection(v.value), v.direction) << v.value;
  }
  EXPECT_EQ(RunwayPainter::getAirportVariationDirection(std::nullopt), "");
}

TEST(RunwayPainterTest, WhereRunwaysGo) {
  // 7291.2 ft is 0.02° of arc.
  struct Case {
    const char* name;
    Rows rows;
    // The drawn runways: row index and LE and HE ends in pixels.
    std::vector<std::array<double, 5>> drawn;
  };
  // With readable thresholds the length does not set the drawn line: 7000 ft still spans the full
  // 480 pixels. Without them the runway is centred on the reference point and its length counts:
  // 7291.2 ft is 1.2 nm or 0.02°, so 240 pixels to each side of 480. This fallback is used only
  // when the runway is the only one.
  const Case cases[] = {
      {"a runway with its thresholds", {runway("09", "27", "7000", "150", "ASPH", kEastWest)}, {{0, 240, 480, 720, 480}}},
      {"the only runway, thresholds all 0, placed east-west from its identifier",
       {runway("09", "27", "7291.2", "150", "ASPH", {"0", "0", "0", "0"})},
       {{0, 240, 480, 720, 480}}},
      {"the only runway, one threshold unreadable: placed from its identifier, never towards 0°, 0°",
       {runway("09", "27", "7291.2", "150", "ASPH", {"abc", "-71.01", "42.36", "-70.99"})},
       {{0, 240, 480, 720, 480}}},
      {"the only runway, thresholds missing, identifier 18: north-south",
       {runway("18", "36", "7291.2", "150", "TURF", {"", "", "", ""})},
       {{0, 480, 240, 480, 720}}},
      {"without thresholds beside another runway: left out",
       {runway("09", "27", "7291.2", "150", "ASPH", {"0", "0", "0", "0"}),
        runway("18", "36", "7000", "150", "ASPH", kNorthSouth)},
       {{1, 480, 240, 480, 720}}},
      {"length 0: left out", {runway("09", "27", "0", "150", "ASPH", kEastWest)}, {}},
      {"no thresholds and no length: left out", {runway("09", "27", "", "150", "ASPH", {"", "", "", ""})}, {}},
  };
  for (const auto& c : cases) {
    const RunwayPainter painter(c.rows, kReference, std::nullopt, kText);
    // The area is taller than wide, and the diagram's square keeps to the width of 960.
    const auto layout = painter.layout(kSide, kSide + 200);
    EXPECT_EQ(layout.side, kSide) << c.name;
    ASSERT_EQ(layout.runways.size(), c.drawn.size()) << c.name;
    for (std::size_t i = 0; i < c.drawn.size(); ++i) {
      const auto& r = layout.runways[i];
      const auto& e = c.drawn[i];
      // The row is the index in the input, not among the drawn runways: when the first runway is
      // left out, the remaining one still reports 1.
      EXPECT_EQ(r.row, static_cast<std::size_t>(e[0])) << c.name;
      EXPECT_NEAR(r.leX, e[1], 0.5) << c.name;
      EXPECT_NEAR(r.leY, e[2], 0.5) << c.name;
      EXPECT_NEAR(r.heX, e[3], 0.5) << c.name;
      EXPECT_NEAR(r.heY, e[4], 0.5) << c.name;
    }
  }
}

TEST(RunwayPainterTest, SizeLabelsSitOnTheLongestStretchWithoutCrossings) {
  {
    const RunwayPainter alone({runway("09", "27", "7000", "150", "ASPH", kEastWest)}, kReference, std::nullopt, kText);
    const auto l = alone.layout(kSide, kSide);
    ASSERT_EQ(l.runways.size(), 1u);
    // The free stretch is given as fractions of the runway from its LE end, so 0 to 1 means the
    // whole length and the label goes to 240 + 0.5 * 480 = 480.
    EXPECT_DOUBLE_EQ(l.runways[0].freeStart, 0);
    EXPECT_DOUBLE_EQ(l.runways[0].freeEnd, 1);
    EXPECT_NEAR(l.runways[0].labelX, 480, 0.5) << "uncrossed: the middle";
  }
  // Crossed in its middle: the gaps [0, 0.5] and [0.5, 1] are equal, the first wins.
  const RunwayPainter crossed({runway("09", "27", "7000", "150", "ASPH", kEastWest),
                               runway("18", "36", "7001", "100", "CONC", kNorthSouth)},
                              kReference, std::nullopt, kText);
  // The label goes to the middle of the free stretch, here a quarter of the way from LE: 240 +
  // 0.25 * 480 = 360. For the north-south runway that is y 360, as its LE end is at the top.
  const auto l = crossed.layout(kSide, kSide);
  ASSERT_EQ(l.runways.size(), 2u);
  EXPECT_NEAR(l.runways[0].freeEnd, 0.5, 1e-9);
  EXPECT_NEAR(l.runways[0].labelX, 360, 0.5);
  EXPECT_NEAR(l.runways[0].labelY, 480, 0.5);
  EXPECT_NEAR(l.runways[1].labelY, 360, 0.5);
  EXPECT_EQ(l.runways[0].sizeLabel, "7000x150\n");

  test::Canvas canvas(kSide, kSide);
  crossed.paint(canvas.cr, kSide, kSide);
  // The lines in their surface colours at 80 %: asphalt dark grey, concrete grey.
  const Pixel asphalt = pixel(canvas, 300, 480);
  EXPECT_NEAR(asphalt.a, 204, 3);
  EXPECT_NEAR(asphalt.r, 0x61, 3);
  const Pixel concrete = pixel(canvas, 480, 600);
  EXPECT_NEAR(concrete.a, 204, 3);
  EXPECT_NEAR(concrete.r, 0x9E, 3);
  EXPECT_EQ(pixel(canvas, 300, 440).a, 0) << "nothing beside the runway";
  // The east-west runway's size label stands just above its line at a quarter of its length, not
  // in the middle.
  EXPECT_GT(textPixels(canvas, 335, 462, 385, 478), 10);
  // A box of the same size as the one before, moved 120 pixels to the crossing, where the label of
  // an uncrossed runway would stand.
  EXPECT_EQ(textPixels(canvas, 455, 462, 505, 478), 0);
  // Each identifier stands beyond its own threshold: 09 west of the west end, 27 east of the east end.
  EXPECT_GT(textPixels(canvas, 220, 468, 239, 492), 5);
  // The boxes stop one pixel short of the thresholds at x 240 and 720, so a label drawn over the
  // line's end would not count.
  EXPECT_GT(textPixels(canvas, 721, 468, 740, 492), 5);
  EXPECT_EQ(textPixels(canvas, 245, 484, 330, 500), 0) << "nothing below the line's west half";
}

TEST(RunwayPainterTest, TextBlockListsTheCoordinateVariationAndEachRunway) {
  // The third runway has length 0 and is missing from the text as well as from the drawing. Each
  // filled column adds its value and a space to its own end's line, empty ones add nothing, and a
  // pattern of "Y" is printed as RP.
  const Rows rows = {
      runway("04R", "22L", "10083", "150", "ASPH-CONC", kEastWest,
             {{"LELights", std::string("HIGH")}, {"HELights", std::string("HIGH")}, {"LEILS", std::string("ILS")},
              {"HEVGSI", std::string("P4L")}}),
      runway("09", "27", "7001", "150", "ASPH", kNorthSouth, {{"LEPattern", std::string("Y")}}),
      runway("14", "32", "0", "100", "ASPH", kNorthSouth),
  };
  const std::string coordinate = Destination::toSexagesimal(kReference);
  EXPECT_EQ(RunwayPainter(rows, kReference, -14.5, kText).layout(kSide, kSide).text,
            coordinate + "\nVAR 14° W\n\n" +
                "●04R HIGH ILS \n●22L HIGH P4L \n  10083x150 ASPH-CONC\n\n"
                "●09 RP \n●27 \n  7001x150 ASPH\n\n");
  // An absent variation drops its line entirely, unlike a variation of 0, which still has one.
  EXPECT_EQ(RunwayPainter({}, kReference, std::nullopt, kText).layout(kSide, kSide).text, coordinate + "\n\n")
      << "no runways and no variation: the coordinate alone";

  // The block is painted from a quarter of the side down, ten pixels in.
  test::Canvas canvas(kSide, kSide);
  // With no runways there are no identifiers or size labels, so all text pixels found belong to
  // the block. It starts at y 960 / 4 = 240, and nothing may appear down to y 230.
  RunwayPainter({}, kReference, 3.0, kText).paint(canvas.cr, kSide, kSide);
  EXPECT_GT(textPixels(canvas, 10, 240, 200, 260), 20);
  EXPECT_EQ(textPixels(canvas, 0, 0, kSide - 1, 230), 0);
}

}  // namespace
}  // namespace brenmoor
