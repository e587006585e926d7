/*
 * Turns cached weather, restriction, GeoJSON, radar, track and obstacle data into map layers and
 * keeps the map screen's copies current. The free functions build markers, lines and pictures from
 * records; the MapScreen methods own the results and decide when to rebuild. Weather, restriction
 * and GeoJSON layers are made when their pointer is null, and a listener on the source data resets
 * the pointer before calling build(). The radar, plate, track and obstacle layers stay in place
 * and are refilled only when the data differs from what was last shown. Marker taps all end in the
 * one tooltip layer.
 */
#include "brenmoor/map/map_overlays_view.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brenmoor/core/storage.h"
#include "brenmoor/map/map_overlays.h"
#include "brenmoor/map/map_markers_view.h"
#include "brenmoor/map/map_painters.h"
#include "brenmoor/map/map_screen.h"
#include "brenmoor/weather/airep.h"
#include "brenmoor/weather/metar.h"
#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/tfr.h"
#include "brenmoor/weather/time_segment_pie_chart.h"
#include "platform/log/log.h"
#include "platform/map/image_decode.h"
#include "platform/time/date_time.h"

namespace brenmoor::overlay_view {

namespace pm = platform::map;
using map_view::toLatLng;

namespace {

constexpr double kPi = std::numbers::pi;

// A text laid out in a font: plain text, never markup.
struct TextBlock {
  // Owned by this object: the constructor creates it and the destructor releases it, which is why
  // copying is deleted.
  PangoLayout* layout;
  int width = 0;
  int height = 0;

  // The size is absolute, in pixels rather than points, and Pango counts in units of 1/1024, so 12
  // is passed as 12288. The layout takes its own copy of the font description, which is why the
  // description can be freed straight away. The text is read up to its first null character.
  TextBlock(cairo_t* cr, const std::string& text, double size, PangoWeight weight) {
    layout = pango_cairo_create_layout(cr);
    pango_layout_set_text(layout, text.c_str(), -1);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_weight(font, weight);
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_get_pixel_size(layout, &width, &height);
  }
  ~TextBlock() { g_object_unref(layout); }
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  // The position is the top left corner of the text, not its baseline.
  void show(cairo_t* cr, double x, double y, std::uint32_t argb) const {
    pm::setSourceArgb(cr, argb);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
  }
};

// The size the text takes in that font, measured on a scratch surface.
std::pair<double, double> textSize(const std::string& text, double size, PangoWeight weight) {
  // One pixel is enough, since the text is only measured and never drawn here. The inner scope
  // below releases the layout before the cairo context it was made from is destroyed.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  std::pair<double, double> wh;
  {
    const TextBlock t(cr, text, size, weight);
    wh = {t.width, t.height};
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return wh;
}

// Only lays down the path; the caller sets the colour and fills. The new sub-path keeps cairo from
// drawing a line from an earlier point to the first arc, and cairo itself joins the four corner
// arcs with the straight edges. With r at half of a square's side the result is a circle.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// --- icons, each filling its w × h box ---

void paintDot(cairo_t* cr, double w, double h, std::uint32_t argb) {
  pm::setSourceArgb(cr, argb);
  cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * kPi);
  cairo_fill(cr);
}

// A head over the upper half of a larger disc, since angles from π to 2π lie above the centre when
// y grows downwards. In a 30 × 30 box the head has radius 5.1 around y = 9, and the shoulders rise
// from y = 27 to 17.1.
void paintPerson(cairo_t* cr, double w, double h) {
  pm::setSourceArgb(cr, 0xFF000000);
  cairo_arc(cr, w / 2, h * 0.3, std::min(w, h) * 0.17, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, w / 2, h * 0.9, std::min(w, h) * 0.33, kPi, 2 * kPi);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Six arms 60 degrees apart, each with two short branches at 45 degrees to it, all gathered in one
// path and stroked once. In a 30 × 30 box an arm is 13.5 long and its round cap adds 1.25, so it
// ends at 14.75, just inside the half width of 15.
void paintSnowflake(cairo_t* cr, double w, double h, std::uint32_t argb) {
  const double r = std::min(w, h) * 0.45;
  pm::setSourceArgb(cr, argb);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3;
    const double dx = std::cos(a), dy = std::sin(a);
    cairo_move_to(cr, w / 2, h / 2);
    cairo_line_to(cr, w / 2 + r * dx, h / 2 + r * dy);
    // A small V on each arm.
    const double bx = w / 2 + 0.6 * r * dx, by = h / 2 + 0.6 * r * dy;
    for (double side : {-1.0, 1.0}) {
      const double b = a + side * kPi / 4;
      cairo_move_to(cr, bx, by);
      cairo_line_to(cr, bx + 0.3 * r * std::cos(b), by + 0.3 * r * std::sin(b));
    }
  }
  cairo_stroke(cr);
}

// The face sits left of the middle to leave room for the exclamation mark. At 30 × 30 the circle
// is centred at x = 12 with radius 9.6, so with half its line width it ends at 22.85, clear of the
// mark at 26.4. Each stroke or fill empties the path, so the next shape starts afresh.
void paintClockAlert(cairo_t* cr, double w, double h) {
  const double r = std::min(w, h) * 0.32;
  const double cx = w * 0.4, cy = h / 2;
  pm::setSourceArgb(cr, 0xFF000000);
  cairo_set_line_width(cr, 2.5);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, cy - r * 0.65);
  cairo_line_to(cr, cx, cy);
  cairo_line_to(cr, cx + r * 0.5, cy + r * 0.3);
  cairo_stroke(cr);
  // The alert mark beside the face.
  const double x = w * 0.88;
  cairo_move_to(cr, x, h * 0.22);
  cairo_line_to(cr, x, h * 0.62);
  cairo_stroke(cr);
  cairo_arc(cr, x, h * 0.78, 1.8, 0, 2 * kPi);
  cairo_fill(cr);
}

void paintPin(cairo_t* cr, double w, double h) {
  const double r = std::min(w, h) * 0.3;
  const double cx = w / 2, cy = h * 0.38;
  pm::setSourceArgb(cr, 0xFF000000);
  // Runs clockwise from 144 degrees over the top to 396, that is 36, leaving the bottom 108
  // degrees open. The line to the tip and the closing line back to the start form the point of the
  // pin.
  cairo_arc(cr, cx, cy, r, kPi * 0.8, kPi * 2.2);
  cairo_line_to(cr, cx, h * 0.95);
  cairo_close_path(cr);
  cairo_fill(cr);
  pm::setSourceArgb(cr, 0xFFFFFFFF);
  cairo_arc(cr, cx, cy, r * 0.4, 0, 2 * kPi);
  cairo_fill(cr);
}

// Gives null for a null record or one of another type, which the callers skip. Otherwise the
// result shares ownership, so a closure holding it keeps the record alive after the cache has
// dropped it.
template <typename R>
std::shared_ptr<const R> as(const WeatherCache::RecordPtr& record) {
  return std::dynamic_pointer_cast<const R>(record);
}

}  // namespace

// Builds a marker whose tap passes the marker itself and its text to the tooltip action. Callers
// may add further gestures to the returned marker, as the advisories do for their long press.
pm::Marker tooltipMarker(pm::LatLng point, double width, double height, pm::Alignment alignment,
                         pm::BoxPainter paint, std::string text, const MarkerActions& actions) {
  pm::Marker m;
  m.point = point;
  m.width = width;
  m.height = height;
  m.alignment = alignment;
  m.paint = std::move(paint);
  auto gestures = std::make_shared<pm::MarkerGestures>();
  // Copied before the gestures are attached. A copy taken afterwards would hold the gestures that
  // hold the closure, and this cycle of shared pointers would never be freed.
  const pm::Marker drawn = m;
  gestures->onTap = [drawn, text = std::move(text), show = actions.showTooltip] {
    if (show) show(drawn, text);
  };
  m.gestures = std::move(gestures);
  return m;
}

std::shared_ptr<pm::MarkerClusterLayer> weatherCluster(std::vector<pm::Marker> markers) {
  pm::ClusterOptions o;
  o.radius = overlays::kClusterRadius;
  o.maxClusterZoom = overlays::kClusterMaxZoom;
  o.symbolWidth = overlays::kClusterSymbolSize;
  o.symbolHeight = overlays::kClusterSymbolSize;
  o.paintSymbol = nullptr;  // invisible, still tappable
  o.fitPadding = overlays::kClusterFitPadding;
  o.fitMaxZoom = overlays::kClusterFitMaxZoom;
  return std::make_shared<pm::MarkerClusterLayer>(std::move(markers), std::move(o));
}

// The dot lies above right of the station, while forecasts go below right and pilot reports below
// left, so markers for the same point do not cover one another.
std::shared_ptr<pm::MarkerClusterLayer> makeMetarCluster(const Records& metars, const MarkerActions& actions) {
  std::vector<pm::Marker> markers;
  markers.reserve(metars.size());
  for (const auto& r : metars) {
    auto metar = as<Metar>(r);
    if (!metar) continue;
    const std::uint32_t colour = overlays::metarCategoryColor(metar->category);
    markers.push_back(tooltipMarker(
        toLatLng(metar->location), overlays::kMarkerSize, overlays::kMarkerSize, pm::Alignment::AboveRight,
        [colour](cairo_t* cr, double w, double h) { paintDot(cr, w, h, colour); }, metar->raw, actions));
  }
  return weatherCluster(std::move(markers));
}

std::shared_ptr<pm::MarkerClusterLayer> makeTafCluster(const Records& tafs, std::int64_t nowMs,
                                                       const MarkerActions& actions) {
  // The hour is in UTC and is fixed when the cluster is built. The pies go on showing that hour
  // until the cluster is dropped and built again.
  const int hour = platform::DateTime::fromMsUtc(nowMs).hour();
  std::vector<pm::Marker> markers;
  markers.reserve(tafs.size());
  for (const auto& r : tafs) {
    auto taf = as<Taf>(r);
    if (!taf) continue;
    // Must come before the painter is made, which takes the segment starts and colours that this
    // call works out for the given time.
    taf->parseSegments(nowMs);
    auto pie = std::make_shared<PieChartPainter>(taf->segmentStarts, taf->segmentColors);
    markers.push_back(tooltipMarker(
        toLatLng(taf->location), overlays::kTafMarkerSize, overlays::kTafMarkerSize, pm::Alignment::BelowRight,
        [pie, hour](cairo_t* cr, double w, double h) { pie->paint(cr, w, h, hour); }, taf->raw, actions));
  }
  return weatherCluster(std::move(markers));
}

std::shared_ptr<pm::MarkerClusterLayer> makeAirepCluster(const Records& aireps, const MarkerActions& actions) {
  std::vector<pm::Marker> markers;
  markers.reserve(aireps.size());
  for (const auto& r : aireps) {
    auto airep = as<Airep>(r);
    if (!airep) continue;
    markers.push_back(tooltipMarker(toLatLng(airep->location), overlays::kMarkerSize, overlays::kMarkerSize,
                                    pm::Alignment::BelowLeft, paintPerson, airep->raw, actions));
  }
  return weatherCluster(std::move(markers));
}

std::shared_ptr<pm::MarkerClusterLayer> makeAirSigmetCluster(const Records& advisories, const MarkerActions& actions,
                                                             std::function<void(const AirSigmet&)> toggle) {
  std::vector<pm::Marker> markers;
  for (const auto& r : advisories) {
    auto advisory = as<AirSigmet>(r);
    if (!advisory || advisory->polygon.empty()) continue;  // nowhere to put it
    const std::uint32_t colour = overlays::hazardColor(advisory->hazard);
    // The marker stands on the first point of the outline, so the emptiness check above must come
    // before front() is called.
    pm::Marker m = tooltipMarker(
        toLatLng(advisory->polygon.front()), overlays::kMarkerSize, overlays::kMarkerSize, pm::Alignment::Center,
        [colour](cairo_t* cr, double w, double h) { paintSnowflake(cr, w, h, colour); },
        overlays::airSigmetTooltip(*advisory), actions);
    // Added to the gestures object that tooltipMarker already attached, so the tap for the tooltip
    // stays. The closure holds the record itself, which lets the toggle change the flag on the
    // very object that makeAirSigmetLines reads later.
    m.gestures->onLongPressStart = [advisory, toggle](pm::LatLng) {
      if (toggle) toggle(*advisory);
    };
    markers.push_back(std::move(m));
  }
  return weatherCluster(std::move(markers));
}

// Draws just the advisories whose showShape flag is set. The flag lives on the record and not in
// the layer, so it outlasts the layer being dropped and rebuilt.
std::shared_ptr<pm::PolylineLayer> makeAirSigmetLines(const Records& advisories) {
  std::vector<pm::Polyline> lines;
  for (const auto& r : advisories) {
    auto advisory = as<AirSigmet>(r);
    if (!advisory || !advisory->showShape) continue;
    pm::Polyline l;
    for (const auto& c : advisory->polygon) l.points.push_back(toLatLng(c));
    l.width = overlays::kAirSigmetLineWidth;
    l.color = overlays::hazardColor(advisory->hazard);
    l.borderWidth = overlays::kAirSigmetBorderWidth;
    l.borderColor = overlays::kLineBorderColor;
    lines.push_back(std::move(l));
  }
  return std::make_shared<pm::PolylineLayer>(std::move(lines));
}

// The phase is worked out once, for nowMs. A restriction that starts or ends later keeps its old
// outline until the layer is rebuilt.
std::shared_ptr<pm::PolylineLayer> makeTfrLines(const Records& tfrs, std::int64_t nowMs) {
  std::vector<pm::Polyline> lines;
  for (const auto& r : tfrs) {
    auto tfr = as<Tfr>(r);
    if (!tfr) continue;
    const auto colour = overlays::tfrOutlineColor(tfr->phaseAt(nowMs));
    if (!colour) continue;  // ended: no outline
    pm::Polyline l;
    l.points.reserve(tfr->shape.size());
    for (const auto& c : tfr->shape) l.points.push_back(toLatLng(c));
    l.width = overlays::kTfrLineWidth;
    l.color = *colour;
    l.borderWidth = 0;
    lines.push_back(std::move(l));
  }
  return std::make_shared<pm::PolylineLayer>(std::move(lines));
}

std::shared_ptr<pm::MarkerClusterLayer> makeTfrCluster(const Records& tfrs, const MarkerActions& actions) {
  std::vector<pm::Marker> markers;
  markers.reserve(tfrs.size());
  for (const auto& r : tfrs) {
    auto tfr = as<Tfr>(r);
    if (!tfr) continue;
    // The label point is an index into the outline. For a shape of four points 0 to 3 pass, while
    // -1 and 4 are logged and skipped; an empty shape has no valid index. The size is cast to a
    // signed type so that a negative index compares correctly.
    if (tfr->labelCoordinate < 0 || tfr->labelCoordinate >= static_cast<std::int64_t>(tfr->shape.size())) {
      platform::log::debug("restriction " + tfr->station + " has no marker: its label point is not on its outline");
      continue;
    }
    const Coordinate& at = tfr->shape[static_cast<std::size_t>(tfr->labelCoordinate)];
    markers.push_back(tooltipMarker(toLatLng(at), overlays::kMarkerSize, overlays::kMarkerSize, pm::Alignment::Center,
                                    paintClockAlert, tfr->toString(), actions));
  }
  return weatherCluster(std::move(markers));
}

// Makes an outline for each polygon that has points, and a label for those with text. The label is
// centred on the plain average of the listed points: 10/20, 10/22 and 13/21 put it at 11/21.
// Polygons without points are left out first, since that average would divide by zero.
GeoJsonShapes makeGeoJsonShapes(const std::vector<GeoJsonPolygon>& polygons) {
  std::vector<pm::Polygon> shapes;
  std::vector<pm::Marker> labels;
  for (const auto& p : polygons) {
    if (p.points.empty()) continue;
    pm::Polygon shape;
    double lat = 0, lon = 0;
    for (const auto& c : p.points) {
      shape.points.push_back(toLatLng(c));
      lat += c.latitude;
      lon += c.longitude;
    }
    // An alpha of zero leaves the inside unfilled.
    shape.fillColor = 0;
    shape.borderColor = overlays::kGeoJsonLineColor;
    shape.borderWidth = overlays::kGeoJsonLineWidth;
    shapes.push_back(std::move(shape));
    if (p.label.empty()) continue;

    const auto [w, h] = textSize(p.label, overlays::kGeoJsonLabelSize, PANGO_WEIGHT_BOLD);
    pm::Marker label;
    const double n = static_cast<double>(p.points.size());
    label.point = {lat / n, lon / n};
    // One spare pixel on each side, matched by the offset of 1, 1 at which the text is drawn.
    label.width = w + 2;
    label.height = h + 2;
    label.rotationRule = pm::MarkerRotation::WithMap;
    // The layout is made anew at each painting because it belongs to the cairo context it is drawn
    // on. The text is captured by value, as the polygon may be gone by then.
    label.paint = [text = p.label](cairo_t* cr, double, double) {
      const TextBlock t(cr, text, overlays::kGeoJsonLabelSize, PANGO_WEIGHT_BOLD);
      t.show(cr, 1, 1, overlays::kGeoJsonLineColor);
    };
    labels.push_back(std::move(label));
  }
  return {std::make_shared<pm::PolygonLayer>(std::move(shapes)), std::make_shared<pm::MarkerLayer>(std::move(labels))};
}

std::shared_ptr<pm::MarkerClusterLayer> makeGeoJsonCluster(const std::vector<GeoJsonMarker>& points,
                                                           const MarkerActions& actions) {
  std::vector<pm::Marker> markers;
  markers.reserve(points.size());
  for (const auto& p : points) {
    markers.push_back(tooltipMarker(toLatLng(p.coordinate), overlays::kMarkerSize, overlays::kMarkerSize,
                                    pm::Alignment::Center, paintPin, p.label, actions));
  }
  pm::ClusterOptions o;
  o.radius = overlays::kGeoJsonClusterRadius;
  o.maxClusterZoom = overlays::kGeoJsonClusterMaxZoom;
  o.symbolWidth = overlays::kGeoJsonClusterSize;
  o.symbolHeight = overlays::kGeoJsonClusterSize;
  o.paintSymbol = [](cairo_t* cr, double w, double h, std::size_t count) {
    // Half the symbol's size as the radius turns the 40 × 40 box into a disc. The count is
    // measured first and then centred, so numbers of any length stay in the middle.
    roundedRect(cr, 0, 0, w, h, overlays::kGeoJsonClusterSize / 2);
    pm::setSourceArgb(cr, overlays::kGeoJsonClusterColor);
    cairo_fill(cr);
    const TextBlock t(cr, std::to_string(count), 14, PANGO_WEIGHT_NORMAL);
    t.show(cr, (w - t.width) / 2, (h - t.height) / 2, 0xFFFFFFFF);
  };
  o.fitPadding = overlays::kGeoJsonFitPadding;
  o.fitMaxZoom = overlays::kGeoJsonFitMaxZoom;
  return std::make_shared<pm::MarkerClusterLayer>(std::move(markers), std::move(o));
}

// Can return fewer pictures than it was given. An image without bytes is passed over silently and
// one that cannot be decoded is logged, and in both cases the remaining blocks are still shown.
std::vector<pm::OverlayImage> nexradPictures(const std::vector<NexradImage>& images) {
  std::vector<pm::OverlayImage> pictures;
  pictures.reserve(images.size());
  for (const auto& i : images) {
    if (!i.pngBytes) continue;
    auto surface = pm::decodeImage(*i.pngBytes);
    if (!surface) {
      platform::log::warning("a radar block's picture could not be decoded; block " + std::to_string(i.blockNumber));
      continue;
    }
    const auto [topLeft, bottomRight] = i.getBounds();
    pictures.push_back(pm::OverlayImage{std::move(surface), toLatLng(topLeft), toLatLng(bottomRight), 1.0});
  }
  return pictures;
}

std::vector<pm::Polyline> trackLine(const std::vector<Coordinate>& points) {
  // A line needs two points. The empty result also clears the layer when the recorder's points are
  // gone.
  if (points.size() < 2) return {};
  pm::Polyline l;
  l.points.reserve(points.size());
  for (const auto& c : points) l.points.push_back(toLatLng(c));
  l.width = overlays::kTrackWidth;
  l.color = overlays::kTrackColor;
  l.borderWidth = overlays::kTrackBorderWidth;
  l.borderColor = overlays::kLineBorderColor;
  return {std::move(l)};
}

std::vector<pm::Marker> obstacleMarkers(const std::vector<Coordinate>& obstacles) {
  std::vector<pm::Marker> markers;
  markers.reserve(obstacles.size());
  for (const auto& c : obstacles) {
    pm::Marker m;
    m.point = toLatLng(c);
    m.width = overlays::kMarkerSize;
    m.height = overlays::kMarkerSize;
    m.rotationRule = pm::MarkerRotation::Upright;
    m.paint = [](cairo_t* cr, double w, double h) {
      const double s = overlays::kObstacleSquare;
      pm::setSourceArgb(cr, overlays::kObstacleColor);
      // Centres the square in the marker's box: 20 in 30 leaves a margin of 5 on each side.
      cairo_rectangle(cr, (w - s) / 2, (h - s) / 2, s, s);
      cairo_fill(cr);
    };
    markers.push_back(std::move(m));
  }
  return markers;
}

// Places the tooltip just below a marker, wherever the marker's alignment and the map's rotation
// have put its box. The screen position is worked out for the given camera and turned back into a
// coordinate, so the tooltip then moves along with the map.
pm::Marker tooltipBox(const pm::Marker& under, const pm::MapCamera& camera, const std::string& text) {
  // The marker's box centre as it lies on the screen now, and how far its box reaches below it.
  const cairo_matrix_t toScreen = pm::markerMatrix(under, camera);
  double cx = under.width / 2, cy = under.height / 2;
  cairo_matrix_transform_point(&toScreen, &cx, &cy);
  // Half the diagonal is the furthest a corner can reach at any rotation, and 2 pixels are added
  // as a gap. A 30 × 30 marker gives about 23.2.
  const double below = std::hypot(under.width, under.height) / 2 + 2;

  const auto [tw, th] = textSize(text, 14, PANGO_WEIGHT_NORMAL);
  const double m = overlays::kTooltipMargin;
  const double boxW = tw + 2 * m, boxH = th + 2 * m;
  pm::Marker tip;
  tip.point = camera.screenToLatLng({cx, cy});
  // A box centred on the marker, twice as tall as the reach, so that its lower half holds the text.
  tip.width = boxW;
  // With a reach of 23.2 and a text box 27 high the marker is 100.4 tall. Its middle is at 50.2,
  // so the box starts at 73.4 and ends exactly at the lower edge.
  tip.height = 2 * (below + boxH);
  tip.rotationRule = pm::MarkerRotation::Upright;
  tip.paint = [text, below, boxW, boxH](cairo_t* cr, double w, double h) {
    const double top = h / 2 + below;
    roundedRect(cr, (w - boxW) / 2, top, boxW, boxH, overlays::kTooltipRadius);
    pm::setSourceArgb(cr, 0xE6616161);
    cairo_fill(cr);
    const TextBlock t(cr, text, 14, PANGO_WEIGHT_NORMAL);
    t.show(cr, (w - boxW) / 2 + overlays::kTooltipMargin, top + overlays::kTooltipMargin, 0xFFFFFFFF);
  };
  return tip;  // takes no gestures: a tap goes to what lies under it
}

}  // namespace brenmoor::overlay_view

// --- the map screen's data overlays ---

namespace brenmoor {

namespace pm = platform::map;
namespace names = map_layer_names;

// Each cache listener resets only the layers made from that cache and then calls build(), so the
// other layers are reused. The plate and obstacle listeners refill their standing layers directly
// and do not call build().
void MapScreen::listenToOverlays() {
  // A change of a cache drops the layers made from it; the screen update builds them anew.
  auto dropOn = [this](WeatherCache* cache, std::function<void()> drop) {
    if (!cache) return;  // the shared state has not started
    listeners_.push_back(cache->changeCounter.addListener([this, drop = std::move(drop)] {
      drop();
      build();
    }));
  };
  dropOn(storage_.metar.get(), [this] { overlays_.metarCluster.reset(); });
  dropOn(storage_.taf.get(), [this] { overlays_.tafCluster.reset(); });
  dropOn(storage_.airep.get(), [this] { overlays_.airepCluster.reset(); });
  // Both layers come from the same records, and toggleAirSigmet relies on the outlines being
  // dropped here.
  dropOn(storage_.airSigmet.get(), [this] {
    overlays_.airSigmetCluster.reset();
    overlays_.airSigmetLines.reset();
  });
  dropOn(storage_.tfr.get(), [this] {
    overlays_.tfrCluster.reset();
    overlays_.tfrLines.reset();
  });
  listeners_.push_back(storage_.geoJsonParser.change.addListener([this] {
    overlays_.geoJsonCluster.reset();
    overlays_.geoJsonPolygons = {};
    build();
  }));
  // While the layer is hidden the change is not taken up. plateShown_ then still describes the
  // earlier plate, so the next makePlateOverlay() notices the difference. Obstacles work the same
  // way.
  listeners_.push_back(storage_.plateNotifier.addListener([this] {
    if (layers_.visible(names::kPlate)) makePlateOverlay();
  }));
  listeners_.push_back(storage_.area.change.addListener([this] {
    if (layers_.visible(names::kObstacles)) makeObstacleMarkers();
  }));
}

// Returns a snapshot; the traffic count is kept by trafficView_ and is filled in only here.
MapScreen::OverlayBuilds MapScreen::overlayBuilds() const {
  OverlayBuilds b = overlayBuilds_;
  b.traffic = trafficView_.fills();
  return b;
}

overlay_view::MarkerActions MapScreen::markerActions() {
  // Layers are shared and can hold this closure longer than the screen exists, so it checks the
  // watch before it uses the screen.
  auto alive = alive_.watch();
  return {[this, alive](const pm::Marker& marker, const std::string& text) {
    if (alive) showTooltip(marker, text);
  }};
}

// Replaces the layer's whole marker list, so at most one tooltip is open. tooltipText_ also serves
// as the sign that one is open, which hideTooltip() tests, so the two must be set and cleared
// together.
void MapScreen::showTooltip(const pm::Marker& under, const std::string& text) {
  overlays_.tooltip->setMarkers({overlay_view::tooltipBox(under, map_.controller().camera(), text)});
  tooltipText_ = text;
}

void MapScreen::hideTooltip() {
  if (!tooltipText_) return;
  overlays_.tooltip->setMarkers({});
  tooltipText_.reset();
}

void MapScreen::toggleAirSigmet(const AirSigmet& advisory) {
  // The record is const here, yet this flag can still be changed, and the change is seen by
  // everyone who shares the record.
  advisory.showShape = !advisory.showShape;
  // The cache's listener drops the advisories' layers and rebuilds them with the outline.
  if (storage_.airSigmet) storage_.airSigmet->changeCounter.bump();
}

// The outlines and labels are made together, so testing the outlines alone is enough. Empty data
// still gives non-null layers, which keeps them from being rebuilt at every call.
std::vector<std::shared_ptr<pm::MapLayer>> MapScreen::geoJsonLayers() {
  auto& o = overlays_;
  if (!o.geoJsonPolygons.polygons) {
    o.geoJsonPolygons = overlay_view::makeGeoJsonShapes(storage_.geoJsonParser.polygons);
    ++overlayBuilds_.geoJson;
  }
  if (!o.geoJsonCluster) {
    o.geoJsonCluster = overlay_view::makeGeoJsonCluster(storage_.geoJsonParser.markers, markerActions());
    ++overlayBuilds_.geoJsonCluster;
  }
  return {o.geoJsonPolygons.polygons, o.geoJsonPolygons.labels, o.geoJsonCluster};
}

// Called for each screen update, but builds just what a listener has reset and returns the kept
// layers otherwise. A cache that does not exist yet adds no layer. The counters rise only on a
// real build.
std::vector<std::shared_ptr<pm::MapLayer>> MapScreen::weatherLayers() {
  auto& o = overlays_;
  std::vector<std::shared_ptr<pm::MapLayer>> out;
  const auto actions = markerActions();
  if (storage_.metar) {
    if (!o.metarCluster) {
      o.metarCluster = overlay_view::makeMetarCluster(storage_.metar->getAll(), actions);
      ++overlayBuilds_.metar;
    }
    out.push_back(o.metarCluster);
  }
  if (storage_.taf) {
    if (!o.tafCluster) {
      o.tafCluster = overlay_view::makeTafCluster(storage_.taf->getAll(), storage_.clock().nowMs(), actions);
      ++overlayBuilds_.taf;
    }
    out.push_back(o.tafCluster);
  }
  if (storage_.airep) {
    if (!o.airepCluster) {
      o.airepCluster = overlay_view::makeAirepCluster(storage_.airep->getAll(), actions);
      ++overlayBuilds_.airep;
    }
    out.push_back(o.airepCluster);
  }
  if (storage_.airSigmet) {
    if (!o.airSigmetCluster) {
      auto alive = alive_.watch();
      o.airSigmetCluster = overlay_view::makeAirSigmetCluster(storage_.airSigmet->getAll(), actions,
                                                              [this, alive](const AirSigmet& advisory) {
                                                                if (alive) toggleAirSigmet(advisory);
                                                              });
      ++overlayBuilds_.airSigmet;
    }
    // Tested apart from the cluster because each has its own pointer and counter, though the cache
    // listener resets both.
    if (!o.airSigmetLines) {
      o.airSigmetLines = overlay_view::makeAirSigmetLines(storage_.airSigmet->getAll());
      ++overlayBuilds_.airSigmetLines;
    }
    out.push_back(o.airSigmetCluster);
    out.push_back(o.airSigmetLines);
  }
  return out;
}

std::vector<std::shared_ptr<pm::MapLayer>> MapScreen::tfrLayers() {
  if (!storage_.tfr) return {};
  auto& o = overlays_;
  // The colours are those of the moment the layer is built, until the cache changes.
  if (!o.tfrLines) {
    o.tfrLines = overlay_view::makeTfrLines(storage_.tfr->getAll(), storage_.clock().nowMs());
    ++overlayBuilds_.tfrLines;
  }
  if (!o.tfrCluster) {
    o.tfrCluster = overlay_view::makeTfrCluster(storage_.tfr->getAll(), markerActions());
    ++overlayBuilds_.tfr;
  }
  return {o.tfrLines, o.tfrCluster};
}

void MapScreen::makeNexradOverlay() {
  // The regional images below zoom 7, the national ones from it on.
  auto images = storage_.nexradCache.imagesForZoom(map_.controller().camera().zoom);
  auto shown = overlays::nexradShown(images);
  // An unset nexradShown_ means the layer was never filled, so the first call goes through even
  // with an empty list. The return comes before the decoding, which is the costly part. A block
  // that failed to decode is therefore not tried again until the list changes.
  if (nexradShown_ && *nexradShown_ == shown) return;
  nexradShown_ = std::move(shown);
  overlays_.nexrad->setImages(overlay_view::nexradPictures(images));
  ++overlayBuilds_.nexrad;
}

void MapScreen::makePlateOverlay() {
  PlateShown shown{storage_.plateImage.get(), storage_.plateTopLeft, storage_.plateBottomRight};
  // The image is compared by its address and not by its pixels, together with the two corners. The
  // same image with a new corner is laid out again.
  if (plateShown_ && *plateShown_ == shown) return;
  plateShown_ = shown;
  std::vector<pm::OverlayImage> images;
  if (storage_.plateBytes && storage_.plateImage && shown.topLeft && shown.bottomRight) {
    if (auto surface = surfaceFromPixbuf(storage_.plateImage.get())) {
      images.push_back({std::move(surface), map_view::toLatLng(*shown.topLeft), map_view::toLatLng(*shown.bottomRight), 1.0});
    }
  } else if (storage_.plateImage) {
    platform::log::debug("the plate is not laid over the map: its geo-reference gives no corners");
  }
  // Also reached with an empty list when there is no plate, no corners or no usable surface, which
  // removes the plate shown before.
  overlays_.plate->setImages(std::move(images));
  ++overlayBuilds_.plate;
}

// Hands trafficView_ a factory that makes the gestures for a target and its marker. Unlike the
// other refills there is no comparison here; the view is given the cache, orientation, alert
// switch and heading each time. The tap holds its target and reads the unit system when tapped, so
// a changed setting applies at once.
void MapScreen::makeTrafficMarkers() {
  auto alive = alive_.watch();
  auto gestures = [this, alive](const std::shared_ptr<const Traffic>& target, const pm::Marker& marker) {
    auto g = std::make_shared<pm::MarkerGestures>();
    g->onTap = [this, alive, target, marker] {
      if (alive) showTooltip(marker, target->toString(storage_.settings.unitSystem));
    };
    // Spoken alerts off or on for every target; the symbols show it at once.
    g->onLongPressStart = [this, alive](pm::LatLng) {
      if (!alive) return;
      // Storing the switch runs detached, and the markers are refilled without waiting for it to
      // finish.
      platform::detach(storage_.settings.setAudibleAlertsEnabled(!storage_.settings.audibleAlertsEnabled),
                       "storing the spoken traffic alerts switch");
      makeTrafficMarkers();
    };
    return g;
  };
  trafficView_.update(*overlays_.traffic, storage_.trafficCache, northUp_, storage_.settings.audibleAlertsEnabled,
                      storage_.positionNotifier.value().heading, gestures);
}

void MapScreen::makeTrackLine() {
  auto points = storage_.gpsRecorder.getPoints();
  if (trackShown_ && *trackShown_ == points) return;
  overlays_.track->setLines(overlay_view::trackLine(points));
  // Moved only after the line has been made from the points; the other order would draw an empty
  // track.
  trackShown_ = std::move(points);
  ++overlayBuilds_.track;
}

void MapScreen::makeObstacleMarkers() {
  const auto& obstacles = storage_.area.obstacles;
  if (obstaclesShown_ && *obstaclesShown_ == obstacles) return;
  overlays_.obstacles->setMarkers(overlay_view::obstacleMarkers(obstacles));
  // A copy, since the area's own list can change later and the next call has to compare against
  // what was really drawn.
  obstaclesShown_ = obstacles;
  ++overlayBuilds_.obstacles;
}

}  // namespace brenmoor
