// The plate painter into an image surface: the plate fitted into the box, the airport disc, the
// aircraft, its heading line and the magnetic-north pointer where the geo-reference puts them.

#include "brenmoor/plates/plate_painter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace brenmoor;

namespace {

constexpr std::uint32_t kPlate = 0x3366CC;
constexpr std::uint32_t kIcon = 0xFF00FF;

std::shared_ptr<GdkPixbuf> solid(int w, int h, guint32 rgba) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  gdk_pixbuf_fill(p, rgba);
  return std::shared_ptr<GdkPixbuf>(p, g_object_unref);
}

class Canvas {
 public:
  Canvas(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Canvas() { cairo_surface_destroy(surface_); }
  void paint(PlatePainter& painter) {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    painter.paint(cr, cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_));
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  // 0xAARRGGBB as stored (premultiplied).
  std::uint32_t argb(double x, double y) const {
    const auto* row = cairo_image_surface_get_data(surface_) +
                      static_cast<int>(std::lround(y)) * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[static_cast<int>(std::lround(x))];
  }
  std::uint32_t rgb(double x, double y) const { return argb(x, y) & 0xFFFFFF; }
  bool reddish(double x, double y) const {
    const std::uint32_t c = rgb(x, y);
    return ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 40 && ((c >> 16) & 0xFF) > (c & 0xFF) + 40;
  }

 private:
  cairo_surface_t* surface_;
};

// A 400 x 400 plate of one colour, 100 pixels a degree from 39 N, 98 W, with its airport at 38.9 N,
// 97.9 W (pixel 10, 10) and a magenta aircraft symbol of 64 x 64. In a 400 x 400 box the heading
// line starts 51.5 pixels ahead of the aircraft ((400 + 400) / 64 - 64 behind it).
struct Scene {
  PlateScene scene;
  Scene() {
    scene.plateImage = solid(400, 400, 0x3366CCFF);
    scene.ownshipIcon = solid(64, 64, 0xFF00FFFF);
    scene.geoReference = std::vector<double>{100, -100, -98, 39};
    scene.airport = Coordinate{38.9, -97.9};
    scene.latitude = 37;
    scene.longitude = -97;  // pixel 100, 200
    scene.heading = 90;
  }
  PlatePainter painter() {
    return PlatePainter([this] { return scene; });
  }
};

double rad(double degrees) { return degrees * std::numbers::pi / 180; }

}  // namespace

TEST(PlatePainter, NothingWithoutAPlateOrItsAirport) {
  Scene s;
  s.scene.airport.reset();
  auto painter = s.painter();
  Canvas canvas(400, 400);
  canvas.paint(painter);
  EXPECT_EQ(canvas.argb(200, 200), 0u) << "no airport: nothing";
  s.scene.airport = Coordinate{38.9, -97.9};
  s.scene.plateImage.reset();
  canvas.paint(painter);
  EXPECT_EQ(canvas.argb(200, 200), 0u) << "no picture: nothing";
}

TEST(PlatePainter, ThePlateIsFittedIntoTheBoxFromItsTopLeftCorner) {
  Scene s;
  s.scene.plateImage = solid(200, 100, 0x3366CCFF);
  s.scene.geoReference.reset();
  auto painter = s.painter();
  Canvas canvas(400, 400);  // the width limits: twice the picture
  canvas.paint(painter);
  EXPECT_EQ(canvas.rgb(2, 2), kPlate);
  EXPECT_EQ(canvas.rgb(397, 197), kPlate);
  EXPECT_EQ(canvas.argb(200, 205), 0u) << "below the fitted plate";
  EXPECT_EQ(canvas.rgb(100, 100), kPlate) << "no reference: no airport, no aircraft";
}

TEST(PlatePainter, AFourNumberPlateShowsTheAirportAndTheAircraftNorthUp) {
  Scene s;
  auto painter = s.painter();
  Canvas canvas(400, 400);
  canvas.paint(painter);

  const std::uint32_t airport = canvas.rgb(10, 10);
  EXPECT_GE((airport >> 8) & 0xFF, 0xB0u) << "a green disc over the plate";
  EXPECT_EQ(canvas.rgb(10, 30), kPlate) << "of radius 16";

  EXPECT_EQ(canvas.rgb(85, 215), kIcon) << "the aircraft at its position";
  EXPECT_EQ(canvas.rgb(60, 240), kPlate) << "and no larger than its symbol";
  // Heading 090 on a north-up plate: the heading line runs east, not north.
  EXPECT_TRUE(canvas.reddish(170, 200));
  EXPECT_NE(canvas.rgb(380, 200), kPlate) << "fading towards white far ahead";
  EXPECT_EQ(canvas.rgb(100, 100), kPlate);
  // No variation: the pointer points north, 64 pixels long.
  EXPECT_TRUE(canvas.reddish(100, 150));
  EXPECT_EQ(canvas.rgb(100, 120), kPlate);

  // 10 degrees east variation turns the pointer, not the aircraft.
  s.scene.variation = 10;
  canvas.paint(painter);
  EXPECT_TRUE(canvas.reddish(100 + 50 * std::sin(rad(10)), 200 - 50 * std::cos(rad(10))));
  EXPECT_EQ(canvas.rgb(100, 150), kPlate);
  EXPECT_TRUE(canvas.reddish(170, 200));
}

TEST(PlatePainter, ASixNumberPlateTurnsTheAircraftByThePlatesNorth) {
  // The same plate turned 30 degrees: north points 30 degrees right of up, and the aircraft
  // flying north is drawn along it.
  Scene s;
  const double t = rad(30), k = 100;
  const double a = k * std::cos(t), c = k * std::sin(t), b = k * std::sin(t), d = -k * std::cos(t);
  const double x0 = 200, y0 = 200, lat0 = 37, lon0 = -97;  // the aircraft lies at the centre
  s.scene.geoReference = std::vector<double>{2 * a, 2 * b, 2 * c, 2 * d, 2 * (x0 - a * lon0 - c * lat0),
                                             2 * (y0 - b * lon0 - d * lat0)};
  s.scene.heading = 0;
  auto painter = s.painter();
  Canvas canvas(400, 400);
  canvas.paint(painter);

  EXPECT_EQ(canvas.rgb(185, 215), kIcon);
  EXPECT_TRUE(canvas.reddish(200 + 80 * std::sin(t), 200 - 80 * std::cos(t))) << "heading line along plate north";
  EXPECT_FALSE(canvas.reddish(200, 120)) << "not straight up the picture";
  // A four-number plate with the same heading draws the line straight up.
  s.scene.geoReference = std::vector<double>{100, -100, -99, 39};
  canvas.paint(painter);
  EXPECT_TRUE(canvas.reddish(200, 120));
}

TEST(PlatePainter, AnUnknownHeadingStillDrawsTheAircraft) {
  Scene s;
  s.scene.heading = std::nan("");
  auto painter = s.painter();
  Canvas canvas(400, 400);
  canvas.paint(painter);
  EXPECT_EQ(canvas.rgb(85, 215), kIcon);
  EXPECT_TRUE(canvas.reddish(100, 120)) << "pointing up the plate";
}
