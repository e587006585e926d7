#include "platform/map/vector_layers.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/map/clip.h"
#include "platform/map/picture_pool.h"

namespace platform::map {

namespace {

// Cairo keeps device coordinates in 24.8 fixed point; points far outside the screen are clipped to
// this box first so that a long line at a high zoom does not overflow.
constexpr double kSafe = 100000.0;

bool inSafeBox(Point p) { return std::abs(p.x) < kSafe && std::abs(p.y) < kSafe; }

void appendLinePath(cairo_t* cr, const std::vector<Point>& pts) {
  if (pts.empty()) return;
  if (pts.size() == 1) {
    if (inSafeBox(pts[0])) {
      cairo_move_to(cr, pts[0].x, pts[0].y);
      cairo_close_path(cr);  // a round cap makes a dot of a single point
    }
    return;
  }
  bool penDown = false;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    Point a = pts[i - 1], b = pts[i];
    const bool whole = inSafeBox(a) && inSafeBox(b);
    if (!whole && !clipSegment(a, b, {-kSafe, -kSafe, kSafe, kSafe})) {
      penDown = false;
      continue;
    }
    if (!penDown || !(a == pts[i - 1])) cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    penDown = b == pts[i];
  }
}

// Sutherland–Hodgman against the safe box.
std::vector<Point> clipPolygon(std::vector<Point> poly) {
  if (std::all_of(poly.begin(), poly.end(), inSafeBox)) return poly;
  auto clipEdge = [](const std::vector<Point>& in, auto inside, auto intersect) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const Point cur = in[i], prev = in[(i + in.size() - 1) % in.size()];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci) {
        if (!pi) out.push_back(intersect(prev, cur));
        out.push_back(cur);
      } else if (pi) {
        out.push_back(intersect(prev, cur));
      }
    }
    return out;
  };
  auto atX = [](double x) {
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto atY = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  poly = clipEdge(poly, [](Point p) { return p.x >= -kSafe; }, atX(-kSafe));
  poly = clipEdge(poly, [](Point p) { return p.x <= kSafe; }, atX(kSafe));
  poly = clipEdge(poly, [](Point p) { return p.y >= -kSafe; }, atY(-kSafe));
  poly = clipEdge(poly, [](Point p) { return p.y <= kSafe; }, atY(kSafe));
  return poly;
}

std::vector<Point> toScreen(const std::vector<LatLng>& points, const MapCamera& camera) {
  std::vector<Point> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back(camera.latLngToScreen(p));
  return out;
}

// Whether a box of screen points can touch the viewport, allowing `margin` pixels around it.
bool mayBeVisible(const std::vector<Point>& pts, const MapCamera& camera, double margin) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const auto& p : pts) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return maxX >= -margin && minX <= camera.width + margin && maxY >= -margin && minY <= camera.height + margin;
}

}  // namespace

std::shared_ptr<cairo_surface_t> adoptSurface(cairo_surface_t* surface) {
  return std::shared_ptr<cairo_surface_t>(surface, [](cairo_surface_t* s) {
    if (s) cairo_surface_destroy(s);
  });
}

Point alignmentOffset(Alignment a, double width, double height) {
  switch (a) {
    case Alignment::Center:
      return {-width / 2, -height / 2};
    case Alignment::BelowRight:
      return {0, 0};
    case Alignment::AboveRight:
      return {0, -height};
    case Alignment::BelowLeft:
      return {-width, 0};
    case Alignment::AboveLeft:
      return {-width, -height};
  }
  return {0, 0};
}

namespace {

// markerMatrix with the marker's point already on the screen at s.
cairo_matrix_t markerMatrixAt(const Marker& m, const MapCamera& camera, Point s) {
  const Point off = alignmentOffset(m.alignment, m.width, m.height);
  cairo_matrix_t mx;
  cairo_matrix_init_translate(&mx, s.x, s.y);
  if (m.rotationRule == MarkerRotation::WithMap) cairo_matrix_rotate(&mx, camera.rotationRadians());
  cairo_matrix_translate(&mx, off.x + m.width / 2, off.y + m.height / 2);
  if (m.rotation != 0) cairo_matrix_rotate(&mx, m.rotation);
  cairo_matrix_translate(&mx, -m.width / 2, -m.height / 2);
  return mx;
}

}  // namespace

cairo_matrix_t markerMatrix(const Marker& m, const MapCamera& camera) {
  return markerMatrixAt(m, camera, camera.latLngToScreen(m.point));
}

bool markerContains(const Marker& m, const MapCamera& camera, Point screen) {
  cairo_matrix_t mx = markerMatrix(m, camera);
  if (cairo_matrix_invert(&mx) != CAIRO_STATUS_SUCCESS) return false;
  double x = screen.x, y = screen.y;
  cairo_matrix_transform_point(&mx, &x, &y);
  return x >= 0 && y >= 0 && x <= m.width && y <= m.height;
}

namespace {

double rasterMargin(const Marker& m) { return std::ceil(std::min(m.width, m.height) / 2); }

bool makeRaster(const Marker& m, double scale, MarkerRaster& raster) {
  const double margin = rasterMargin(m);
  const int w = int(std::ceil((m.width + 2 * margin) * scale));
  const int h = int(std::ceil((m.height + 2 * margin) * scale));
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_set_device_scale(s, scale, scale);
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, margin, margin);
  m.paint(cr, m.width, m.height);
  cairo_destroy(cr);
  cairo_surface_flush(s);

  // Most of the box and margin stays clear; copying it every frame costs as much as the rest. Only
  // the drawn part is kept (premultiplied: a clear pixel is all zero), with a clear ring around it.
  const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = 0; y < h; ++y) {
    const std::uint32_t* row = px + std::size_t(y) * stride;
    int first = 0;
    while (first < w && row[first] == 0) ++first;
    if (first == w) continue;
    int last = w;
    while (row[last - 1] == 0) --last;
    x0 = std::min(x0, first), x1 = std::max(x1, last);
    y0 = std::min(y0, y), y1 = y + 1;
  }
  raster.scale = scale;
  if (x0 >= x1) {  // nothing drawn
    cairo_surface_destroy(s);
    raster.image = nullptr;
    raster.origin = {0, 0};
    return true;
  }
  const int tw = x1 - x0 + 2, th = y1 - y0 + 2;
  cairo_surface_t* t = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
  if (cairo_surface_status(t) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(t);
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(t);
  auto* out = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(t));
  const int tstride = cairo_image_surface_get_stride(t) / 4;
  std::fill_n(out, std::size_t(tstride) * th, 0u);
  for (int y = y0; y < y1; ++y) {
    std::copy_n(px + std::size_t(y) * stride + x0, x1 - x0, out + std::size_t(y - y0 + 1) * tstride + 1);
  }
  cairo_surface_mark_dirty(t);
  cairo_surface_set_device_scale(t, scale, scale);
  cairo_surface_destroy(s);
  // Markers of one kind come out the same: they share one picture.
  raster.image = PicturePool::shared().share(t);
  raster.origin = {(x0 - 1) / scale - margin, (y0 - 1) / scale - margin};
  return true;
}

bool nearlyStraight(const cairo_matrix_t& m) {
  return std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 && std::abs(m.xx - 1) < 1e-9 && std::abs(m.yy - 1) < 1e-9;
}

// Whether the marker's picture is to be used at this device scale; makes it when it is missing.
bool rasterReady(const Marker& m, double scale, MarkerRaster* raster) {
  return raster && m.rasterize && (raster->scale == scale || makeRaster(m, scale, *raster));
}

// Whether a marker whose point is on the screen at s may show there.
bool onScreen(const Marker& m, const MapCamera& camera, Point s) {
  const double reach = std::hypot(m.width, m.height);
  return !(s.x < -reach || s.y < -reach || s.x > camera.width + reach || s.y > camera.height + reach);
}

double deviceScaleOf(cairo_t* cr) {
  double scale = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &scale, &sy);
  return scale;
}

void paintWithCairo(cairo_t* cr, const Marker& m, const MapCamera& camera, MarkerRaster* raster, Point s) {
  cairo_save(cr);
  const cairo_matrix_t mx = markerMatrixAt(m, camera, s);
  cairo_transform(cr, &mx);
  const double scale = deviceScaleOf(cr);
  if (rasterReady(m, scale, raster)) {
    if (!raster->image) {
      cairo_restore(cr);
      return;
    }
    cairo_translate(cr, raster->origin.x, raster->origin.y);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // An upright-rule marker on a turned map is turned back by the same angle: straight up to rounding.
    const bool straight = nearlyStraight(ctm);
    if (straight) {
      // An upright marker goes on whole device pixels and is copied as it is, staying sharp; it may
      // sit up to half a pixel off its point.
      ctm.xx = ctm.yy = 1;
      ctm.xy = ctm.yx = 0;
      ctm.x0 = std::round(ctm.x0 * scale) / scale;
      ctm.y0 = std::round(ctm.y0 * scale) / scale;
      cairo_set_matrix(cr, &ctm);
    }
    cairo_set_source_surface(cr, raster->image.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), straight ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
  } else {
    m.paint(cr, m.width, m.height);
  }
  cairo_restore(cr);
}

}  // namespace

void paintMarker(cairo_t* cr, const Marker& m, const MapCamera& camera, MarkerRaster* raster) {
  if (!m.paint) return;
  const Point s = camera.latLngToScreen(m.point);
  if (!onScreen(m, camera, s)) return;
  paintWithCairo(cr, m, camera, raster, s);
}

void paintMarker(cairo_t* cr, const Marker& m, const MapCamera& camera, MarkerRaster* raster, PixelCanvas& canvas) {
  if (!m.paint) return;
  // The point is put on the screen once, for the test and the drawing both.
  const Point s = camera.latLngToScreen(m.point);
  if (!onScreen(m, camera, s)) return;
  if (canvas.active() && rasterReady(m, canvas.deviceScale(), raster)) {
    if (!raster->image) return;
    // Picture pixels → box → screen → canvas pixels.
    const Point o = canvas.toPixel({0, 0});
    cairo_matrix_t toCanvas, q;
    cairo_matrix_init(&toCanvas, canvas.scale(), 0, 0, canvas.scale(), o.x, o.y);
    const cairo_matrix_t mx = markerMatrixAt(m, camera, s);
    cairo_matrix_multiply(&q, &mx, &toCanvas);
    cairo_matrix_translate(&q, raster->origin.x, raster->origin.y);
    cairo_matrix_scale(&q, 1 / raster->scale, 1 / raster->scale);
    if (nearlyStraight(q)) {
      // As through Cairo: on whole device pixels, copied as it is.
      q.xx = q.yy = 1;
      q.xy = q.yx = 0;
      q.x0 = std::round(q.x0);
      q.y0 = std::round(q.y0);
    }
    const double iw = cairo_image_surface_get_width(raster->image.get());
    const double ih = cairo_image_surface_get_height(raster->image.get());
    // The picture's clear ring is left out: a pixel whose centre falls on its outer half mixes
    // clear texels only, and every pixel left has its four texels inside the picture.
    if (cairo_matrix_invert(&q) == CAIRO_STATUS_SUCCESS &&
        canvas.drawImage(raster->image.get(), q, 0.5, 0.5, iw - 0.5, ih - 0.5)) {
      return;
    }
  }
  // Through Cairo, over what the canvas holds so far.
  const bool resume = canvas.active();
  if (resume) canvas.finish(cr);
  paintWithCairo(cr, m, camera, raster, s);
  if (resume) canvas.begin(cr);
}

void MarkerLayer::setMarkers(std::vector<Marker> markers) {
  markers_ = std::move(markers);
  rasters_.clear();
  requestRepaint();
}

void MarkerLayer::paint(cairo_t* cr, const MapCamera& camera) {
  rasters_.resize(markers_.size());
  // Copying hundreds of small pictures through Cairo costs more in set-up than in pixels, and its
  // turned, filtered copies several times more again: they are resampled into one canvas instead.
  LayerCanvas canvas(cr, canvas_);  // when it cannot begin, the markers go through Cairo
  for (std::size_t i = 0; i < markers_.size(); ++i) paintMarker(cr, markers_[i], camera, &rasters_[i], canvas.get());
}

std::shared_ptr<MarkerGestures> MarkerLayer::hitTest(Point screen, const MapCamera& camera) {
  for (auto it = markers_.rbegin(); it != markers_.rend(); ++it) {
    if (it->gestures && markerContains(*it, camera, screen)) return it->gestures;
  }
  return nullptr;
}

void PolylineLayer::setLines(std::vector<Polyline> lines) {
  lines_ = std::move(lines);
  requestRepaint();
}

void PolylineLayer::paint(cairo_t* cr, const MapCamera& camera) {
  // Cairo's anti-aliased stroke of a wide round-joined line costs far more than the pixels it
  // covers; the canvas draws the same picture from the distance of each pixel to the line.
  LayerCanvas scope(cr, canvas_);
  if (!scope.active()) {
    strokeWithCairo(cr, camera);
    return;
  }
  PixelCanvas& canvas = scope.get();
  const double k = canvas.scale();
  std::vector<Point> pixels;
  for (const auto& line : lines_) {
    if (line.points.empty()) continue;
    const auto pts = toScreen(line.points, camera);
    const double outer = line.width + 2 * line.borderWidth;
    if (!mayBeVisible(pts, camera, outer)) continue;
    pixels.clear();
    for (const Point& p : pts) pixels.push_back(canvas.toPixel(p));
    canvas.strokeLine(pixels, line.borderWidth > 0 ? outer / 2 * k : 0, line.borderColor,
                       line.width > 0 ? line.width / 2 * k : 0, line.color);
  }
}

void PolylineLayer::strokeWithCairo(cairo_t* cr, const MapCamera& camera) {
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const auto& line : lines_) {
    if (line.points.empty()) continue;
    const auto pts = toScreen(line.points, camera);
    const double outer = line.width + 2 * line.borderWidth;
    if (!mayBeVisible(pts, camera, outer)) continue;
    cairo_new_path(cr);
    appendLinePath(cr, pts);
    if (line.borderWidth > 0) {
      setSourceArgb(cr, line.borderColor);
      cairo_set_line_width(cr, outer);
      cairo_stroke_preserve(cr);
    }
    if (line.width > 0) {
      setSourceArgb(cr, line.color);
      cairo_set_line_width(cr, line.width);
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
  }
  cairo_restore(cr);
}

void PolygonLayer::setPolygons(std::vector<Polygon> polygons) {
  polygons_ = std::move(polygons);
  labels_.clear();
  requestRepaint();
}

namespace {

// The centre of the polygon's screen box, where its label sits.
Point labelCentre(const std::vector<Point>& screen) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const auto& p : screen) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return {std::clamp((minX + maxX) / 2, -kSafe, kSafe), std::clamp((minY + maxY) / 2, -kSafe, kSafe)};
}

PangoLayout* labelLayout(cairo_t* cr, const Polygon& poly) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, poly.labelSize * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, poly.label.c_str(), int(poly.label.size()));
  return layout;
}

// The label upright, centred on `centre`.
void paintPolygonLabel(cairo_t* cr, const Polygon& poly, Point centre) {
  PangoLayout* layout = labelLayout(cr, poly);
  int tw = 0, th = 0;
  pango_layout_get_pixel_size(layout, &tw, &th);
  setSourceArgb(cr, poly.labelColor);
  cairo_move_to(cr, centre.x - tw / 2.0, centre.y - th / 2.0);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_new_path(cr);
}

}  // namespace

void PolygonLayer::paint(cairo_t* cr, const MapCamera& camera) {
  // Cairo's anti-aliased fills and strokes cost far more than the pixels they cover: where the
  // context allows it, the canvas fills and borders the shapes, and takes the labels as pictures.
  LayerCanvas scope(cr, canvas_);
  PixelCanvas& canvas = scope.get();
  const bool pixels = canvas.active();
  labels_.resize(polygons_.size());
  cairo_save(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  std::vector<Point> outline;
  for (const auto& poly : polygons_) {
    if (poly.points.size() < 2) continue;
    const auto screen = toScreen(poly.points, camera);
    if (!mayBeVisible(screen, camera, poly.borderWidth)) continue;
    const auto pts = clipPolygon(screen);
    if (pts.size() < 2) continue;
    const bool border = poly.borderWidth > 0 && (poly.borderColor >> 24) != 0;
    if (pixels) {
      outline.clear();
      for (const Point& p : pts) outline.push_back(canvas.toPixel(p));
      canvas.fillPolygon(outline, poly.fillColor);
      if (border) {
        outline.push_back(outline.front());  // closed: every corner a round join
        canvas.strokeLine(outline, poly.borderWidth / 2 * canvas.scale(), poly.borderColor, 0, 0);
      }
    } else {
      cairo_new_path(cr);
      cairo_move_to(cr, pts[0].x, pts[0].y);
      for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
      cairo_close_path(cr);
      if ((poly.fillColor >> 24) != 0) {
        setSourceArgb(cr, poly.fillColor);
        cairo_fill_preserve(cr);
      }
      if (border) {
        setSourceArgb(cr, poly.borderColor);
        cairo_set_line_width(cr, poly.borderWidth);
        cairo_stroke_preserve(cr);
      }
      cairo_new_path(cr);
    }
    if (poly.label.empty()) continue;
    const Point centre = labelCentre(screen);
    if (!pixels) {
      paintPolygonLabel(cr, poly, centre);
      continue;
    }
    // In the canvas, the label is a picture copied over its polygon (and under the next).
    Label& label = labels_[std::size_t(&poly - polygons_.data())];
    if (!label.measured) {
      PangoLayout* layout = labelLayout(cr, poly);
      int tw = 0, th = 0;
      pango_layout_get_pixel_size(layout, &tw, &th);
      g_object_unref(layout);
      label.marker.width = tw;
      label.marker.height = th;
      label.marker.rotationRule = MarkerRotation::Upright;
      Polygon text = poly;
      text.points.clear();
      label.marker.paint = [text](cairo_t* c, double w, double h) { paintPolygonLabel(c, text, {w / 2, h / 2}); };
      label.measured = true;
    }
    label.marker.point = camera.screenToLatLng(centre);
    paintMarker(cr, label.marker, camera, &label.raster, canvas);
  }
  cairo_restore(cr);
}

void CircleLayer::setCircles(std::vector<Circle> circles) {
  circles_ = std::move(circles);
  requestRepaint();
}

void CircleLayer::paint(cairo_t* cr, const MapCamera& camera) {
  cairo_save(cr);
  for (const auto& c : circles_) {
    const Point s = camera.latLngToScreen(c.center);
    const double r = std::max(0.0, c.radiusMetres) / metresPerPixel(c.center.latitude, camera.zoom);
    const double reach = r + c.borderWidth;
    if (s.x < -reach || s.y < -reach || s.x > camera.width + reach || s.y > camera.height + reach) continue;
    // A circle larger than the safe box fills or rings the whole screen anyway.
    if (r > kSafe) continue;
    cairo_new_path(cr);
    cairo_arc(cr, s.x, s.y, r, 0, 2 * std::numbers::pi);
    if ((c.fillColor >> 24) != 0) {
      setSourceArgb(cr, c.fillColor);
      cairo_fill_preserve(cr);
    }
    if (c.borderWidth > 0 && (c.borderColor >> 24) != 0) {
      setSourceArgb(cr, c.borderColor);
      cairo_set_line_width(cr, c.borderWidth);
      cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
  }
  cairo_restore(cr);
}

namespace {

// Whether no two of the pictures overlap (along an edge they may meet) and the canvas can draw
// every one of them.
bool picturesDisjoint(const std::vector<OverlayImage>& images) {
  struct Box {
    double x0, y0, x1, y1;  // degrees of longitude and latitude
  };
  std::vector<Box> boxes;
  boxes.reserve(images.size());
  for (const auto& img : images) {
    if (!img.image || img.opacity <= 0) continue;
    if (cairo_surface_get_type(img.image.get()) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    const cairo_format_t f = cairo_image_surface_get_format(img.image.get());
    if (f != CAIRO_FORMAT_ARGB32 && f != CAIRO_FORMAT_RGB24) return false;
    const LatLng a = img.topLeft, b = img.bottomRight;
    boxes.push_back({std::min(a.longitude, b.longitude), std::min(a.latitude, b.latitude),
                     std::max(a.longitude, b.longitude), std::max(a.latitude, b.latitude)});
  }
  // Neighbours' edges are computed apart and may differ by a rounding: a shared edge is no overlap.
  constexpr double kEdge = 1e-9;
  std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size() && boxes[j].x0 < boxes[i].x1 - kEdge; ++j) {
      if (boxes[j].y0 < boxes[i].y1 - kEdge && boxes[i].y0 < boxes[j].y1 - kEdge) return false;
    }
  }
  return true;
}

}  // namespace

OverlayImageLayer::OverlayImageLayer(std::vector<OverlayImage> images)
    : images_(std::move(images)), disjoint_(picturesDisjoint(images_)) {}

void OverlayImageLayer::setImages(std::vector<OverlayImage> images) {
  images_ = std::move(images);
  padded_.clear();
  disjoint_ = picturesDisjoint(images_);
  requestRepaint();
}

const std::shared_ptr<cairo_surface_t>& OverlayImageLayer::padded(std::size_t i) {
  // Radar blocks are a few texels tall: without the border, the resampler would hold the edges
  // for a quarter of their pixels, at several times the cost. Larger pictures are not copied.
  constexpr int kMaxTexels = 256 * 256;
  padded_.resize(images_.size());
  cairo_surface_t* img = images_[i].image.get();
  if (padded_[i] || cairo_surface_get_type(img) != CAIRO_SURFACE_TYPE_IMAGE) return padded_[i];
  const cairo_format_t format = cairo_image_surface_get_format(img);
  const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  if ((format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) || w <= 0 || h <= 0 || w * h > kMaxTexels) {
    return padded_[i];
  }
  cairo_surface_flush(img);
  cairo_surface_t* out = cairo_image_surface_create(format, w + 2, h + 2);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return padded_[i];
  }
  cairo_surface_flush(out);
  const auto* src = cairo_image_surface_get_data(img);
  auto* dst = cairo_image_surface_get_data(out);
  const int ss = cairo_image_surface_get_stride(img), ds = cairo_image_surface_get_stride(out);
  for (int y = 0; y < h + 2; ++y) {
    const auto* from = reinterpret_cast<const std::uint32_t*>(src + std::size_t(std::clamp(y - 1, 0, h - 1)) * ss);
    auto* to = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * ds);
    to[0] = from[0];
    std::copy_n(from, w, to + 1);
    to[w + 1] = from[w - 1];
  }
  cairo_surface_mark_dirty(out);
  padded_[i] = adoptSurface(out);
  return padded_[i];
}

OverlayImageLayer::Placement OverlayImageLayer::place(const OverlayImage& img, const MapCamera& camera) {
  Placement p;
  p.width = cairo_image_surface_get_width(img.image.get());
  p.height = cairo_image_surface_get_height(img.image.get());
  if (p.width <= 0 || p.height <= 0) return p;
  const Point tl = project(img.topLeft, camera.zoom);
  const Point br = project(img.bottomRight, camera.zoom);
  p.sx = (br.x - tl.x) / p.width;
  p.sy = (br.y - tl.y) / p.height;
  if (p.sx == 0 || p.sy == 0) return p;
  p.topLeft = camera.worldToScreen(tl);
  // A picture more than the safe box away is skipped rather than drawn with overflowing numbers.
  if (!inSafeBox(p.topLeft)) return p;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Point w : {tl, Point{br.x, tl.y}, br, Point{tl.x, br.y}}) {
    const Point c = camera.worldToScreen(w);
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x), minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  p.inView = maxX > 0 && minX < camera.width && maxY > 0 && minY < camera.height;
  return p;
}

bool OverlayImageLayer::overlapsItself(const MapCamera& camera) const {
  if (!disjoint_) return true;
  for (const auto& img : images_) {
    if (!img.image || img.opacity <= 0) continue;
    const Placement p = place(img, camera);
    if (p.inView && !throughCanvas(p)) return true;
  }
  return false;
}

void OverlayImageLayer::paint(cairo_t* cr, const MapCamera& camera) {
  // In the frame's shared canvas the layer is painted without a group, also when translucent
  // (overlapsItself): each picture is laid at the layer's opacity.
  const double layerOpacity = sharedCanvas(cr) ? opacity() : 1;
  // Cairo's turned, filtered paint of a picture costs many times the canvas's resampling, and
  // radar pictures come by the hundred.
  LayerCanvas scope(cr, canvas_);
  PixelCanvas& canvas = scope.get();
  for (std::size_t i = 0; i < images_.size(); ++i) {
    const OverlayImage& img = images_[i];
    if (!img.image || img.opacity <= 0) continue;
    const Placement p = place(img, camera);
    if (!p.inView) continue;
    const double alpha = std::min(1.0, img.opacity) * layerOpacity;
    if (canvas.active() && throughCanvas(p)) {
      // Canvas pixels → picture pixels: the inverse of picture → screen → canvas.
      const Point o = canvas.toPixel({0, 0});
      cairo_matrix_t m;
      cairo_matrix_init(&m, canvas.scale(), 0, 0, canvas.scale(), o.x, o.y);
      cairo_matrix_translate(&m, p.topLeft.x, p.topLeft.y);
      cairo_matrix_rotate(&m, camera.rotationRadians());
      cairo_matrix_scale(&m, p.sx, p.sy);
      if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) {
        if (const auto& border = padded(i)) {
          cairo_matrix_t inBorder = m;
          inBorder.x0 += 1, inBorder.y0 += 1;  // canvas pixels → the padded picture's texels
          if (canvas.drawImage(border.get(), inBorder, 1, 1, p.width + 1, p.height + 1, alpha)) continue;
        } else if (canvas.drawImage(img.image.get(), m, 0, 0, p.width, p.height, alpha)) {
          continue;
        }
      }
    }
    // Through Cairo, over what the canvas holds so far.
    const bool resume = canvas.active();
    if (resume) canvas.finish(cr);
    cairo_save(cr);
    cairo_translate(cr, p.topLeft.x, p.topLeft.y);
    cairo_rotate(cr, camera.rotationRadians());
    cairo_scale(cr, p.sx, p.sy);
    cairo_set_source_surface(cr, img.image.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // edges stay sharp, not faded
    // Pixels go whole to the picture that holds their centres, as in the canvas: neighbouring
    // pictures (radar blocks) meet without a gap or a doubly blended seam.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, 0, 0, p.width, p.height);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    if (resume) canvas.begin(cr);
  }
}

}  // namespace platform::map
