#pragma once
// MapView: the map without the toolkit: the controller and its camera, the gesture machine, the
// layer stack and the routing of taps and long presses to the markers under them. The widget
// (MapWidget) feeds it pointer events and paints it; tests drive it directly and paint it into an
// image surface.
//
// A tap or long press goes to the topmost marker under it that takes gestures (layers top first,
// markers last drawn first); with no such marker it goes to the map's own handler with the
// geographic point. A long press that started on a marker sends its moves and its end to that
// marker. Main thread only.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/map/gestures.h"
#include "platform/map/layer.h"
#include "platform/map/map_controller.h"
#include "platform/map/pixel_canvas.h"

namespace platform::map {

struct MapViewOptions {
  CameraOptions camera;
  std::uint32_t background = 0xFF424242;
  GestureOptions gestures;
};

struct MapViewCallbacks {
  std::function<void(LatLng)> onTap;          // a tap where no marker takes it
  std::function<void(LatLng)> onLongPress;    // a long press where no marker takes it
  std::function<void(LatLng)> onPointerDown;  // every pointer down, seen before any gesture uses it
  std::function<void(const MapEvent&)> onEvent;
};

class MapView {
 public:
  explicit MapView(const MapViewOptions& options = {});
  ~MapView();
  MapView(const MapView&) = delete;
  MapView& operator=(const MapView&) = delete;

  MapController& controller() { return controller_; }
  const MapController& controller() const { return controller_; }
  GestureMachine& gestures() { return gestures_; }

  void setCallbacks(MapViewCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  void setGestureOptions(const GestureOptions& options) { gestures_.setOptions(options); }
  void setBackground(std::uint32_t argb);
  std::uint32_t background() const { return background_; }

  // The layers, bottom first. Layers are attached to this view while they are in the list.
  void setLayers(std::vector<std::shared_ptr<MapLayer>> layers);
  const std::vector<std::shared_ptr<MapLayer>>& layers() const { return layers_; }

  void resize(double width, double height);
  void paint(cairo_t* cr);

  // The gestures of the topmost marker under the screen point; null when none takes them.
  std::shared_ptr<MarkerGestures> hitTest(Point screen);

  // Called whenever the view needs painting again (a move, a layer change, a tile arrived).
  void setRepaintHandler(std::function<void()> repaint) { repaint_ = std::move(repaint); }

 private:
  void repaint() const;

  MapController controller_;
  GestureMachine gestures_;
  std::uint32_t background_;
  PixelCanvas canvas_;  // shared by the layers of a frame
  MapViewCallbacks callbacks_;
  std::vector<std::shared_ptr<MapLayer>> layers_;
  std::shared_ptr<MarkerGestures> pressed_;  // the marker a long press started on
  std::function<void()> repaint_;
  ListenerHandle events_;
};

}  // namespace platform::map
