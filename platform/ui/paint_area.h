#pragma once
// PaintArea: a widget that hands its whole area to a painter, paint(cr, width, height) in logical
// pixels. Painters draw on any Cairo context, so tests render them into an image surface and probe
// pixels with no display. Main thread only.

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <functional>

namespace platform::ui {

using PaintFn = std::function<void(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height)>;

class PaintArea : public Gtk::DrawingArea {
 public:
  explicit PaintArea(PaintFn painter = {});

  void setPainter(PaintFn painter);
  // Asks for a new paint at the next frame.
  void repaint() { queue_draw(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  PaintFn painter_;
};

// Renders the painter into a new ARGB32 surface of width × height, cleared to transparent.
Cairo::RefPtr<Cairo::ImageSurface> renderToSurface(const PaintFn& painter, int width, int height);

// The pixel at (x, y) of an ARGB32 surface as 0xAARRGGBB, un-premultiplied; 0 outside the surface.
std::uint32_t pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y);

}  // namespace platform::ui
