/*
 * Paints a stack of layers over a background and gives MapLayer its default behaviour. paintMap
 * keeps at most one run of the shared canvas open, closing it before a layer that cannot join, so
 * the stacking order holds; paintLayer applies opacity to layers that do not do it themselves.
 */
#include "platform/map/layer.h"

#include <algorithm>

#include "platform/map/pixel_canvas.h"

namespace platform::map {

void setSourceArgb(cairo_t* cr, std::uint32_t argb) {
  // Cairo takes unpremultiplied channels from 0 to 1: 0x80FF0000 becomes red 1.0 with alpha
  // 128/255, about 0.5.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

void MapLayer::setOpacity(double opacity) {
  opacity_ = std::clamp(opacity, 0.0, 1.0);
  requestRepaint();
}

std::shared_ptr<MarkerGestures> MapLayer::hitTest(Point, const MapCamera&) { return nullptr; }

void MapLayer::attach(MapController* controller, std::function<void()> repaint) {
  controller_ = controller;
  repaint_ = std::move(repaint);
}

void MapLayer::requestRepaint() const {
  if (repaint_) repaint_();
}

void paintLayer(cairo_t* cr, MapLayer& layer, const MapCamera& camera) {
  const double opacity = layer.opacity();
  if (opacity <= 0) return;
  cairo_save(cr);
  if (opacity >= 1) {
    layer.paint(cr, camera);
  } else {
    // Two opaque shapes crossing at opacity 0.5 stay at 0.5 in a group; painted separately they
    // would reach 0.75.
    cairo_push_group(cr);
    layer.paint(cr, camera);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity);
  }
  cairo_restore(cr);
}

void paintMap(cairo_t* cr, const MapCamera& camera, std::uint32_t background,
              const std::vector<std::shared_ptr<MapLayer>>& layers, PixelCanvas* shared) {
  cairo_save(cr);
  setSourceArgb(cr, background);
  // SOURCE replaces old pixels, alpha included, even under a translucent background; the restore
  // keeps the operator from reaching the layers.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, 0, camera.width, camera.height);
  cairo_fill(cr);
  cairo_restore(cr);
  bool open = false;
  auto close = [&] {
    if (!open) return;
    // Sharing ends first, so no later layer finds a canvas already composited.
    shareCanvas(nullptr, nullptr);
    shared->finish(cr);
    open = false;
  };
  for (const auto& layer : layers) {
    if (!layer || layer->opacity() <= 0) continue;
    // A translucent layer is painted as a group of its own, unless it never covers a pixel twice,
    // and another draws through Cairo: what the shared canvas holds goes before either.
    const bool translucent = layer->opacity() < 1;
    const bool joins =
        shared && layer->drawsInSharedCanvas() && (!translucent || !layer->overlapsItself(camera));
    if (!joins) {
      close();
    } else if (!open && shared->begin(cr)) {
      // If begin fails, open stays false and the layer goes through paintLayer instead.
      open = true;
      shareCanvas(cr, shared);
    }
    if (open && translucent) {
      cairo_save(cr);
      layer->paint(cr, camera);  // in its opacity, applied by itself
      cairo_restore(cr);
    } else {
      paintLayer(cr, *layer, camera);
    }
  }
  close();
}

}  // namespace platform::map
