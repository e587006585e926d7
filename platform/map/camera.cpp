#include "platform/map/camera.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace platform::map {

namespace {

Point rotateBy(Point p, double radians) {
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// What a camera's screen points are made from: the world pixels of its centre, and the cosine and
// sine of its rotation. Every marker and line point of a frame asks for them of the same camera, so
// the last camera's are kept, one set a thread, and made again only for another centre, zoom or
// rotation (compared bit for bit: the same numbers give the same points).
struct ScreenFrame {
  std::uint64_t latitude = 0, longitude = 0, zoom = 0, rotation = 0;
  Point world;
  double c = 1, s = 0;
  bool made = false;
};

const ScreenFrame& screenFrame(const MapCamera& camera, double radians) {
  thread_local ScreenFrame last;
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  if (!last.made || last.latitude != bits(camera.center.latitude) || last.longitude != bits(camera.center.longitude) ||
      last.zoom != bits(camera.zoom) || last.rotation != bits(camera.rotation)) {
    last.latitude = bits(camera.center.latitude);
    last.longitude = bits(camera.center.longitude);
    last.zoom = bits(camera.zoom);
    last.rotation = bits(camera.rotation);
    last.world = project(camera.center, camera.zoom);
    last.c = std::cos(radians);
    last.s = std::sin(radians);
    last.made = true;
  }
  return last;
}

}  // namespace

double MapCamera::rotationRadians() const { return rotation * std::numbers::pi / 180.0; }

Point MapCamera::worldCenter() const { return project(center, zoom); }

Point MapCamera::worldToScreen(Point world) const {
  // As rotateBy(world − worldCenter(), rotationRadians()), with the centre and the turn kept.
  const ScreenFrame& f = screenFrame(*this, rotationRadians());
  const Point p = world - f.world;
  const Point d{p.x * f.c - p.y * f.s, p.x * f.s + p.y * f.c};
  return {d.x + width / 2.0, d.y + height / 2.0};
}

Point MapCamera::screenToWorld(Point screen) const {
  const Point d = rotateBy({screen.x - width / 2.0, screen.y - height / 2.0}, -rotationRadians());
  return worldCenter() + d;
}

Point MapCamera::latLngToScreen(LatLng p) const { return worldToScreen(project(p, zoom)); }

LatLng MapCamera::screenToLatLng(Point screen) const { return unproject(screenToWorld(screen), zoom); }

LatLngBounds MapCamera::visibleBounds() const {
  const LatLng a = screenToLatLng({0, 0});
  LatLngBounds b{a, a};
  b.extend(screenToLatLng({width, 0}));
  b.extend(screenToLatLng({0, height}));
  b.extend(screenToLatLng({width, height}));
  return b;
}

MapCamera MapCamera::withPointAt(LatLng p, Point s) const {
  const Point offset = rotateBy({s.x - width / 2.0, s.y - height / 2.0}, -rotationRadians());
  MapCamera c = *this;
  const double size = worldSize(zoom);
  Point w = project(p, zoom) - offset;
  w.y = std::clamp(w.y, 0.0, size);
  c.center = unproject(w, zoom);
  c.center.longitude = wrapLongitude(c.center.longitude);
  return c;
}

MapCamera MapCamera::zoomedAbout(Point screen, double newZoom) const {
  const LatLng anchor = screenToLatLng(screen);
  MapCamera c = *this;
  c.zoom = newZoom;
  return c.withPointAt(anchor, screen);
}

MapCamera MapCamera::fit(const LatLngBounds& bounds, double width, double height, double rotation, double padding,
                         double minZoom, double maxZoom) {
  MapCamera c;
  c.width = width;
  c.height = height;
  c.rotation = rotation;
  const Point nw = project({bounds.northEast.latitude, bounds.southWest.longitude}, 0);
  const Point se = project({bounds.southWest.latitude, bounds.northEast.longitude}, 0);
  const Point mid = (nw + se) * 0.5;
  c.center = unproject(mid, 0);
  // The extent of the bounds' rectangle once turned, at zoom 0.
  const double dx = se.x - nw.x;
  const double dy = se.y - nw.y;
  const double r = c.rotationRadians();
  const double w0 = std::abs(dx * std::cos(r)) + std::abs(dy * std::sin(r));
  const double h0 = std::abs(dx * std::sin(r)) + std::abs(dy * std::cos(r));
  const double availW = std::max(1.0, width - 2 * padding);
  const double availH = std::max(1.0, height - 2 * padding);
  double z = maxZoom;
  if (w0 > 0 || h0 > 0) {
    const double scale = std::min(w0 > 0 ? availW / w0 : INFINITY, h0 > 0 ? availH / h0 : INFINITY);
    z = std::log2(scale);
  }
  c.zoom = std::clamp(z, minZoom, maxZoom);
  return c;
}

}  // namespace platform::map
