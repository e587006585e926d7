/*
 * Connects the gesture machine to the layer stack and keeps the host informed of changes. Gestures
 * arrive as screen points; the camera turns them into geographic ones, and hitTest() settles
 * whether a marker or the map's own handler receives them. Controller events and changes of
 * layers, size or background end in repaint(), which only asks the host for a frame; paint() draws
 * later from the state held then.
 */
#include "platform/map/map_view.h"

namespace platform::map {

MapView::MapView(const MapViewOptions& options)
    : controller_(options.camera), gestures_(controller_, options.gestures), background_(options.background) {
  GestureCallbacks cb;
  cb.pointerDown = [this](Point p) {
    if (callbacks_.onPointerDown) callbacks_.onPointerDown(controller_.camera().screenToLatLng(p));
  };
  cb.tap = [this](Point p) {
    // A marker that takes gestures but has no onTap lets the tap fall through to the map's
    // handler, unlike a long press below.
    if (auto g = hitTest(p); g && g->onTap) {
      g->onTap();
    } else if (callbacks_.onTap) {
      callbacks_.onTap(controller_.camera().screenToLatLng(p));
    }
  };
  cb.longPressStart = [this](Point p) {
    const LatLng at = controller_.camera().screenToLatLng(p);
    pressed_ = hitTest(p);
    // A marker found here keeps the press even without onLongPressStart, so the map's handler is
    // not called and later moves still reach the marker.
    if (pressed_) {
      if (pressed_->onLongPressStart) pressed_->onLongPressStart(at);
    } else if (callbacks_.onLongPress) {
      callbacks_.onLongPress(at);
    }
  };
  cb.longPressMove = [this](Point p) {
    if (pressed_ && pressed_->onLongPressMove) pressed_->onLongPressMove(controller_.camera().screenToLatLng(p));
  };
  cb.longPressEnd = [this](Point p) {
    // Moving leaves pressed_ null before the handler runs, while the local keeps the gestures
    // alive through the call.
    auto g = std::move(pressed_);
    if (g && g->onLongPressEnd) g->onLongPressEnd(controller_.camera().screenToLatLng(p));
  };
  cb.longPressCancel = [this] {
    auto g = std::move(pressed_);
    if (g && g->onLongPressCancel) g->onLongPressCancel();
  };
  gestures_.setCallbacks(std::move(cb));
  events_ = controller_.addEventListener([this](const MapEvent& e) {
    repaint();
    if (callbacks_.onEvent) callbacks_.onEvent(e);
  });
}

MapView::~MapView() {
  // Layers are shared and can outlive the view, whose controller and repaint callback they were
  // given.
  for (auto& l : layers_) {
    if (l) l->attach(nullptr, nullptr);
  }
}

void MapView::setBackground(std::uint32_t argb) {
  background_ = argb;
  repaint();
}

void MapView::setLayers(std::vector<std::shared_ptr<MapLayer>> layers) {
  // Detach before attaching: a layer in both the old and the new list must end up attached.
  for (auto& l : layers_) {
    if (l) l->attach(nullptr, nullptr);
  }
  layers_ = std::move(layers);
  for (auto& l : layers_) {
    if (l) l->attach(&controller_, [this] { repaint(); });
  }
  repaint();
}

void MapView::resize(double width, double height) {
  controller_.setViewport(width, height);
  repaint();
}

void MapView::paint(cairo_t* cr) { paintMap(cr, controller_.camera(), background_, layers_, &canvas_); }

std::shared_ptr<MarkerGestures> MapView::hitTest(Point screen) {
  // A copy: a handler may replace the layers.
  const auto layers = layers_;
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (!*it || (*it)->opacity() <= 0) continue;
    if (auto g = (*it)->hitTest(screen, controller_.camera())) return g;
  }
  return nullptr;
}

void MapView::repaint() const {
  if (repaint_) repaint_();
}

}  // namespace platform::map
