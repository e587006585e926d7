/*
 * Draws one plate and its overlays from a scene fetched at the start of the paint. The plate sets
 * a scale that fits the box, and the overlays are drawn under that same scale. Positions go
 * through the plate's geo-reference to plate pixels; the frame is then moved to the aircraft and
 * turned, so that symbol, heading line and north pointer are drawn around the origin with the
 * heading upwards.
 */
#include "brenmoor/plates/plate_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "brenmoor/charts/plate_geo_reference.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/map/map_painters.h"

namespace brenmoor {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// One byte of the packed colour as cairo's 0 to 1: 0x96FF0000 shifted by 24 gives 150 / 255, an
// alpha of about 0.59.
double channel(std::uint32_t argb, int shift) { return ((argb >> shift) & 0xFF) / 255.0; }

void setArgb(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, channel(argb, 16), channel(argb, 8), channel(argb, 0), channel(argb, 24));
}

}  // namespace

PlateScene plateSceneOf(const Storage& storage) {
  PlateScene scene;
  scene.geoReference = storage.plateGeoReference;
  scene.plateImage = storage.plateImage;
  scene.ownshipIcon = storage.ownshipIcon;
  scene.variation = storage.area.variation;
  if (storage.plateAirportDestination) scene.airport = storage.plateAirportDestination->coordinate;
  scene.latitude = storage.position.latitude;
  scene.longitude = storage.position.longitude;
  scene.heading = storage.position.heading;
  return scene;
}

PlatePainter::PlatePainter(std::function<PlateScene()> source) : source_(std::move(source)) {}

cairo_surface_t* PlatePainter::surfaceOf(Converted& cache, const std::shared_ptr<GdkPixbuf>& picture) {
  if (!picture) return nullptr;
  // Pictures are compared by pointer, not by content. The cache shares ownership of the picture,
  // so its address cannot be reused by another one while it is the key.
  if (cache.picture != picture) {
    cache.picture = picture;
    cache.surface = surfaceFromPixbuf(picture.get());
  }
  return cache.surface.get();
}

void PlatePainter::paint(cairo_t* cr, double width, double height) {
  const PlateScene scene = source_ ? source_() : PlateScene{};
  if (!scene.plateImage || !scene.airport) return;
  cairo_surface_t* plate = surfaceOf(plate_, scene.plateImage);
  if (!plate) return;
  const double pw = cairo_image_surface_get_width(plate);
  const double ph = cairo_image_surface_get_height(plate);
  // The smaller ratio keeps the whole plate inside: a 1600 x 1800 plate in an 800 x 1200 box gives
  // min(0.667, 0.5) = 0.5.
  const double scale = std::min(height / ph, width / pw);
  // Written as a negation so that NaN is refused too; the second test catches the infinity of a
  // plate without width or height.
  if (!(scale > 0) || !std::isfinite(scale)) return;

  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, plate, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  if (scene.geoReference) paintAircraft(cr, scene, width, height);
  cairo_restore(cr);
}

void PlatePainter::paintAircraft(cairo_t* cr, const PlateScene& scene, double width, double height) {
  const std::vector<double>& geo = *scene.geoReference;
  const PlatePixel aircraft = platePixel(geo, scene.latitude, scene.longitude);
  const PlatePixel airport = platePixel(geo, scene.airport->latitude, scene.airport->longitude);
  const double north = plateNorthAngle(geo, scene.latitude, scene.longitude);
  // An unknown heading draws the aircraft pointing up the plate's north.
  const double heading = std::isfinite(scene.heading) ? scene.heading : 0;

  if (std::isfinite(airport.x) && std::isfinite(airport.y)) {
    setArgb(cr, kAirportColor);
    cairo_arc(cr, airport.x, airport.y, kAirportRadius, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
  // The airport disc is already drawn by now and stays, even when the aircraft cannot be placed on
  // the plate.
  if (!std::isfinite(aircraft.x) || !std::isfinite(aircraft.y) || !std::isfinite(north)) return;

  cairo_save(cr);
  cairo_translate(cr, aircraft.x, aircraft.y);
  cairo_rotate(cr, radians(heading + north));  // clockwise: "up" is now the heading

  double iconHeight = 0;
  if (cairo_surface_t* icon = surfaceOf(icon_, scene.ownshipIcon)) {
    const double iw = cairo_image_surface_get_width(icon);
    iconHeight = cairo_image_surface_get_height(icon);
    // Half the icon's size puts its centre on the origin, which is the aircraft's position and the
    // point of rotation.
    cairo_set_source_surface(cr, icon, -iw / 2, -iconHeight / 2);
    cairo_paint(cr);
  }

  // The heading line, red at the aircraft fading to white ahead, all at the track colour's alpha.
  const double reach = width + height;
  const double alpha = channel(kTrackColor, 24);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, reach * 2 / 64, 0, -reach / 2);
  cairo_pattern_add_color_stop_rgba(gradient, 0, channel(kTrackColor, 16), channel(kTrackColor, 8),
                                    channel(kTrackColor, 0), alpha);
  cairo_pattern_add_color_stop_rgba(gradient, 1, 1, 1, 1, alpha);
  cairo_set_source(cr, gradient);
  // The context holds its own reference to the pattern, so ours can go before the stroke.
  cairo_pattern_destroy(gradient);
  cairo_set_line_width(cr, kTrackWidth);
  // Up is negative y. With a reach of 2000 and an icon 64 high the line starts at 31.25 - 64 =
  // -32.75, just past the icon's top edge at -32, and ends at -1000.
  cairo_move_to(cr, 0, reach / 64 - iconHeight);
  cairo_line_to(cr, 0, -reach / 2);
  cairo_stroke(cr);

  // Magnetic north: in the plate's frame the pointer lies at the true bearing of the variation.
  const double a = radians(scene.variation - 90 - heading);
  const double tipX = kPointerLength * std::cos(a);
  const double tipY = kPointerLength * std::sin(a);
  setArgb(cr, kPointerColor);
  cairo_set_line_width(cr, kPointerWidth);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, tipX, tipY);
  cairo_move_to(cr, tipX, tipY);
  cairo_line_to(cr, kBarbLength * std::cos(a - kBarbAngle), kBarbLength * std::sin(a - kBarbAngle));
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace brenmoor
