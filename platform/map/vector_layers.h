#pragma once
// The drawn layers: markers, polylines, polygons, circles and pictures laid over the map. Each
// holds plain data that its owner replaces as a whole (setX), and paints it through the camera.

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/map/layer.h"
#include "platform/map/pixel_canvas.h"

namespace platform::map {

// Where a marker's box lies relative to its point. Center puts the box's centre on the point;
// BelowRight puts its top-left corner on it, and so on.
enum class Alignment { Center, BelowRight, AboveRight, BelowLeft, AboveLeft };

// How a marker's box turns. WithMap: the box turns with the map about the point, and then by the
// marker's own rotation about the box's centre. Upright: the box keeps to the screen's axes whatever
// the map's rotation, turned only by the marker's own rotation.
enum class MarkerRotation { WithMap, Upright };

// Paints a marker's content into its box, whose top-left corner is the origin.
using BoxPainter = std::function<void(cairo_t* cr, double width, double height)>;

struct Marker {
  LatLng point;
  double width = 30;
  double height = 30;
  Alignment alignment = Alignment::Center;
  MarkerRotation rotationRule = MarkerRotation::WithMap;
  double rotation = 0;  // radians, clockwise, about the box's centre
  BoxPainter paint;
  // Null: the marker takes no gestures and what lies under it does.
  std::shared_ptr<MarkerGestures> gestures;
  // Markers are painted once into a picture that later frames copy, since stroking and filling
  // shapes costs far more than copying pixels. The picture holds the box and a margin of half the
  // box's shorter side around it; a painter that draws further out, or whose look changes without
  // a new Marker, sets this to false and is painted afresh every frame.
  bool rasterize = true;
};

// The picture of one marker, made by its painter and kept by the layer that shows it. It holds only
// the part of the box and margin that the painter drew on, with one clear pixel around it so that
// turned copies fade out at its edge; a painter that drew nothing leaves no image.
struct MarkerRaster {
  std::shared_ptr<cairo_surface_t> image;
  double scale = 0;  // device pixels per logical pixel it was made for
  Point origin;      // the image's top-left corner in the box's coordinates (logical pixels)
};

// The offset of the box's top-left corner from the marker's point.
Point alignmentOffset(Alignment a, double width, double height);
// The transform from the marker's box (origin at its top-left corner) to the screen.
cairo_matrix_t markerMatrix(const Marker& m, const MapCamera& camera);
// Whether the screen point lies inside the marker's turned box.
bool markerContains(const Marker& m, const MapCamera& camera, Point screen);
// Paints the marker; with a raster, through it (made on first use).
void paintMarker(cairo_t* cr, const Marker& m, const MapCamera& camera, MarkerRaster* raster = nullptr);
// The same, with the raster resampled into `canvas` when the canvas has begun on `cr`. A marker
// that has to be painted through Cairo first composites what the canvas holds, so markers still
// stack in the order they are painted. The caller finishes the canvas after the last marker.
void paintMarker(cairo_t* cr, const Marker& m, const MapCamera& camera, MarkerRaster* raster, PixelCanvas& canvas);

class MarkerLayer : public MapLayer {
 public:
  explicit MarkerLayer(std::vector<Marker> markers = {}) : markers_(std::move(markers)) {}
  void setMarkers(std::vector<Marker> markers);
  const std::vector<Marker>& markers() const { return markers_; }

  void paint(cairo_t* cr, const MapCamera& camera) override;
  bool drawsInSharedCanvas() const override { return true; }
  // The last marker drawn at the point that takes gestures.
  std::shared_ptr<MarkerGestures> hitTest(Point screen, const MapCamera& camera) override;

 private:
  std::vector<Marker> markers_;
  std::vector<MarkerRaster> rasters_;  // one per marker
  PixelCanvas canvas_;                 // where the pictures are copied when the context allows it
};

struct Polyline {
  std::vector<LatLng> points;
  double width = 2;
  std::uint32_t color = 0xFF000000;
  double borderWidth = 0;  // on each side of the line
  std::uint32_t borderColor = 0xFF000000;
};

// Lines with round caps and joins; a line's border is stroked under it, wider by twice its width.
class PolylineLayer : public MapLayer {
 public:
  explicit PolylineLayer(std::vector<Polyline> lines = {}) : lines_(std::move(lines)) {}
  void setLines(std::vector<Polyline> lines);
  const std::vector<Polyline>& lines() const { return lines_; }
  void paint(cairo_t* cr, const MapCamera& camera) override;
  bool drawsInSharedCanvas() const override { return true; }

 private:
  void strokeWithCairo(cairo_t* cr, const MapCamera& camera);

  std::vector<Polyline> lines_;
  PixelCanvas canvas_;  // where the lines are drawn when the context allows it
};

struct Polygon {
  std::vector<LatLng> points;
  std::uint32_t fillColor = 0x00000000;
  std::uint32_t borderColor = 0xFF000000;
  double borderWidth = 1;
  std::string label;  // plain text, drawn upright at the polygon's centre
  std::uint32_t labelColor = 0xFF000000;
  double labelSize = 12;  // pixels
};

class PolygonLayer : public MapLayer {
 public:
  explicit PolygonLayer(std::vector<Polygon> polygons = {}) : polygons_(std::move(polygons)) {}
  void setPolygons(std::vector<Polygon> polygons);
  const std::vector<Polygon>& polygons() const { return polygons_; }
  void paint(cairo_t* cr, const MapCamera& camera) override;
  bool drawsInSharedCanvas() const override { return true; }

 private:
  // A label as an upright marker, so that its text is laid out and drawn once and then copied.
  struct Label {
    Marker marker;
    MarkerRaster raster;
    bool measured = false;
  };

  std::vector<Polygon> polygons_;
  std::vector<Label> labels_;  // one per polygon, made as they are first painted
  PixelCanvas canvas_;         // where the shapes are filled and bordered when the context allows it
};

struct Circle {
  LatLng center;
  double radiusMetres = 0;  // on the ground
  std::uint32_t fillColor = 0x00000000;
  std::uint32_t borderColor = 0xFF000000;
  double borderWidth = 1;
};

class CircleLayer : public MapLayer {
 public:
  explicit CircleLayer(std::vector<Circle> circles = {}) : circles_(std::move(circles)) {}
  void setCircles(std::vector<Circle> circles);
  const std::vector<Circle>& circles() const { return circles_; }
  void paint(cairo_t* cr, const MapCamera& camera) override;

 private:
  std::vector<Circle> circles_;
};

// A picture (plate, radar image) stretched between the projected positions of two corners.
struct OverlayImage {
  std::shared_ptr<cairo_surface_t> image;
  LatLng topLeft;
  LatLng bottomRight;
  double opacity = 1;
};

// Pictures are resampled in a canvas, unless shown smaller than their pixels.
class OverlayImageLayer : public MapLayer {
 public:
  explicit OverlayImageLayer(std::vector<OverlayImage> images = {});
  void setImages(std::vector<OverlayImage> images);
  const std::vector<OverlayImage>& images() const { return images_; }
  void paint(cairo_t* cr, const MapCamera& camera) override;
  bool drawsInSharedCanvas() const override { return true; }
  // False when no two pictures overlap (meeting along an edge is not overlapping) and every one in
  // view goes through the canvas, whose pictures share no pixel along the edges where they meet
  // (Cairo's anti-aliased edges share theirs).
  bool overlapsItself(const MapCamera& camera) const override;

 private:
  // Where a picture lies on the screen: its top-left corner and its pixels' size there.
  struct Placement {
    int width = 0, height = 0;  // of the picture
    Point topLeft;
    double sx = 0, sy = 0;
    bool inView = false;
  };
  static Placement place(const OverlayImage& img, const MapCamera& camera);
  // Pictures not shown smaller than their pixels (Cairo's own paint averages the pixels that fall
  // on one). Unturned ones too: the canvas's row-pair run scales them in fewer steps than Cairo's
  // paint of a translucent picture, and the frame is then composited once.
  static bool throughCanvas(const Placement& p) { return std::abs(p.sx) >= 1 && std::abs(p.sy) >= 1; }

  // A small picture with a border of its edge pixels repeated around it: resampled, every pixel of
  // the picture's rectangle then finds its four texels inside, as the padded edge would give them.
  const std::shared_ptr<cairo_surface_t>& padded(std::size_t i);

  std::vector<OverlayImage> images_;
  std::vector<std::shared_ptr<cairo_surface_t>> padded_;  // by picture, made as first drawn
  bool disjoint_ = false;  // no two pictures overlap and the canvas can draw every one
  PixelCanvas canvas_;     // where the pictures are resampled when the context allows it
};

// A shared owner of a Cairo surface, for pictures handed between threads and layers.
std::shared_ptr<cairo_surface_t> adoptSurface(cairo_surface_t* surface);

}  // namespace platform::map
