#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "map_test_support.h"
#include "platform/map/cluster_layer.h"
#include "platform/map/map_view.h"
#include "platform/map/pixel_canvas.h"
#include "platform/map/vector_layers.h"

using namespace platform::map;
using maptest::Canvas;

namespace {

constexpr std::uint32_t kBackground = 0xFF000000;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// A picture of w × h texels, texel(x, y) each, given row by row from the top.
template <class Texel>
cairo_surface_t* pictureOf(cairo_format_t format, int w, int h, Texel texel) {
  cairo_surface_t* picture = cairo_image_surface_create(format, w, h);
  cairo_surface_flush(picture);
  auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(picture));
  const int stride = cairo_image_surface_get_stride(picture) / 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) d[y * stride + x] = texel(x, y);
  }
  cairo_surface_mark_dirty(picture);
  return picture;
}

BoxPainter fill(std::uint32_t argb) {
  return [argb](cairo_t* cr, double w, double h) {
    setSourceArgb(cr, argb);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
  };
}

// A 400 × 400 view at zoom 10 over (0, 0) on a black background.
struct Scene {
  MapView view{MapViewOptions{{{0, 0}, 10, 0, 0, 20}, kBackground, {}}};
  Canvas canvas{400, 400};
  Scene() { view.resize(400, 400); }
  LatLng at(double x, double y) { return view.controller().camera().screenToLatLng({x, y}); }
  void paint() { view.paint(canvas.cr()); }
  std::uint32_t px(int x, int y) { return canvas.at(x, y); }
  // The frame painted twice: into `pixels` through the shared canvas, and into `cairo` through
  // Cairo alone (a context turned by half a turn takes no canvas), so `cairo` holds it upside down.
  void paintThroughCanvasAndCairo(Canvas& pixels, Canvas& cairo) {
    view.paint(pixels.cr());
    cairo_translate(cairo.cr(), 200, 200);
    cairo_rotate(cairo.cr(), M_PI);
    cairo_translate(cairo.cr(), -200, -200);
    view.paint(cairo.cr());
  }
};

Marker boxAt(LatLng p, double w, double h, Alignment a, std::uint32_t colour) {
  Marker m;
  m.point = p;
  m.width = w;
  m.height = h;
  m.alignment = a;
  m.paint = fill(colour);
  return m;
}

// Markers whose pictures Cairo copies one by one, each straight onto its context.
class CairoCopiedMarkers : public MapLayer {
 public:
  explicit CairoCopiedMarkers(std::vector<Marker> markers) : markers_(std::move(markers)), rasters_(markers_.size()) {}
  void paint(cairo_t* cr, const MapCamera& camera) override {
    for (std::size_t i = 0; i < markers_.size(); ++i) paintMarker(cr, markers_[i], camera, &rasters_[i]);
  }

 private:
  std::vector<Marker> markers_;
  std::vector<MarkerRaster> rasters_;
};

}  // namespace

TEST(MarkerLayer, AlignmentAndRotationRules) {
  struct Case {
    const char* what;
    double mapRotation;
    Alignment alignment;
    MarkerRotation rule;
    double ownRotation;
    std::vector<std::pair<int, int>> painted, clear;
  };
  const std::vector<Case> cases = {
      {"centred", 0, Alignment::Center, MarkerRotation::WithMap, 0, {{200, 200}, {209, 204}}, {{212, 200}, {200, 207}}},
      {"below-right puts the top-left corner on the point", 0, Alignment::BelowRight, MarkerRotation::WithMap, 0,
       {{205, 205}, {219, 209}}, {{195, 195}, {205, 195}, {195, 205}}},
      {"above-right", 0, Alignment::AboveRight, MarkerRotation::WithMap, 0, {{205, 195}}, {{205, 205}}},
      {"below-left", 0, Alignment::BelowLeft, MarkerRotation::WithMap, 0, {{195, 205}}, {{205, 205}}},
      {"turns with a map turned 90° clockwise: below-right ends up below-left", 90, Alignment::BelowRight,
       MarkerRotation::WithMap, 0, {{195, 205}, {192, 218}}, {{205, 205}}},
      {"upright keeps to the screen whatever the map does", 90, Alignment::BelowRight, MarkerRotation::Upright, 0,
       {{205, 205}}, {{195, 205}}},
      {"own rotation turns the box about its centre", 0, Alignment::Center, MarkerRotation::WithMap,
       std::numbers::pi / 2, {{200, 208}, {200, 192}}, {{208, 200}}},
      {"the map's turn and the own turn add up", -90, Alignment::Center, MarkerRotation::WithMap,
       std::numbers::pi / 2, {{208, 200}}, {{200, 208}}},
  };
  for (const auto& c : cases) {
    Scene s;
    s.view.controller().rotate(c.mapRotation);
    Marker m = c.alignment == Alignment::Center ? boxAt({0, 0}, 20, 10, c.alignment, kRed)
                                                : boxAt({0, 0}, 20, 10, c.alignment, kRed);
    m.rotationRule = c.rule;
    m.rotation = c.ownRotation;
    s.view.setLayers({std::make_shared<MarkerLayer>(std::vector<Marker>{m})});
    s.paint();
    for (auto [x, y] : c.painted) EXPECT_EQ(s.px(x, y), kRed) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.clear) EXPECT_EQ(s.px(x, y), kBackground) << c.what << " at " << x << "," << y;
    // The hit test agrees with what was drawn.
    auto g = std::make_shared<MarkerGestures>();
    m.gestures = g;
    MarkerLayer layer({m});
    for (auto [x, y] : c.painted) EXPECT_EQ(layer.hitTest({x + 0.5, y + 0.5}, s.view.controller().camera()), g) << c.what;
    for (auto [x, y] : c.clear) EXPECT_FALSE(layer.hitTest({x + 0.5, y + 0.5}, s.view.controller().camera())) << c.what;
  }
}

// A marker picture is painted once and copied after; what is copied must look like what its
// painter draws, straight or turned, on HiDPI surfaces and in translucent layers, including what
// the painter puts in the margin around the box, and markers must still stack in order.
TEST(MarkerLayer, CachedPicturesLookLikeTheirPainter) {
  struct Case {
    const char* what;
    double mapRotation;
    double ownRotation;
    MarkerRotation rule;
    int deviceScale;
    double opacity;
    bool straight;  // copied pixel for pixel: the fresh paint and the copy agree exactly
  };
  const Case cases[] = {
      {"north up", 0, 0, MarkerRotation::WithMap, 1, 1, true},
      {"north up, device scale 2", 0, 0, MarkerRotation::WithMap, 2, 1, true},
      {"north up, translucent layer", 0, 0, MarkerRotation::WithMap, 1, 0.5, true},
      {"upright on a turned map", 30, 0, MarkerRotation::Upright, 1, 1, true},
      {"turned with the map", 30, 0, MarkerRotation::WithMap, 1, 1, false},
      {"own rotation", 0, 0.7, MarkerRotation::WithMap, 1, 1, false},
      {"turned, device scale 2, translucent", -50, 0, MarkerRotation::WithMap, 2, 0.5, false},
  };
  // A translucent disc with a white ring, and a green dot drawn outside the box, in its margin.
  const BoxPainter disc = [](cairo_t* cr, double w, double h) {
    setSourceArgb(cr, 0x9C000080);
    cairo_arc(cr, w / 2, h / 2, w / 2, 0, 2 * std::numbers::pi);
    cairo_fill_preserve(cr);
    setSourceArgb(cr, 0xFFFFFFFF);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    setSourceArgb(cr, kGreen);
    cairo_rectangle(cr, -6, -6, 4, 4);
    cairo_fill(cr);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // rasterize: through cached pictures; throughCairo: the pictures copied by Cairo, one by one.
    auto paintScene = [&](bool rasterize, std::vector<MarkerRaster>* keep, bool throughCairo = false) {
      Scene s;
      s.view.controller().rotate(c.mapRotation);
      std::vector<Marker> markers;
      // Whole pixels, so that a straight copy lands where the painter would draw; the second
      // marker overlaps the first and must lie over it.
      for (auto [x, y, colour] : {std::tuple{150, 150, kRed}, std::tuple{165, 160, kBlue}, std::tuple{260, 240, kRed}}) {
        Marker m = boxAt(s.at(x, y), 30, 30, Alignment::Center, colour);
        if (colour == kRed) m.paint = disc;
        m.rotation = c.ownRotation;
        m.rotationRule = c.rule;
        m.rasterize = rasterize;
        markers.push_back(m);
      }
      std::shared_ptr<MapLayer> layer = std::make_shared<MarkerLayer>(markers);
      if (throughCairo) layer = std::make_shared<CairoCopiedMarkers>(markers);
      layer->setOpacity(c.opacity);
      s.view.setLayers({layer});
      auto canvas = std::make_unique<Canvas>(400 * c.deviceScale, 400 * c.deviceScale);
      cairo_surface_set_device_scale(cairo_get_target(canvas->cr()), c.deviceScale, c.deviceScale);
      s.view.paint(canvas->cr());
      s.view.paint(canvas->cr());  // the second frame copies the pictures made by the first
      if (keep) {
        for (const Marker& m : markers) {
          keep->emplace_back();
          paintMarker(canvas->cr(), m, s.view.controller().camera(), &keep->back());
        }
        s.view.paint(canvas->cr());
      }
      return canvas;
    };
    std::vector<MarkerRaster> rasters;
    auto cached = paintScene(true, &rasters);
    auto fresh = paintScene(false, nullptr);
    auto byCairo = paintScene(true, nullptr, true);
    const int n = 400 * c.deviceScale;
    int painted = 0, far = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const std::uint32_t a = cached->at(x, y), b = fresh->at(x, y);
        if (b != kBackground) ++painted;
        if (c.straight) {
          ASSERT_TRUE(maptest::near(a, b, 1)) << x << "," << y << std::hex << " " << a << " vs " << b;
        } else if (!maptest::near(a, b, 40)) {
          ++far;
        }
        // The same pictures resampled by Cairo's bilinear filter.
        ASSERT_TRUE(maptest::near(a, byCairo->at(x, y), 3)) << x << "," << y << std::hex << " " << a << " vs "
                                                            << byCairo->at(x, y);
      }
    }
    EXPECT_GT(painted, 3 * 700 * c.deviceScale * c.deviceScale);
    EXPECT_LT(far, painted / 20) << "only edge pixels may differ much when resampled";
    // Probes in screen units: the blue box lies over the first disc; nothing outside the discs.
    auto at = [&](double x, double y) {
      return cached->at(int(x * c.deviceScale + c.deviceScale / 2.0), int(y * c.deviceScale + c.deviceScale / 2.0));
    };
    EXPECT_TRUE(maptest::near(at(165, 160), c.opacity < 1 ? 0xFF000080 : kBlue, 2)) << std::hex << at(165, 160);
    EXPECT_EQ(at(330, 330), kBackground);
    // Each picture holds only what its painter drew, and a clear pixel around it: from the dot 6 px
    // up and left of the box's corner to the disc's ring 1 px beyond the box (37 px), or the box.
    ASSERT_EQ(rasters.size(), 3u);
    for (const MarkerRaster& r : rasters) {
      ASSERT_TRUE(r.image);
      const bool disc = r.origin.x < -2;
      const int side = (disc ? 37 : 30) * c.deviceScale + 2;
      EXPECT_EQ(cairo_image_surface_get_width(r.image.get()), side);
      EXPECT_EQ(cairo_image_surface_get_height(r.image.get()), side);
      EXPECT_DOUBLE_EQ(r.origin.x, (disc ? -6 : 0) - 1.0 / c.deviceScale);
    }
  }
}

// A painter that draws nothing leaves no picture and draws nothing, copied or not.
TEST(MarkerLayer, PainterThatDrawsNothingLeavesNoPicture) {
  Scene s;
  Marker empty = boxAt(s.at(200, 200), 30, 30, Alignment::Center, kRed);
  empty.paint = [](cairo_t*, double, double) {};
  MarkerRaster raster;
  paintMarker(s.canvas.cr(), empty, s.view.controller().camera(), &raster);
  EXPECT_FALSE(raster.image);
  EXPECT_EQ(raster.scale, 1);
  s.view.setLayers({std::make_shared<MarkerLayer>(std::vector<Marker>{empty})});
  s.paint();
  s.paint();
  EXPECT_EQ(s.px(200, 200), kBackground);
}

TEST(MapView, TapsAndLongPressesGoToTheTopmostMarkerThatTakesThem) {
  Scene s;
  std::vector<std::string> log;
  auto gestures = [&](std::string name) {
    auto g = std::make_shared<MarkerGestures>();
    g->onTap = [&log, name] { log.push_back(name + ":tap"); };
    g->onLongPressStart = [&log, name](LatLng) { log.push_back(name + ":lp"); };
    g->onLongPressMove = [&log, name](LatLng) { log.push_back(name + ":move"); };
    g->onLongPressEnd = [&log, name](LatLng) { log.push_back(name + ":end"); };
    return g;
  };
  Marker lower = boxAt(s.at(200, 200), 40, 40, Alignment::Center, kRed);
  lower.gestures = gestures("lower");
  Marker upper = boxAt(s.at(210, 210), 40, 40, Alignment::Center, kGreen);
  upper.gestures = gestures("upper");
  Marker decoration = boxAt(s.at(215, 215), 40, 40, Alignment::Center, kBlue);  // takes no gestures
  auto top = std::make_shared<MarkerLayer>(std::vector<Marker>{decoration});
  s.view.setLayers({std::make_shared<MarkerLayer>(std::vector<Marker>{lower, upper}), top});
  MapViewCallbacks cb;
  cb.onTap = [&](LatLng) { log.push_back("map:tap"); };
  cb.onLongPress = [&](LatLng) { log.push_back("map:lp"); };
  cb.onPointerDown = [&](LatLng) { log.push_back("down"); };
  s.view.setCallbacks(cb);
  auto& g = s.view.gestures();
  g.pointerDown(1, {215, 215}, 0);
  g.pointerUp(1, {215, 215}, 50);  // under all three: the upper of the two that take gestures
  g.pointerDown(1, {185, 185}, 100);
  g.pointerUp(1, {185, 185}, 150);  // only the lower one is here
  g.pointerDown(1, {50, 50}, 200);
  g.pointerUp(1, {50, 50}, 250);  // nothing here: the map
  g.pointerDown(1, {185, 185}, 300);
  g.timeReached(800);
  g.pointerMove(1, {100, 100}, 850);  // the drag of a long press stays with its marker
  g.pointerUp(1, {100, 100}, 900);
  g.pointerDown(1, {50, 350}, 1000);
  g.pointerUp(1, {50, 350}, 1600);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "upper:tap", "down", "lower:tap", "down", "map:tap", "down",
                                           "lower:lp", "lower:move", "lower:end", "down", "map:lp"}));
  // A layer at opacity 0 is neither drawn nor hit.
  s.view.layers().front()->setOpacity(0);
  EXPECT_FALSE(s.view.hitTest({185, 185}));
}

TEST(PolylineLayer, BorderedLineWithRoundCaps) {
  Scene s;
  Polyline line;
  line.points = {s.at(100, 200), s.at(300, 200)};
  line.width = 10;
  line.color = kRed;
  line.borderWidth = 3;
  line.borderColor = kGreen;
  s.view.setLayers({std::make_shared<PolylineLayer>(std::vector<Polyline>{line})});
  s.paint();
  EXPECT_EQ(s.px(200, 200), kRed);
  EXPECT_EQ(s.px(200, 206), kGreen);  // 6.5 px from the axis: in the border
  EXPECT_EQ(s.px(200, 193), kGreen);
  EXPECT_EQ(s.px(200, 210), kBackground);
  EXPECT_EQ(s.px(303, 200), kRed);    // the round cap reaches beyond the end on the axis...
  EXPECT_EQ(s.px(306, 206), kBackground);  // ...but not into the corner a square cap would fill
  // A line far longer than the screen at a high zoom is still drawn where it crosses the view.
  Polyline longLine = line;
  longLine.points = {{0, -170}, {0, 170}};
  s.view.controller().move({0, 0}, 19);
  s.view.setLayers({std::make_shared<PolylineLayer>(std::vector<Polyline>{longLine})});
  s.paint();
  EXPECT_EQ(s.px(200, 200), kRed);
  EXPECT_EQ(s.px(0, 200), kRed);
}

// The same bordered line painted through contexts that differ in how user space meets the
// pixels: a HiDPI surface, a translucent layer (a group), a clip, a turned context (which Cairo
// strokes itself). Each must show line, border and background where they belong.
TEST(PolylineLayer, LineLandsOnTheRightPixelsWhateverTheContext) {
  struct Case {
    const char* what;
    double deviceScale;
    double opacity;
    bool clipLeftHalf;
    bool turnedContext;
  };
  const Case cases[] = {
      {"plain", 1, 1, false, false},
      {"device scale 2", 2, 1, false, false},
      {"translucent layer", 1, 0.5, false, false},
      {"clipped to the left half", 1, 1, true, false},
      {"HiDPI translucent clipped", 2, 0.5, true, false},
      {"turned context", 1, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    Polyline line;
    line.points = {s.at(100, 200), s.at(300, 200)};
    line.width = 10;
    line.color = kRed;
    line.borderWidth = 3;
    line.borderColor = kGreen;
    auto layer = std::make_shared<PolylineLayer>(std::vector<Polyline>{line});
    layer->setOpacity(c.opacity);
    s.view.setLayers({layer});
    const int k = int(c.deviceScale);
    Canvas canvas(400 * k, 400 * k);
    cairo_surface_set_device_scale(cairo_get_target(canvas.cr()), k, k);
    cairo_t* cr = canvas.cr();
    setSourceArgb(cr, 0xFF0000FF);  // what lies under the map, where the clip keeps it out
    cairo_paint(cr);
    if (c.clipLeftHalf) {
      cairo_rectangle(cr, 0, 0, 200, 400);
      cairo_clip(cr);
    }
    if (c.turnedContext) {
      // A quarter turn about the centre: the horizontal line stands upright.
      cairo_translate(cr, 200, 200);
      cairo_rotate(cr, M_PI / 2);
      cairo_translate(cr, -200, -200);
    }
    s.view.paint(cr);
    auto at = [&](int x, int y) {
      if (c.turnedContext) std::tie(x, y) = std::pair{400 - 1 - y, x};
      return canvas.at(x * k + k / 2, y * k + k / 2);
    };
    const auto seen = [&](std::uint32_t argb) {
      if (c.opacity >= 1) return argb;
      // Half of the colour over the black background.
      auto half = [](std::uint32_t v, int shift) { return ((v >> shift & 0xFF) + 1) / 2 << shift; };
      return 0xFF000000u | half(argb, 16) | half(argb, 8) | half(argb, 0);
    };
    EXPECT_TRUE(maptest::near(at(150, 200), seen(kRed))) << std::hex << at(150, 200);
    EXPECT_TRUE(maptest::near(at(150, 206), seen(kGreen))) << std::hex << at(150, 206);
    EXPECT_TRUE(maptest::near(at(150, 193), seen(kGreen))) << std::hex << at(150, 193);
    EXPECT_EQ(at(150, 210), kBackground);
    EXPECT_TRUE(maptest::near(at(103, 200), seen(kRed)));  // the round cap
    EXPECT_EQ(at(93, 193), kBackground);                    // no square corner
    if (c.clipLeftHalf) {
      EXPECT_EQ(at(250, 200), 0xFF0000FFu);  // outside the clip nothing was painted
    } else {
      EXPECT_TRUE(maptest::near(at(250, 200), seen(kRed)));
    }
  }
}

// A translucent line that runs back over itself is painted once where it overlaps, as one stroke,
// and an edge pixel is a blend between line and background, not a hard step.
TEST(PolylineLayer, TranslucentLineCoversItsOwnCrossingOnce) {
  Scene s;
  Polyline line;
  line.points = {s.at(100, 200), s.at(300, 200), s.at(300, 100), s.at(200, 100), s.at(200, 300)};
  line.width = 9;
  line.color = 0x80FFFFFF;
  s.view.setLayers({std::make_shared<PolylineLayer>(std::vector<Polyline>{line})});
  s.paint();
  const std::uint32_t once = s.px(150, 200);
  EXPECT_TRUE(maptest::near(once, 0xFF808080)) << std::hex << once;
  EXPECT_EQ(s.px(200, 200), once);  // the crossing
  EXPECT_EQ(s.px(300, 200), once);  // a join
  // The pixel row from 4 to 5 px off the axis of a line 4.5 px in half-width is half covered.
  const std::uint32_t edge = s.px(150, 204);
  EXPECT_GT(maptest::channel(edge, 0), 0x10);
  EXPECT_LT(maptest::channel(edge, 0), 0x70);
}

// A canvas reused frame after frame shows exactly what each frame drew: nothing left over from
// an earlier frame where the new one draws nothing, and nothing lost where a line crosses from one
// patch of the canvas to the next. The reference is a fresh canvas made to composite all of itself
// (a transparent picture over its whole area) before the same lines.
TEST(PixelCanvas, ReusedCanvasShowsEachFrameExactly) {
  using Lines = std::vector<std::vector<Point>>;
  struct Frame {
    const char* what;
    Lines lines;
    bool unfinished;  // drawn and then begun again without a finish
  };
  const Frame frames[] = {
      {"long diagonal and a dot", {{{3, 5}, {297, 190}}, {{150, 20}}}, false},
      {"short line elsewhere", {{{250, 180}, {280, 185}}}, false},
      {"nothing", {}, false},
      {"along the edges and across patch corners", {{{0, 0}, {299, 0}, {299, 199}}, {{63.5, 7.5}, {64.5, 8.5}}}, false},
      {"left unfinished, then begun again", {{{10, 100}, {290, 100}}}, true},
      {"zigzag", {{{0, 199}, {40, 0}, {80, 199}, {120, 0}, {160, 199}}}, false},
  };
  constexpr int kW = 300, kH = 200;
  cairo_surface_t* clear = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  auto draw = [](PixelCanvas& canvas, const Lines& lines) {
    for (const auto& l : lines) canvas.strokeLine(l, 4.5, 0xFF00FF00, 2.5, 0xC0C00000);
  };
  PixelCanvas reused;
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.what);
    Canvas seen(kW, kH), expected(kW, kH);
    for (cairo_t* cr : {seen.cr(), expected.cr()}) {
      setSourceArgb(cr, 0xFF203040);
      cairo_paint(cr);
    }
    if (f.unfinished) {
      ASSERT_TRUE(reused.begin(seen.cr()));
      draw(reused, {{{0, 50}, {299, 60}}});  // never shown
    }
    ASSERT_TRUE(reused.begin(seen.cr()));
    draw(reused, f.lines);
    reused.finish(seen.cr());
    PixelCanvas fresh;
    ASSERT_TRUE(fresh.begin(expected.cr()));
    ASSERT_TRUE(fresh.drawImage(clear, identity, 0, 0, kW, kH));
    draw(fresh, f.lines);
    fresh.finish(expected.cr());
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) differing += seen.at(x, y) != expected.at(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
  cairo_surface_destroy(clear);
}

// The canvas makes its pixels band by band; the height of the bands changes nothing: lines,
// polygons and pictures (turned, translucent, at an opacity) crossing many bands, and one shape
// drawn over another, come out the same to the bit with bands of 4 rows, of 12, of the default
// and of the whole canvas. A band height that is no multiple of 4 rounds down.
TEST(PixelCanvas, BandsOfAnyHeightMakeTheSamePixels) {
  constexpr int kW = 301, kH = 203;
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  {
    cairo_t* p = cairo_create(picture);
    cairo_set_source_rgba(p, 0.9, 0.2, 0.1, 0.7);
    cairo_arc(p, 20, 15, 12, 0, 2 * std::numbers::pi);
    cairo_fill(p);
    cairo_destroy(p);
  }
  cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
  {
    cairo_t* p = cairo_create(opaque);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 64, 64);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.1, 0.5, 0.9);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.9, 0.8, 0.1);
    cairo_set_source(p, g);
    cairo_paint(p);
    cairo_pattern_destroy(g);
    cairo_destroy(p);
  }
  auto draw = [&](PixelCanvas& canvas) {
    cairo_matrix_t turned;  // canvas pixels → picture texels: 3.3 times larger, 37° round
    cairo_matrix_init_translate(&turned, 150, 100);
    cairo_matrix_rotate(&turned, 37 * std::numbers::pi / 180);
    cairo_matrix_scale(&turned, 3.3, 3.3);
    cairo_matrix_translate(&turned, -32, -32);
    cairo_matrix_invert(&turned);
    EXPECT_TRUE(canvas.drawImage(opaque, turned, 0, 0, 64, 64));
    canvas.fillPolygon({{20, 5}, {280, 40}, {150, 198}, {60, 120}}, 0x802196F3);
    canvas.strokeLine({{3, 197}, {120, 2}, {298, 150}, {10, 100}}, 5.5, 0xFF000000, 3.5, 0xC0E040FB);
    cairo_matrix_t shifted;
    cairo_matrix_init_translate(&shifted, -200.25, -60.5);
    EXPECT_TRUE(canvas.drawImage(picture, shifted, 0, 0, 40, 30, 0.6));
    cairo_matrix_t steep = turned;
    cairo_matrix_rotate(&steep, 1.2);
    EXPECT_TRUE(canvas.drawImage(picture, steep, 0, 0, 40, 30));
  };
  auto paint = [&](int band) {
    auto canvas = std::make_unique<Canvas>(kW, kH);
    setSourceArgb(canvas->cr(), 0xFF203040);
    cairo_paint(canvas->cr());
    PixelCanvas pc;
    pc.setBandHeight(band);
    EXPECT_TRUE(pc.begin(canvas->cr()));
    draw(pc);
    pc.finish(canvas->cr());
    return canvas;
  };
  auto whole = paint(kH + 1);
  for (int band : {4, 13, 32}) {
    SCOPED_TRACE(band);
    auto banded = paint(band);
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) differing += banded->at(x, y) != whole->at(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
  // Something was drawn in every part of the canvas the shapes cover.
  EXPECT_NE(whole->at(150, 100), 0xFF203040u);
  EXPECT_NE(whole->at(10, 195), 0xFF203040u);
  cairo_surface_destroy(picture);
  cairo_surface_destroy(opaque);
}

// On an image whose clip is the canvas's rectangle the canvas writes its pixels straight into the
// image; elsewhere Cairo composites them. Both give the same pixels: on an image unclipped or
// clipped to a rectangle, and (through Cairo) on an image clipped to two rectangles and on a
// recording of the frame played back, translucent shapes over a background that is not opaque.
TEST(PixelCanvas, WrittenStraightIntoAnImageAsCairoCompositesIt) {
  constexpr int kW = 160, kH = 120;
  auto frame = [](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0.2, 0.3, 0.4, 0.8);
    cairo_paint(cr);
    PixelCanvas canvas;
    ASSERT_TRUE(canvas.begin(cr));
    canvas.fillPolygon({{10, 10}, {150, 30}, {80, 110}}, 0x902196F3);
    canvas.strokeLine({{0, 119}, {159, 0}}, 6, 0xC0000000, 3, 0xFFE040FB);
    canvas.finish(cr);
  };
  struct Case {
    const char* what;
    std::vector<std::array<double, 4>> clip;  // rectangles; none: unclipped
  };
  const Case cases[] = {
      {"unclipped", {}},
      {"clipped to a rectangle", {{{20, 10, 100, 90}}}},
      {"clipped to two rectangles", {{{0, 0, 60, 50}, {70, 40, 80, 70}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto clip = [&](cairo_t* cr) {
      for (const auto& r : c.clip) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
      if (!c.clip.empty()) cairo_clip(cr);
    };
    Canvas straight(kW, kH), played(kW, kH);
    clip(straight.cr());
    frame(straight.cr());
    const cairo_rectangle_t extents{0, 0, kW, kH};
    cairo_surface_t* recording = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cairo_t* rc = cairo_create(recording);
    clip(rc);
    frame(rc);
    cairo_destroy(rc);
    cairo_set_source_surface(played.cr(), recording, 0, 0);
    cairo_paint(played.cr());
    cairo_surface_destroy(recording);
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) differing += straight.at(x, y) != played.at(x, y);
    }
    EXPECT_EQ(differing, 0);
  }
}

// Pictures resampled by the canvas look as Cairo's bilinear filter paints them (edges padded),
// pixel by pixel within rounding, over the whole of canvases whose rows end on every remainder of
// four pixels and pictures turned, zoomed by fractions, translucent with clear patches, without
// alpha, or cut to part of themselves; and nothing lands outside the rectangle drawn.
TEST(PixelCanvas, ResampledPicturesMatchCairosBilinearFilter) {
  enum class Kind { Opaque, Patchy, NoAlpha };
  struct Case {
    const char* what;
    int width, height;  // of the canvas
    Kind kind;
    double degrees, zoom;  // canvas pixels per picture pixel
    double rx0, ry0, rx1, ry1;  // the rectangle drawn, in picture pixels of the 48 × 40 picture
  };
  const Case cases[] = {
      {"turned 30°, zoom 1.32, odd width", 97, 61, Kind::Opaque, 30, 1.32, 0, 0, 48, 40},
      {"canvas 1 px wide", 1, 40, Kind::Opaque, 30, 1.32, 0, 0, 48, 40},
      {"canvas 2 px wide", 2, 40, Kind::Opaque, -12, 1.1, 0, 0, 48, 40},
      {"canvas 3 px wide", 3, 40, Kind::Opaque, 71, 0.93, 0, 0, 48, 40},
      {"canvas 5 px wide", 5, 40, Kind::Opaque, 30, 1.32, 0, 0, 48, 40},
      {"canvas 6 px wide", 6, 40, Kind::Opaque, 200, 1.7, 0, 0, 48, 40},
      {"canvas 7 px wide", 7, 40, Kind::Opaque, 30, 0.77, 0, 0, 48, 40},
      {"turned 45°, zoomed out", 64, 64, Kind::Opaque, 45, 0.6, 0, 0, 48, 40},
      {"straight, shifted by a fraction", 70, 50, Kind::Opaque, 0, 1, 0, 0, 48, 40},
      {"straight, fractional zoom", 70, 50, Kind::Opaque, 0, 1.37, 0, 0, 48, 40},
      {"upside down", 70, 50, Kind::Opaque, 180, 1.21, 0, 0, 48, 40},
      {"part of the picture", 80, 64, Kind::Opaque, 23, 1.5, 5.5, 3, 41, 33.25},
      {"translucent with clear patches", 91, 77, Kind::Patchy, -50, 1.45, 0, 0, 48, 40},
      {"translucent, 4-pixel rows and tails", 9, 77, Kind::Patchy, 17, 2.3, 0, 0, 48, 40},
      {"without alpha", 83, 59, Kind::NoAlpha, 10, 1.19, 0, 0, 48, 40},
  };
  constexpr int kPw = 48, kPh = 40;
  constexpr std::uint32_t kUnder = 0xFF203040;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(11);
    const cairo_format_t format = c.kind == Kind::NoAlpha ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* picture = pictureOf(format, kPw, kPh, [&](int x, int y) {
      std::uint32_t argb = 0xFF000000u | (rng() & 0x00FFFFFF);
      if (c.kind == Kind::NoAlpha) argb = (rng() & 0xFF000000u) | (argb & 0x00FFFFFF);  // alpha bytes unused
      if (c.kind == Kind::Patchy) {
        // Clear but for blobs of translucent colour, premultiplied, some no wider than a texel.
        const bool inBlob = std::sin(x / 3.1) * std::cos(y / 2.3) > 0.35 || (x * 7 + y * 3) % 23 == 0;
        const std::uint32_t a = inBlob ? 40 + rng() % 216 : 0;
        argb = a << 24;
        for (int shift : {0, 8, 16}) argb |= (rng() % (a + 1)) << shift;
      }
      return argb;
    });
    // Canvas pixels to picture pixels: about the canvas's centre, turned and zoomed, the picture's
    // centre a fraction of a pixel off it.
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, kPw / 2.0 + 0.37, kPh / 2.0 - 0.21);
    cairo_matrix_rotate(&m, c.degrees * std::numbers::pi / 180);
    cairo_matrix_scale(&m, 1 / c.zoom, 1 / c.zoom);
    cairo_matrix_translate(&m, -c.width / 2.0, -c.height / 2.0);

    Canvas drawn(c.width, c.height), byCairo(c.width, c.height);
    for (cairo_t* cr : {drawn.cr(), byCairo.cr()}) {
      setSourceArgb(cr, kUnder);
      cairo_paint(cr);
    }
    PixelCanvas canvas;
    ASSERT_TRUE(canvas.begin(drawn.cr()));
    ASSERT_TRUE(canvas.drawImage(picture, m, c.rx0, c.ry0, c.rx1, c.ry1));
    canvas.finish(drawn.cr());
    cairo_set_source_surface(byCairo.cr(), picture, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(byCairo.cr());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_paint(byCairo.cr());

    int inside = 0, inexact = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        double u = x + 0.5, v = y + 0.5;
        cairo_matrix_transform_point(&m, &u, &v);
        // Centres within a hair of the rectangle's edge may fall on either side.
        const double margin = std::min({u - c.rx0, c.rx1 - u, v - c.ry0, c.ry1 - v});
        if (std::abs(margin) < 1e-6) continue;
        const std::uint32_t got = drawn.at(x, y);
        if (margin < 0) {
          ASSERT_EQ(got, kUnder) << x << "," << y << " lies outside";
          continue;
        }
        ++inside;
        const std::uint32_t want = byCairo.at(x, y);
        // Sample positions rounded apart by a 65536th of a pixel can change a weight by a step.
        ASSERT_TRUE(maptest::near(got, want, 2)) << x << "," << y << std::hex << " " << got << " vs " << want;
        inexact += got != want;
      }
    }
    EXPECT_GT(inside, c.width * c.height / 8);
    EXPECT_LT(inexact, inside / 20 + 2);
    cairo_surface_destroy(picture);
  }
}

// A picture with a clear ring a texel wide (as marker pictures are kept) leaves the same pixels
// drawn whole and drawn without the ring's outer half, turned, zoomed, straight and shifted: the
// pixels left out mix clear texels only. (A run that starts a pixel later steps its positions from
// there, which can move a weight by one step: a level here and there.)
TEST(PixelCanvas, APicturesClearRingAddsNothing) {
  constexpr int kPw = 34, kPh = 30, kW = 90, kH = 80;
  std::mt19937 rng(3);
  cairo_surface_t* picture = pictureOf(CAIRO_FORMAT_ARGB32, kPw, kPh, [&](int x, int y) {
    const bool ring = x == 0 || y == 0 || x == kPw - 1 || y == kPh - 1;
    const std::uint32_t a = ring ? 0 : rng() % 2 ? 0xFF : 1 + rng() % 255;
    std::uint32_t argb = a << 24;
    for (int shift : {0, 8, 16}) argb |= (rng() % (a + 1)) << shift;
    return argb;
  });
  for (auto [degrees, zoom, dx] : {std::tuple{30.0, 1.0, 0.0}, {-71.0, 1.37, 0.25}, {0.0, 1.0, 0.0}, {0.0, 1.0, 0.5},
                                   {0.0, 0.83, 0.0}, {180.0, 2.1, 0.0}}) {
    SCOPED_TRACE(testing::Message() << degrees << "° at zoom " << zoom << ", shifted " << dx);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, kPw / 2.0 + dx, kPh / 2.0);
    cairo_matrix_rotate(&m, degrees * std::numbers::pi / 180);
    cairo_matrix_scale(&m, 1 / zoom, 1 / zoom);
    cairo_matrix_translate(&m, -kW / 2.0, -kH / 2.0);
    Canvas whole(kW, kH), cut(kW, kH);
    for (auto [canvas, inset] : {std::pair{&whole, 0.0}, {&cut, 0.5}}) {
      setSourceArgb(canvas->cr(), 0xFF203040);
      cairo_paint(canvas->cr());
      PixelCanvas pc;
      ASSERT_TRUE(pc.begin(canvas->cr()));
      ASSERT_TRUE(pc.drawImage(picture, m, inset, inset, kPw - inset, kPh - inset));
      pc.finish(canvas->cr());
    }
    int drawn = 0, inexact = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        drawn += whole.at(x, y) != 0xFF203040u;
        inexact += cut.at(x, y) != whole.at(x, y);
        ASSERT_TRUE(maptest::near(cut.at(x, y), whole.at(x, y), 1))
            << x << "," << y << std::hex << " " << cut.at(x, y) << " vs " << whole.at(x, y);
      }
    }
    EXPECT_GT(drawn, 400);
    EXPECT_LT(inexact, drawn / 50 + 2);
  }
  cairo_surface_destroy(picture);
}

TEST(PolygonLayer, FillBorderLabelAndGroupOpacity) {
  Scene s;
  Polygon square;
  square.points = {s.at(100, 100), s.at(300, 100), s.at(300, 300), s.at(100, 300)};
  square.fillColor = kBlue;
  square.borderColor = kGreen;
  square.borderWidth = 4;
  square.label = "R2508";
  square.labelColor = 0xFFFFFFFF;
  square.labelSize = 24;
  s.view.setLayers({std::make_shared<PolygonLayer>(std::vector<Polygon>{square})});
  s.paint();
  EXPECT_EQ(s.px(150, 150), kBlue);
  EXPECT_EQ(s.px(100, 200), kGreen);
  EXPECT_EQ(s.px(50, 50), kBackground);
  int light = 0;
  for (int y = 180; y < 220; ++y) {
    for (int x = 140; x < 260; ++x) light += maptest::channel(s.px(x, y), 8) > 128;
  }
  EXPECT_GT(light, 30) << "the label is drawn in the middle";

  // Two overlapping red squares in a half-opaque layer: the overlap is no redder than the rest.
  Polygon a, b;
  a.points = {s.at(100, 100), s.at(250, 100), s.at(250, 250), s.at(100, 250)};
  b.points = {s.at(150, 150), s.at(300, 150), s.at(300, 300), s.at(150, 300)};
  a.fillColor = b.fillColor = kRed;
  a.borderWidth = b.borderWidth = 0;
  auto layer = std::make_shared<PolygonLayer>(std::vector<Polygon>{a, b});
  layer->setOpacity(0.5);
  s.view.setLayers({layer});
  s.paint();
  EXPECT_TRUE(maptest::near(s.px(120, 120), 0xFF800000, 1));
  EXPECT_EQ(s.px(200, 200), s.px(120, 120));
  EXPECT_EQ(s.px(280, 280), s.px(120, 120));
}

// The canvas fills and borders polygons as Cairo does: the same shapes painted once on a plain
// context (through the canvas) and once on a context turned by half a turn (which the canvas
// refuses, so Cairo paints them) agree pixel by pixel, but for anti-aliased edges (most at the sharp
// corners of thin borders, which a distance field measures from the nearest edge only).
TEST(PolygonLayer, CanvasShapesMatchCairosPixelByPixel) {
  struct Case {
    const char* what;
    std::vector<Point> points;  // screen pixels of the 400 × 400 view
    std::uint32_t fill, border;
    double borderWidth;
  };
  std::vector<Point> star, circle;
  for (int k = 0; k < 10; ++k) {
    const double a = k * M_PI / 5, r = k % 2 ? 60 : 150;
    star.push_back({200 + r * std::cos(a), 200 + r * std::sin(a)});
  }
  for (int k = 0; k < 24; ++k) circle.push_back({130 + 97.3 * std::cos(k * M_PI / 12), 250.6 + 61.2 * std::sin(k * M_PI / 12)});
  const Case cases[] = {
      {"opaque square on whole pixels", {{100, 100}, {300, 100}, {300, 300}, {100, 300}}, kBlue, kGreen, 4},
      {"translucent star (concave) with a translucent border", star, 0x802196F3, 0xC0FF8000, 2.5},
      {"ellipse off the pixel grid, fill only", circle, 0xFF40E0A0, 0, 0},
      {"bow tie (crossing itself)", {{50.3, 60.7}, {350.2, 340.1}, {349.6, 59.4}, {50.9, 339.8}}, 0x60FF0000, 0xFFFFFFFF, 1},
      {"thin sliver", {{20.2, 30.5}, {380.7, 33.1}, {20.4, 37.9}}, 0xFFFFFF00, 0, 0},
      {"reaching far beyond the view", {{-5000, -300.5}, {900.5, 150.2}, {210.7, 9000}}, 0x90008080, 0xFF000000, 3},
      {"border only", {{60.5, 300.5}, {340.5, 310.5}, {200.5, 380.5}}, 0, 0xFFE040FB, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    Polygon p;
    for (const Point& pt : c.points) p.points.push_back(s.at(pt.x, pt.y));
    p.fillColor = c.fill;
    p.borderColor = c.border;
    p.borderWidth = c.borderWidth;
    s.view.setLayers({std::make_shared<PolygonLayer>(std::vector<Polygon>{p})});
    Canvas pixels(400, 400), cairo(400, 400);
    s.paintThroughCanvasAndCairo(pixels, cairo);
    int painted = 0, edges = 0, far = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 400; ++x) {
        const std::uint32_t a = pixels.at(x, y), b = cairo.at(399 - x, 399 - y);
        painted += a != kBackground;
        edges += !maptest::near(a, b, 4);
        far += !maptest::near(a, b, 40);
        ASSERT_TRUE(maptest::near(a, b, 96)) << x << "," << y << std::hex << " " << a << " vs " << b;
      }
    }
    EXPECT_GT(painted, 300);
    EXPECT_LT(edges, painted / 2) << "only anti-aliased edges may differ, and only a little";
    EXPECT_LE(far, 6) << "and those much only at sharp corners";
  }
}

// Consecutive opaque layers that share the frame's canvas show what they show painted each on its
// own: a layer that draws through Cairo (circles) and a translucent one (a group) between them
// take their places in the stack.
TEST(MapView, LayersSharingTheFramesCanvasLookAsPaintedEachOnItsOwn) {
  Scene s;
  Polygon square;
  square.points = {s.at(60.5, 60.5), s.at(260.5, 80.5), s.at(240.5, 300.5), s.at(70.5, 250.5)};
  square.fillColor = 0x80206080;
  square.borderColor = 0xFFFFFF00;
  square.borderWidth = 3;
  square.label = "R-2508";
  square.labelColor = 0xFFFFFFFF;
  Polyline line;
  line.points = {s.at(20, 380), s.at(200, 150), s.at(380, 300)};
  line.width = 6;
  line.color = 0xC0E040FB;
  line.borderWidth = 1.5;
  Circle ring;
  ring.center = s.at(200, 200);
  ring.radiusMetres = 80 * metresPerPixel(0, 10);
  ring.fillColor = 0x40FF0000;
  ring.borderColor = 0xFFFF0000;
  ring.borderWidth = 2;
  auto over = std::make_shared<PolylineLayer>(std::vector<Polyline>{line});
  over->setOpacity(0.5);
  std::vector<Marker> markers;
  for (int i = 0; i < 12; ++i) {
    markers.push_back(boxAt(s.at(30 + 30 * i, 40 + 27 * i), 24, 18, Alignment::Center, i % 2 ? kRed : 0x9000FF00));
  }
  const std::vector<std::shared_ptr<MapLayer>> layers = {
      std::make_shared<PolygonLayer>(std::vector<Polygon>{square}),
      std::make_shared<PolylineLayer>(std::vector<Polyline>{line}),
      std::make_shared<MarkerLayer>(markers),
      std::make_shared<CircleLayer>(std::vector<Circle>{ring}),
      over,
      std::make_shared<MarkerLayer>(std::vector<Marker>{markers[3], markers[8]}),
  };
  s.view.setLayers(layers);
  for (double rotation : {0.0, 25.0}) {
    SCOPED_TRACE(rotation);
    s.view.controller().rotate(rotation);
    Canvas shared(400, 400), alone(400, 400);
    s.view.paint(shared.cr());
    s.view.paint(shared.cr());  // the second frame copies the pictures the first made
    paintMap(alone.cr(), s.view.controller().camera(), kBackground, layers);
    int differing = 0, painted = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 400; ++x) {
        painted += alone.at(x, y) != kBackground;
        differing += !maptest::near(shared.at(x, y), alone.at(x, y), 1);
      }
    }
    EXPECT_GT(painted, 20000);
    EXPECT_EQ(differing, 0);
  }
}

TEST(CircleLayer, RadiusInGroundMetres) {
  Scene s;
  // At zoom 10 on the equator a pixel is 152.87 m: 1528.7 m is ten pixels.
  const double tenPixels = 10 * metresPerPixel(0, 10);
  Circle c{{0, 0}, tenPixels, kGreen, kRed, 2};
  Circle zero{s.at(100, 100), 0, kGreen, kRed, 2};  // a ring of radius 0 draws no more than its border dot
  s.view.setLayers({std::make_shared<CircleLayer>(std::vector<Circle>{c, zero})});
  s.paint();
  EXPECT_EQ(s.px(207, 200), kGreen);
  EXPECT_EQ(s.px(200, 193), kGreen);
  EXPECT_EQ(s.px(209, 200), kRed);  // the border on the rim
  EXPECT_EQ(s.px(213, 200), kBackground);
  EXPECT_EQ(s.px(104, 100), kBackground);
  // Further north the same radius covers more pixels (Mercator stretches with 1 / cos latitude).
  s.view.controller().move({60, 0}, 10);
  s.view.setLayers({std::make_shared<CircleLayer>(std::vector<Circle>{Circle{{60, 0}, tenPixels, kGreen, kRed, 0}})});
  s.paint();
  EXPECT_EQ(s.px(217, 200), kGreen);
  EXPECT_EQ(s.px(222, 200), kBackground);
}

TEST(OverlayImageLayer, PictureStretchedBetweenProjectedCorners) {
  Scene s;
  // A 40 × 40 picture in quarters: red, green / blue, white.
  cairo_surface_t* img = pictureOf(CAIRO_FORMAT_ARGB32, 40, 40, [](int x, int y) {
    return y < 20 ? (x < 20 ? kRed : kGreen) : (x < 20 ? kBlue : 0xFFFFFFFF);
  });
  OverlayImage o{adoptSurface(img), s.at(100, 100), s.at(300, 300), 1};
  s.view.setLayers({std::make_shared<OverlayImageLayer>(std::vector<OverlayImage>{o})});
  s.paint();
  EXPECT_EQ(s.px(110, 110), kRed);
  EXPECT_EQ(s.px(290, 110), kGreen);
  EXPECT_EQ(s.px(110, 290), kBlue);
  EXPECT_EQ(s.px(290, 290), 0xFFFFFFFFu);
  EXPECT_EQ(s.px(90, 90), kBackground);
  EXPECT_EQ(s.px(310, 200), kBackground);
  // Turned with the map: at 180° the picture is upside down.
  s.view.controller().rotate(180);
  s.paint();
  EXPECT_EQ(s.px(290, 290), kRed);
  EXPECT_EQ(s.px(110, 110), 0xFFFFFFFFu);
}

namespace {

// A picture of w × h texels, each its own colour, some translucent and one clear (premultiplied).
std::shared_ptr<cairo_surface_t> patchwork(int w, int h) {
  return adoptSurface(pictureOf(CAIRO_FORMAT_ARGB32, w, h, [](int x, int y) {
    const std::uint32_t a = (x + y) % 3 == 0 ? 0xFF : (x + y) % 3 == 1 ? 0xA0 : 0x60;
    const std::uint32_t r = (37 * x + 11 * y) % 256 * a / 255, g = (91 * y + 7 * x) % 256 * a / 255;
    const std::uint32_t b = (53 * x * y + 29) % 256 * a / 255;
    return x == 1 && y == 2 ? 0 : a << 24 | r << 16 | g << 8 | b;
  }));
}

// The distance from p to the segment a→b.
double toSegment(Point p, Point a, Point b) {
  const Point ab = b - a, ap = p - a;
  const double t = std::clamp((ap.x * ab.x + ap.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0, 1.0);
  return std::hypot(ap.x - t * ab.x, ap.y - t * ab.y);
}

}  // namespace

// Pictures resampled in the frame's canvas, turned or not (the layer translucent or not), show what
// Cairo's filtered paint of each shows, with the layer's group, but along their edges.
TEST(OverlayImageLayer, CanvasPicturesMatchCairosPixelByPixel) {
  struct Picture {
    Point topLeft, bottomRight;  // screen pixels of the unturned view
    double opacity;
    int texels = 8;  // across; two thirds of that down
  };
  struct Case {
    const char* what;
    std::vector<Picture> pictures;
    double rotation, zoom, layerOpacity;
  };
  const Case cases[] = {
      {"barely turned, off the pixel grid", {{{40.3, 60.7}, {250.6, 210.2}, 1}}, 0.5, 10, 1},
      {"north up, translucent layer, fractional zoom",
       {{{40.3, 60.7}, {250.6, 210.2}, 0.7}, {{250.6, 60.7}, {390.2, 300.4}, 1}}, 0, 10.37, 0.6},
      {"turned, translucent picture", {{{80.5, 90.25}, {330.1, 280.8}, 0.6}}, 30, 10, 1},
      {"turned, translucent layer, fractional zoom", {{{60, 60}, {220, 180}, 1}, {{220, 60}, {380, 180}, 0.8}}, -35, 10.37, 0.5},
      {"slightly turned, both translucent", {{{30.5, 200.5}, {370.5, 390.5}, 0.25}}, 4, 10, 0.7},
      {"crossing the view's edges", {{{-120.4, -60.2}, {150.7, 170.3}, 0.8}, {{250, 300}, {520, 470}, 1}}, -20, 10, 0.6},
      {"overlapping pictures in a translucent layer (a group)", {{{50, 50}, {260, 250}, 1}, {{150, 130}, {360, 340}, 1}}, 15, 10, 0.5},
      {"one shown smaller than its pixels among larger ones",
       {{{40, 40}, {200, 160}, 0.9}, {{210, 210}, {250, 240}, 1, 120}, {{230, 220}, {380, 330}, 1}}, 25, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    std::vector<OverlayImage> images;
    for (const Picture& p : c.pictures) {
      images.push_back({patchwork(p.texels, p.texels * 2 / 3), s.at(p.topLeft.x, p.topLeft.y),
                        s.at(p.bottomRight.x, p.bottomRight.y), p.opacity});
    }
    auto layer = std::make_shared<OverlayImageLayer>(images);
    layer->setOpacity(c.layerOpacity);
    s.view.setLayers({layer});
    s.view.controller().move(s.view.controller().camera().center, c.zoom, c.rotation);
    const MapCamera& camera = s.view.controller().camera();
    Canvas pixels(400, 400), cairo(400, 400);
    s.paintThroughCanvasAndCairo(pixels, cairo);
    std::vector<std::array<Point, 4>> corners;
    for (const auto& img : images) {
      const LatLng tl = img.topLeft, br = img.bottomRight;
      corners.push_back({camera.latLngToScreen(tl), camera.latLngToScreen({tl.latitude, br.longitude}),
                         camera.latLngToScreen(br), camera.latLngToScreen({br.latitude, tl.longitude})});
    }
    int painted = 0, compared = 0, differing = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 400; ++x) {
        const std::uint32_t a = pixels.at(x, y), b = cairo.at(399 - x, 399 - y);
        painted += a != kBackground;
        const Point centre{x + 0.5, y + 0.5};
        double edge = INFINITY;
        for (const auto& q : corners) {
          for (int k = 0; k < 4; ++k) edge = std::min(edge, toSegment(centre, q[k], q[(k + 1) % 4]));
        }
        if (edge < 1) continue;
        ++compared;
        // Cairo weighs neighbouring texels in 1/128ths, the canvas in 1/256ths: between texels far
        // apart in colour the two differ by a few levels.
        if (!maptest::near(a, b, 4)) {
          ++differing;
          ADD_FAILURE() << x << "," << y << std::hex << " " << a << " vs " << b;
          if (differing > 5) return;
        }
      }
    }
    EXPECT_GT(painted, 5000);
    EXPECT_GT(compared, 100000);
    EXPECT_EQ(differing, 0);
  }
}

// Neighbouring radar blocks of one colour, their corners each computed apart from the block's
// row and column, show that colour once everywhere they lie: no gap where the background shows
// through and no doubly blended seam along the edges where they meet, turned or not, the layer
// translucent or not.
TEST(OverlayImageLayer, NeighbouringBlocksMeetWithoutGapsOrSeams) {
  constexpr std::uint32_t kCell = 0x7F00AF00;  // green at alpha 0x7F, premultiplied
  constexpr int kRows = 12, kColumns = 5;
  constexpr double kHeight = 4 / 60.0, kWidth = 32 * 1.5 / 60.0 / 2;  // degrees
  const LatLng corner{0.45, -1.1};
  std::vector<std::uint32_t> bins(32 * 4, kCell);
  std::vector<OverlayImage> blocks;
  for (int r = 0; r < kRows; ++r) {
    for (int col = 0; col < kColumns; ++col) {
      cairo_surface_t* img = pictureOf(CAIRO_FORMAT_ARGB32, 32, 4, [&](int x, int y) { return bins[32 * y + x]; });
      const LatLng tl{corner.latitude - r * kHeight, corner.longitude + col * kWidth};
      blocks.push_back({adoptSurface(img), tl, {tl.latitude - kHeight, tl.longitude + kWidth}, 1});
    }
  }
  const LatLng far{corner.latitude - kRows * kHeight, corner.longitude + kColumns * kWidth};
  for (double layerOpacity : {1.0, 0.6}) {
    for (auto [zoom, rotation] : {std::pair{8.6, 0.0}, {8.6, 30.0}, {9.13, -47.0}, {8.9, 90.0}}) {
      SCOPED_TRACE(testing::Message() << "opacity " << layerOpacity << " zoom " << zoom << " rotation " << rotation);
      Scene s;
      auto layer = std::make_shared<OverlayImageLayer>(blocks);
      layer->setOpacity(layerOpacity);
      s.view.setLayers({layer});
      s.view.controller().move({0, 0}, zoom, rotation);
      s.paint();
      const MapCamera& camera = s.view.controller().camera();
      // The colour once over the black background, 8 bits a channel.
      const double a = layerOpacity * (kCell >> 24) / 255.0;
      const std::uint32_t once = 0xFF000000u | std::uint32_t(std::lround(layerOpacity * 0xAF)) << 8;
      ASSERT_LT(a, 1);
      // The union of the blocks in world pixels, shrunk by a pixel and a half: its outer edge is
      // anti-aliased by nobody's neighbour.
      const Point w0 = project(corner, zoom), w1 = project(far, zoom);
      int inside = 0, wrong = 0;
      for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
          const Point w = camera.screenToWorld({x + 0.5, y + 0.5});
          if (w.x < w0.x + 1.5 || w.x > w1.x - 1.5 || w.y < w0.y + 1.5 || w.y > w1.y - 1.5) continue;
          ++inside;
          if (!maptest::near(s.px(x, y), once, 1)) {
            if (++wrong <= 5) ADD_FAILURE() << x << "," << y << std::hex << " " << s.px(x, y) << " not " << once;
          }
        }
      }
      EXPECT_GT(inside, 20000);
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(MarkerClusterLayer, MergesByPixelRadiusUpToTheZoomLimitAndTapFits) {
  Scene s;
  s.view.controller().move({0, 0}, 8);
  // Three markers within a few pixels of each other at zoom 8, one far away.
  std::vector<Marker> markers;
  int singleTaps = 0;
  for (auto p : {LatLng{0, 0}, LatLng{0.01, 0.01}, LatLng{-0.01, 0.005}, LatLng{0.8, -0.8}}) {
    Marker m = boxAt(p, 10, 10, Alignment::Center, kRed);
    m.gestures = std::make_shared<MarkerGestures>();
    m.gestures->onTap = [&] { ++singleTaps; };
    markers.push_back(m);
  }
  ClusterOptions o;
  o.radius = 160;
  o.maxClusterZoom = 10;
  o.symbolWidth = 30;
  o.symbolHeight = 30;
  o.paintSymbol = [](cairo_t* cr, double w, double h, std::size_t count) {
    setSourceArgb(cr, count == 3 ? kBlue : kGreen);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
  };
  o.fitPadding = 0;
  o.fitMaxZoom = 17;
  auto layer = std::make_shared<MarkerClusterLayer>(markers, o);
  s.view.setLayers({layer});
  EXPECT_EQ(layer->clustersAt(8).size(), 2u);
  EXPECT_EQ(layer->clustersAt(10.0).size(), 2u);
  EXPECT_EQ(layer->clustersAt(10.01).size(), 0u);  // above the limit every marker stands alone
  EXPECT_EQ(layer->clustersAt(1).size(), 1u);

  s.paint();
  const Point symbol = s.view.controller().camera().latLngToScreen(unproject(layer->clustersAt(8)[0].world, 8));
  EXPECT_EQ(s.px(int(symbol.x), int(symbol.y)), kBlue);
  const Point lone = s.view.controller().camera().latLngToScreen({0.8, -0.8});
  EXPECT_EQ(s.px(int(lone.x), int(lone.y)), kRed);

  // A tap on the cluster zooms so that its markers fill the view, up to the fit limit.
  s.view.gestures().pointerDown(1, symbol, 0);
  s.view.gestures().pointerUp(1, symbol, 10);
  EXPECT_EQ(singleTaps, 0);
  const MapCamera& c = s.view.controller().camera();
  EXPECT_GT(c.zoom, 10);
  EXPECT_LE(c.zoom, 17);
  for (int i = 0; i < 3; ++i) {
    const Point p = c.latLngToScreen(markers[i].point);
    EXPECT_GE(p.x, -1e-6);
    EXPECT_LE(p.x, 400 + 1e-6);
    EXPECT_GE(p.y, -1e-6);
    EXPECT_LE(p.y, 400 + 1e-6);
  }
  // A lone marker keeps its own gestures.
  s.view.controller().move({0, 0}, 8);
  s.view.gestures().pointerDown(1, lone, 100);
  s.view.gestures().pointerUp(1, lone, 110);
  EXPECT_EQ(singleTaps, 1);
}

TEST(MarkerClusterLayer, InvisibleClusterStillTakesTapsAndUnsplittableOnesSpread) {
  Scene s;
  s.view.controller().move({0, 0}, 5);
  std::vector<Marker> same(3, boxAt({0, 0}, 10, 10, Alignment::Center, kRed));
  ClusterOptions o;
  o.radius = 80;
  o.maxClusterZoom = 10;
  o.symbolWidth = o.symbolHeight = 30;
  o.fitMaxZoom = 5;  // fitting cannot zoom past where we are: the cluster spreads instead
  auto layer = std::make_shared<MarkerClusterLayer>(same, o);
  s.view.setLayers({layer});
  s.paint();
  EXPECT_EQ(s.px(200, 200), kBackground) << "no symbol is drawn, nor the merged markers";
  s.view.gestures().pointerDown(1, {200, 200}, 0);
  s.view.gestures().pointerUp(1, {200, 200}, 10);
  EXPECT_DOUBLE_EQ(s.view.controller().camera().zoom, 5);
  EXPECT_TRUE(layer->spreadOpen());
  s.paint();
  EXPECT_EQ(s.px(200, 200), kBackground);
  EXPECT_EQ(s.px(200, 170), kRed);  // the first of three on a 30-pixel ring, at the top
  // A change of zoom folds them back.
  s.view.controller().move({0, 0}, 6);
  s.paint();
  EXPECT_FALSE(layer->spreadOpen());
}
