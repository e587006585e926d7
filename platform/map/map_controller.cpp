/*
 * Keeps a map's camera valid and reports its moves. Programmatic and user moves meet in apply,
 * which constrains the camera, drops moves that change nothing and has emit deliver the rest. The
 * constructor, setZoomLimits and setViewport change the camera without an event.
 */
#include "platform/map/map_controller.h"

#include <algorithm>
#include <cmath>

namespace platform::map {

MapController::MapController(const CameraOptions& options)
    : minZoom_(options.minZoom), maxZoom_(std::max(options.minZoom, options.maxZoom)) {
  MapCamera c;
  c.center = options.initialCenter;
  c.zoom = options.initialZoom;
  c.rotation = options.initialRotation;
  camera_ = constrain(c);
}

void MapController::setZoomLimits(double minZoom, double maxZoom) {
  minZoom_ = minZoom;
  // Raising the maximum to at least the minimum keeps the range valid for std::clamp in constrain.
  maxZoom_ = std::max(minZoom, maxZoom);
  camera_ = constrain(camera_);
}

MapCamera MapController::constrain(MapCamera c) const {
  // Non-finite values fall back to the current camera before clamping, since a NaN would pass
  // through std::clamp.
  if (!std::isfinite(c.zoom)) c.zoom = camera_.zoom;
  c.zoom = std::clamp(c.zoom, minZoom_, maxZoom_);
  if (!std::isfinite(c.center.latitude) || !std::isfinite(c.center.longitude)) c.center = camera_.center;
  c.center.latitude = clampLatitude(c.center.latitude);
  c.center.longitude = wrapLongitude(c.center.longitude);
  if (!std::isfinite(c.rotation)) c.rotation = camera_.rotation;
  // Brings the angle into -180 to 180: 270 becomes -90.
  c.rotation = std::remainder(c.rotation, 360.0);
  return c;
}

void MapController::setViewport(double width, double height) {
  camera_.width = std::max(0.0, width);
  camera_.height = std::max(0.0, height);
}

void MapController::apply(const MapCamera& c, MoveSource source) {
  MapCamera next = constrain(c);
  // The size belongs to setViewport; restoring it before the comparison keeps a differing size in
  // c from counting as a move.
  next.width = camera_.width;
  next.height = camera_.height;
  if (next == camera_) return;
  camera_ = next;
  emit(MapEventKind::Move, source);
}

void MapController::move(LatLng center, double zoom, std::optional<double> rotation) {
  MapCamera c = camera_;
  c.center = center;
  c.zoom = zoom;
  if (rotation) c.rotation = *rotation;
  apply(c, MoveSource::Controller);
}

void MapController::rotate(double rotation) {
  MapCamera c = camera_;
  c.rotation = rotation;
  apply(c, MoveSource::Controller);
}

void MapController::fitBounds(const LatLngBounds& bounds, double padding, double maxZoom, MoveSource source) {
  // Without a size the request is dropped, not kept for later.
  if (!hasViewport()) return;
  MapCamera c = MapCamera::fit(bounds, camera_.width, camera_.height, camera_.rotation, padding, minZoom_,
                               std::min(maxZoom, maxZoom_));
  apply(c, source);
}

void MapController::beginUserMove(MoveSource source) {
  // The flag changes before the event, here and in endUserMove, so listeners already read the new
  // state.
  userMoving_ = true;
  emit(MapEventKind::MoveStart, source);
}

void MapController::updateUserMove(const MapCamera& camera, MoveSource source) { apply(camera, source); }

void MapController::endUserMove(MoveSource source) {
  userMoving_ = false;
  emit(MapEventKind::MoveEnd, source);
}

ListenerHandle MapController::addEventListener(std::function<void(const MapEvent&)> fn) {
  // current_ is set whenever this runs, because only emit notifies events_.
  return events_.addListener([this, fn = std::move(fn)] { fn(*current_); });
}

void MapController::emit(MapEventKind kind, MoveSource source) {
  const MapEvent event{kind, source, camera_};
  // A listener may move the camera and re-enter emit. Restoring the outer pointer lets the
  // remaining listeners get their own event, with the camera copied when it was raised.
  const MapEvent* outer = current_;
  current_ = &event;
  events_.notifyListeners();
  current_ = outer;
}

}  // namespace platform::map
