#pragma once
// MapController: owns the camera of one map view, holds it within the zoom limits and tells
// listeners of every change as a MapEvent.
//
// Moves made through the controller's own calls (move, rotate, fitBounds) raise a Move event whose
// source is Controller and never a MoveStart or MoveEnd: those two bracket what the user does with a
// gesture, so a screen can pause following the aircraft while the user drags. Main thread only.

#include <functional>
#include <optional>

#include "platform/map/camera.h"
#include "platform/notify/value_notifier.h"

namespace platform::map {

enum class MoveSource { Controller, Drag, Pinch, Wheel, ClusterTap };
enum class MapEventKind { MoveStart, Move, MoveEnd };

struct MapEvent {
  MapEventKind kind = MapEventKind::Move;
  MoveSource source = MoveSource::Controller;
  MapCamera camera;
};

struct CameraOptions {
  LatLng initialCenter;
  double initialZoom = 0;
  double initialRotation = 0;
  double minZoom = 0;
  double maxZoom = 22;
};

class MapController {
 public:
  explicit MapController(const CameraOptions& options = {});
  MapController(const MapController&) = delete;
  MapController& operator=(const MapController&) = delete;

  const MapCamera& camera() const { return camera_; }
  // False until the view has been laid out with a size.
  bool hasViewport() const { return camera_.width > 0 && camera_.height > 0; }
  double minZoom() const { return minZoom_; }
  double maxZoom() const { return maxZoom_; }
  void setZoomLimits(double minZoom, double maxZoom);

  // The view's size changed; the centre stays. Raises no event.
  void setViewport(double width, double height);

  // Programmatic moves. The rotation stays as it is when not given.
  void move(LatLng center, double zoom, std::optional<double> rotation = std::nullopt);
  void rotate(double rotation);
  // Shows the bounds as large as fits (allowing for the rotation), at most at maxZoom.
  void fitBounds(const LatLngBounds& bounds, double padding, double maxZoom,
                 MoveSource source = MoveSource::Controller);

  // Gestures: a user move is bracketed by begin and end; update raises Move events in between.
  void beginUserMove(MoveSource source);
  void updateUserMove(const MapCamera& camera, MoveSource source);
  void endUserMove(MoveSource source);
  bool userMoving() const { return userMoving_; }

  // The listener sees every event; the handle removes it when destroyed.
  [[nodiscard]] ListenerHandle addEventListener(std::function<void(const MapEvent&)> fn);

  // The camera held within the limits: zoom clamped, latitude inside the projection, longitude wrapped.
  MapCamera constrain(MapCamera c) const;

 private:
  void emit(MapEventKind kind, MoveSource source);
  void apply(const MapCamera& c, MoveSource source);

  MapCamera camera_;
  double minZoom_;
  double maxZoom_;
  bool userMoving_ = false;
  // The event being delivered; a listener that moves the camera delivers its own event in between.
  const MapEvent* current_ = nullptr;
  ChangeNotifier events_;
};

}  // namespace platform::map
