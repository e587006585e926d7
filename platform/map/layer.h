#pragma once
// MapLayer: one layer of the map, painted on any Cairo context through the camera.
//
// A view paints its layers bottom first, each in its own opacity as one group (paintLayer), so
// that a layer's overlapping shapes do not add up where they cross. Layers answer hit tests for
// taps and long presses, topmost first. All on the main thread.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/map/camera.h"

namespace platform::map {

class MapController;
class PixelCanvas;

// Colours are 0xAARRGGBB.
void setSourceArgb(cairo_t* cr, std::uint32_t argb);

// What a marker (or a cluster) does with the gestures that land on it. Points are geographic.
struct MarkerGestures {
  std::function<void()> onTap;
  std::function<void(LatLng)> onLongPressStart;
  std::function<void(LatLng)> onLongPressMove;
  std::function<void(LatLng)> onLongPressEnd;
  std::function<void()> onLongPressCancel;
};

class MapLayer {
 public:
  MapLayer() = default;
  virtual ~MapLayer() = default;
  MapLayer(const MapLayer&) = delete;
  MapLayer& operator=(const MapLayer&) = delete;

  double opacity() const { return opacity_; }
  void setOpacity(double opacity);

  // Paints the layer's content at full opacity; paintLayer applies the opacity.
  virtual void paint(cairo_t* cr, const MapCamera& camera) = 0;

  // Whether the layer draws in the frame's shared canvas when one is open (sharedCanvas), and
  // composites what it holds before it draws anything through Cairo. The opaque ones of such
  // layers that follow each other share one canvas, composited once after the last (paintMap).
  virtual bool drawsInSharedCanvas() const { return false; }
  // Whether two things the layer draws in this view may cover one pixel. A translucent layer that
  // draws in a shared canvas and never does so needs no group: each pixel gets one thing of it,
  // and that thing at the layer's opacity is what the group would show. Such a layer, painted while
  // the shared canvas is open on the context (sharedCanvas), applies its opacity itself.
  virtual bool overlapsItself(const MapCamera&) const { return true; }

  // The gestures of what lies under the screen point, topmost first; null when nothing takes them.
  virtual std::shared_ptr<MarkerGestures> hitTest(Point screen, const MapCamera& camera);

  // The view that shows the layer: the controller for layers that move the camera, and the hand
  // that asks for a repaint when content arrives later (tiles). Null when detached.
  void attach(MapController* controller, std::function<void()> repaint);

 protected:
  void requestRepaint() const;
  MapController* controller() const { return controller_; }

 private:
  double opacity_ = 1.0;
  MapController* controller_ = nullptr;
  std::function<void()> repaint_;
};

// Paints one layer in its opacity, as a group when it is translucent; an invisible layer is skipped.
void paintLayer(cairo_t* cr, MapLayer& layer, const MapCamera& camera);

// Paints the background colour and then the layers, bottom first. With `shared`, consecutive
// layers that draw in a shared canvas, opaque or translucent without overlapping themselves, draw
// in that one.
void paintMap(cairo_t* cr, const MapCamera& camera, std::uint32_t background,
              const std::vector<std::shared_ptr<MapLayer>>& layers, PixelCanvas* shared = nullptr);

}  // namespace platform::map
