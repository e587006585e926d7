/*
 * Turns the flight state into map layers. The make... builders read the storage, the ruler or the
 * tape, assemble a complete list of markers, circles or lines and hand it to a layer in one call,
 * so an empty list stands for nothing to show. Painting happens later, through callbacks that
 * capture their data by value and use the drawing helpers at the top. Waypoint markers also carry
 * gestures that change the route and rebuild the markers around a drag, with routeDragging_ as the
 * link between those steps.
 */
#include "brenmoor/map/map_markers_view.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <numbers>

#include "brenmoor/core/constants.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/destination/airport.h"
#include "brenmoor/destination/destination_factory.h"
#include "brenmoor/geo/geo_calculations.h"
#include "brenmoor/map/map_painters.h"
#include "brenmoor/map/map_screen.h"
#include "platform/log/log.h"
#include "platform/ui/palette.h"

namespace brenmoor {

namespace pm = platform::map;
using map_view::radians;
using map_view::toCoordinate;
using map_view::toLatLng;

namespace {

// makeTapeLabels and the second half of makeRulerMarkers declare a local colour that is also
// called ink and hides this function, so palette colours cannot be read by this name there.
const platform::ui::MapPalette& ink() { return platform::ui::MapPalette::get(); }

std::vector<pm::LatLng> toLatLngs(const std::vector<Coordinate>& cs) {
  std::vector<pm::LatLng> out;
  out.reserve(cs.size());
  for (const auto& c : cs) out.push_back(toLatLng(c));
  return out;
}

// Plain text (never markup) centred in the box, shrunk until it fits when `shrink` is set.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h, double size,
              PangoWeight weight, std::uint32_t argb, bool shrink) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  pango_font_description_set_weight(font, weight);
  int tw = 0, th = 0;
  // Tries size, size - 1 and so on until the text fits; at 1 the text is accepted even if it is
  // still too large. The last measured tw and th are the ones used for centring below.
  for (double s = size;; s -= 1) {
    pango_font_description_set_absolute_size(font, std::max(1.0, s) * PANGO_SCALE);
    // The layout keeps its own copy of the description, so it has to be set again after each size
    // change.
    pango_layout_set_font_description(layout, font);
    pango_layout_get_pixel_size(layout, &tw, &th);
    if (!shrink || s <= 1 || (tw <= w && th <= h)) break;
  }
  pm::setSourceArgb(cr, argb);
  // Text larger than the box gives a negative offset and sticks out equally on both sides; nothing
  // is clipped here.
  cairo_move_to(cr, x + (w - tw) / 2, y + (h - th) / 2);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The shorter side sets the diameter, so a 34 by 30 marker gets a centred disc of radius 15.
void fillCircle(cairo_t* cr, double w, double h, std::uint32_t argb) {
  pm::setSourceArgb(cr, argb);
  cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
}

// Only lays the path; the caller sets the colour and fills. The new sub-path keeps cairo from
// drawing a line from an earlier point to the first arc, and cairo joins the four corner arcs with
// the straight sides. r must not exceed half the shorter side: 12 fits a 32 by 30 box, whose limit
// is 15.
void roundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
}

// The attribution of an online layer: a small text at the bottom right, raised by half the view.
class AttributionLayer : public pm::MapLayer {
 public:
  explicit AttributionLayer(std::string text) : text_(std::move(text)) {}
  void paint(cairo_t* cr, const pm::MapCamera& camera) override {
    const double w = 220, h = 18;
    const double x = camera.width - w - 4;
    // The box ends at mid-height: in an 800 by 600 view it covers x 576 to 796 and y 282 to 300.
    const double y = camera.height / 2 - h;
    cairo_save(cr);
    pm::setSourceArgb(cr, ink().attributionBackground);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    drawText(cr, text_, x, y, w, h, 11, PANGO_WEIGHT_NORMAL, ink().attributionText, true);
    cairo_restore(cr);
  }

 private:
  std::string text_;
};

pm::Polyline line(std::vector<Coordinate> points, double width, std::uint32_t color, double border) {
  pm::Polyline l;
  l.points = toLatLngs(points);
  l.width = width;
  l.color = color;
  l.borderWidth = border;
  // The outline colour is read when the line is built, whereas the marker callbacks that call
  // ink() read the palette at each painting.
  l.borderColor = ink().markOutline;
  return l;
}

}  // namespace

std::shared_ptr<pm::MapLayer> map_view::makeAttributionLayer(std::string text) {
  return std::make_shared<AttributionLayer>(std::move(text));
}

// --- builders ---

void MapScreen::makeTapeLabels() {
  const DistanceTape& tape = distanceTape_.value();
  const std::uint32_t card = cardColor();
  const std::uint32_t ink = cardTextColor();
  std::vector<pm::Marker> markers;
  // Bounded by both lists, so a point without a text, or a text without a point, gets no label.
  for (std::size_t i = 0; i < tape.points.size() && i < tape.texts.size(); ++i) {
    pm::Marker m;
    m.point = toLatLng(tape.points[i]);
    m.width = 32;
    m.height = 30;
    m.rotationRule = pm::MarkerRotation::Upright;
    const std::string text = tape.texts[i];
    m.paint = [text, card, ink](cairo_t* cr, double w, double h) {
      roundedBox(cr, 0, 0, w, h, 12);
      pm::setSourceArgb(cr, card);
      cairo_fill(cr);
      drawText(cr, text, 3, 3, w - 6, h - 6, 14, PANGO_WEIGHT_SEMIBOLD, ink, true);
    };
    markers.push_back(std::move(m));
  }
  tapeLabels_->setMarkers(std::move(markers));
}

void MapScreen::makeRings() {
  const GeoPosition& p = storage_.positionNotifier.value();
  std::vector<pm::Circle> circles;
  // rangeRings needs the units. Without them the circle list stays empty and is still handed over,
  // so rings from an earlier call do not remain.
  if (storage_.units) {
    for (const RangeRing& r : rangeRings(p, *storage_.units)) {
      pm::Circle c;
      c.center = toLatLng(r.center);
      c.radiusMetres = r.radiusMetres;
      // Zero alpha leaves the inside open, so only the border shows over the map.
      c.fillColor = 0;
      c.borderColor = r.borderColor;
      c.borderWidth = kRingBorderWidth;
      circles.push_back(c);
    }
  }
  rings_->setCircles(std::move(circles));

  std::vector<pm::Marker> labels;
  for (const auto& [at, text] : ringLabels(p, GeoCalculations::instance())) {
    pm::Marker m;
    m.point = toLatLng(at);
    m.rotationRule = pm::MarkerRotation::Upright;
    m.paint = [text](cairo_t* cr, double w, double h) {
      fillCircle(cr, w, h, Constants::bottomNavBarBackgroundColor);
      drawText(cr, text, 0, 0, w, h, 14, PANGO_WEIGHT_NORMAL, ink().markText, true);
    };
    labels.push_back(std::move(m));
  }
  ringLabels_->setMarkers(std::move(labels));
}

void MapScreen::makeRouteLines() {
  const PlanRoute& route = storage_.route;
  std::vector<pm::Polyline> lines;
  // A path needs two points to have a segment; shorter ones are left out.
  if (route.pathPassed.size() >= 2) lines.push_back(line(route.pathPassed, 6, ink().routePassed, 1));
  if (route.pathCurrent.size() >= 2) lines.push_back(line(route.pathCurrent, 4, ink().routeCurrent, 2));
  if (route.pathNext.size() >= 2) lines.push_back(line(route.pathNext, 6, ink().routeNext, 1));

  std::vector<pm::Marker> labels;
  if (route.currentWaypoint) {
    // The cast gives null for a waypoint that is not an airport, and then no runways are added.
    // Both layers are still set at the end, which removes the runways of a waypoint that was
    // current before.
    auto airport = std::dynamic_pointer_cast<AirportDestination>(route.currentWaypoint->destination());
    if (airport) {
      for (const MapRunway& r : Airport::getRunwaysForMap(*airport)) {
        lines.push_back(line({r.start, r.end, r.base}, 4, Constants::runwayMapColor, 1));
        pm::Marker m;
        m.point = toLatLng(r.end);
        m.width = 34;
        m.height = 30;
        m.rotationRule = pm::MarkerRotation::Upright;
        const std::string ident = r.ident;
        const std::uint32_t colour = r.best ? ink().markPreferred : ink().markOther;
        m.paint = [ident, colour](cairo_t* cr, double w, double h) {
          fillCircle(cr, w, h, colour);
          drawText(cr, ident, 0, 0, w, h, 14, PANGO_WEIGHT_NORMAL, ink().markText, true);
        };
        labels.push_back(std::move(m));
      }
    }
  }
  routeLines_->setLines(std::move(lines));
  runwayLabels_->setMarkers(std::move(labels));
}

void MapScreen::makeRemainingPath() {
  std::vector<pm::Polyline> lines;
  std::vector<Coordinate> path;
  try {
    // If this throws, path stays empty, and a line shown until now is removed by the comparison
    // and update below.
    path = storage_.route.getPathFromLocation(storage_.position);
  } catch (const std::exception&) {
    // No unit system yet: no path this second.
    platform::log::exception("the remaining path", std::current_exception());
  }
  if (path == remainingPoints_) return;  // the same line: no new layer, no repaint
  // Must change together with the layer, since the early return above relies on it being what the
  // layer was last given.
  remainingPoints_ = path;
  if (path.size() >= 2) lines.push_back(line(path, 4, ink().routeRemaining, 2));
  remainingPath_->setLines(std::move(lines));
}

void MapScreen::makeWaypointMarkers() {
  const DestinationList& all = storage_.route.allDestinations;
  // The setting is read only once the settings are initialised, so the order of the two tests
  // matters.
  const bool rubber = storage_.settings.isInitialised() && storage_.settings.isRubberBanding();
  const bool dragging = routeDragging_;
  std::vector<pm::Marker> symbols;
  std::vector<pm::Marker> labels;
  // The gestures capture this and may be called after the screen is gone, so each one tests this
  // token before it touches a member.
  auto alive = alive_.watch();

  for (std::size_t i = 0; i < all.size(); ++i) {
    const DestinationPtr& d = all[i];
    // The gestures keep the place in the list, not the destination: they act on whatever stands at
    // that index when they run.
    const int index = static_cast<int>(i);
    auto makeCurrent = [this, alive, index] {
      if (!alive) return;
      storage_.route.setCurrentWaypointFromDestinationIndex(index);
    };
    auto drag = std::make_shared<pm::MarkerGestures>();
    drag->onTap = makeCurrent;
    if (rubber) {
      drag->onLongPressStart = [this, alive](pm::LatLng) {
        // The setting is asked again because it can be switched off after these markers were
        // built.
        if (!alive || !storage_.settings.isRubberBanding()) return;
        routeDragging_ = true;
        // Rebuilds with the flag set, which gives every waypoint the dragged colour, not only the
        // one being moved.
        makeWaypointMarkers();
      };
      drag->onLongPressMove = [this, alive, index](pm::LatLng c) {
        if (!alive || !storage_.settings.isRubberBanding() || !routeDragging_) return;
        // Runs for each move of the press, so the route follows the finger; the lookup by
        // replaceDestinationFromDb waits until the press ends.
        storage_.route.replaceDestination(index, toCoordinate(c));
      };
      drag->onLongPressEnd = [this, alive, index](pm::LatLng c) {
        if (!alive || !storage_.settings.isRubberBanding()) return;
        // Cleared before the rebuild, which reads the flag to choose the colours.
        routeDragging_ = false;
        storage_.route.replaceDestinationFromDb(index, toCoordinate(c));
        makeWaypointMarkers();
      };
      drag->onLongPressCancel = [this, alive] {
        if (!alive) return;
        routeDragging_ = false;
        makeWaypointMarkers();
      };
    }

    pm::Marker symbol;
    symbol.point = toLatLng(d->coordinate);
    symbol.rotationRule = pm::MarkerRotation::Upright;
    auto icon = DestinationFactory::getIcon(d->type, dragging ? ink().markDragged : ink().markText);
    symbol.paint = [icon](cairo_t* cr, double w, double h) {
      fillCircle(cr, w, h, Constants::waypointBackgroundColor);
      // Without an icon the marker is the bare disc.
      if (icon) {
        const double iw = icon->get_width(), ih = icon->get_height();
        cairo_set_source_surface(cr, icon->cobj(), (w - iw) / 2, (h - ih) / 2);
        cairo_paint(cr);
      }
    };
    if (rubber) {
      // A tap on the symbol does nothing while rubber banding; a long press drags.
      auto onSymbol = std::make_shared<pm::MarkerGestures>(*drag);
      onSymbol->onTap = [] {};
      symbol.gestures = onSymbol;
    } else {
      symbol.gestures = drag;
    }
    symbols.push_back(std::move(symbol));

    pm::Marker label;
    label.point = toLatLng(d->coordinate);
    label.width = 64;
    label.height = 30;
    label.alignment = pm::Alignment::BelowRight;
    // Read from the list, as symbol has been moved from.
    label.rotationRule = symbols.back().rotationRule;
    const std::string text = Destination::isGps(d->type) ? d->facilityName : d->locationID;
    const std::uint32_t bg = dragging ? ink().markDragged : ink().routeLabel;
    label.paint = [text, bg](cairo_t* cr, double w, double h) {
      pm::setSourceArgb(cr, bg);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      drawText(cr, text, 2, 2, w - 4, h - 4, 14, PANGO_WEIGHT_NORMAL, ink().markText, true);
    };
    label.gestures = drag;
    labels.push_back(std::move(label));
  }
  // Labels go after all the symbols in the one list, so the symbols keep their places at the
  // front.
  for (auto& l : labels) symbols.push_back(std::move(l));
  waypoints_->setMarkers(std::move(symbols));
}

void MapScreen::makeOwnship() {
  const GeoPosition& p = storage_.positionNotifier.value();
  std::vector<pm::Marker> markers;

  pm::Marker plane;
  plane.point = toLatLng(p.coordinate());
  plane.width = 48;
  // The mean of the window's sides, at least 48: a 1200 by 800 window gives 1000.
  plane.height = std::max(48.0, (windowWidth() + windowHeight()) / 2);
  plane.rotationRule = pm::MarkerRotation::WithMap;
  plane.rotation = radians(p.heading);
  auto painter = std::make_shared<Plane>(storage_.ownshipIcon);
  plane.paint = [painter](cairo_t* cr, double w, double h) { painter->paint(cr, w, h); };
  markers.push_back(std::move(plane));

  // Only the barb depends on the wind lookup, so a failure here still leaves the aircraft and the
  // north pointer.
  try {
    const auto [direction, speed] = storage_.area.getWind(GeoCalculations::convertAltitude(p.altitude));
    if (std::isfinite(direction) && std::isfinite(speed)) {
      pm::Marker barb;
      barb.point = toLatLng(p.coordinate());
      barb.width = 64;
      barb.height = 64;
      barb.rasterize = false;  // the shaft reaches beyond the box
      // The painter takes speed first, the reverse of the order in which getWind returns the pair.
      WindBarbPainter wind(speed, direction);
      barb.paint = [wind](cairo_t* cr, double w, double h) { wind.paint(cr, w, h); };
      markers.push_back(std::move(barb));
    }
  } catch (const std::exception&) {
    // No unit system yet: no barb.
    platform::log::exception("the wind barb", std::current_exception());
  }

  pm::Marker north;
  north.point = toLatLng(p.coordinate());
  north.width = 48;
  north.height = 48;
  north.rasterize = false;  // the pointer reaches half a box beyond it
  NorthPainter pointer(storage_.area.variation);
  north.paint = [pointer](cairo_t* cr, double w, double h) { pointer.paint(cr, w, h); };
  markers.push_back(std::move(north));

  ownship_->setMarkers(std::move(markers));
}

void MapScreen::makeRulerMarkers() {
  std::vector<pm::Marker> markers;
  const auto points = ruler_.getPoints();
  for (const Coordinate& c : points) {
    pm::Marker m;
    m.point = toLatLng(c);
    m.rotationRule = pm::MarkerRotation::Upright;
    m.paint = [](cairo_t* cr, double w, double h) {
      // The margin of 2 leaves room for the outline: in a 30 by 30 box r is 13 and the stroke of
      // width 2 reaches 14. The cross arms then extend 6.5 each way.
      const double r = std::min(w, h) / 2 - 2;
      pm::setSourceArgb(cr, ink().rulerPoint);
      cairo_arc(cr, w / 2, h / 2, r, 0, 2 * std::numbers::pi);
      // Keeps the circle's path so that the stroke below can outline it; a plain fill would
      // discard it.
      cairo_fill_preserve(cr);
      pm::setSourceArgb(cr, ink().markOutline);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
      const double k = r * 0.5;
      cairo_move_to(cr, w / 2 - k, h / 2 - k);
      cairo_line_to(cr, w / 2 + k, h / 2 + k);
      cairo_move_to(cr, w / 2 + k, h / 2 - k);
      cairo_line_to(cr, w / 2 - k, h / 2 + k);
      cairo_stroke(cr);
    };
    markers.push_back(std::move(m));
  }
  const std::uint32_t card = cardColor();
  const std::uint32_t ink = cardTextColor();
  const auto legs = ruler_.getDistanceBearing();
  // Leg i runs from point i to point i + 1 and is labelled at its far end, so three points give
  // two labels and the first point has none. The second test keeps points[i + 1] within the list.
  for (std::size_t i = 0; i < legs.size() && i + 1 < points.size(); ++i) {
    pm::Marker m;
    m.point = toLatLng(points[i + 1]);
    m.width = 128;
    m.height = 30;
    m.alignment = pm::Alignment::BelowRight;
    m.rotationRule = pm::MarkerRotation::Upright;
    const std::string text = std::to_string(legs[i].first) + "/" + std::to_string(legs[i].second) + "°";
    m.paint = [text, card, ink](cairo_t* cr, double w, double h) {
      pm::setSourceArgb(cr, card);
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      drawText(cr, text, 2, 2, w - 4, h - 4, 16, PANGO_WEIGHT_SEMIBOLD, ink, true);
    };
    markers.push_back(std::move(m));
  }
  rulerMarkers_->setMarkers(std::move(markers));
}

}  // namespace brenmoor
