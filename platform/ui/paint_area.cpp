/*
 * Runs a painter function on either of two targets, the widget's own area in on_draw or an
 * off-screen image in renderToSurface, whose pixels pixelAt then reads back as plain colours.
 */
#include "platform/ui/paint_area.h"

#include <cstring>

namespace platform::ui {

PaintArea::PaintArea(PaintFn painter) : painter_(std::move(painter)) {}

void PaintArea::setPainter(PaintFn painter) {
  painter_ = std::move(painter);
  queue_draw();
}

bool PaintArea::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!painter_) return false;
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  if (w <= 0 || h <= 0) return false;
  // Save and restore keep the painter's transforms, clips and sources from leaking into later
  // drawing on this context.
  cr->save();
  painter_(cr, w, h);
  cr->restore();
  return true;
}

Cairo::RefPtr<Cairo::ImageSurface> renderToSurface(const PaintFn& painter, int width, int height) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  cr->set_operator(Cairo::OPERATOR_CLEAR);
  cr->paint();
  // CLEAR would make everything the painter draws vanish, so the usual operator is put back first.
  cr->set_operator(Cairo::OPERATOR_OVER);
  if (painter) painter(cr, width, height);
  surface->flush();
  return surface;
}

std::uint32_t pixelAt(const Cairo::RefPtr<Cairo::ImageSurface>& surface, int x, int y) {
  if (!surface || x < 0 || y < 0 || x >= surface->get_width() || y >= surface->get_height()) return 0;
  surface->flush();
  const unsigned char* row = surface->get_data() + static_cast<std::ptrdiff_t>(y) * surface->get_stride();
  std::uint32_t px;
  // ARGB32 pixels are 32-bit words in native byte order, so copying the whole word gives
  // 0xAARRGGBB on any machine.
  std::memcpy(&px, row + x * 4, 4);
  const std::uint32_t a = px >> 24;
  if (a == 0) return 0;
  // Half of the alpha is added to round to nearest: a stored 64 at alpha 128 gives (16320 + 64) /
  // 128 = 128.
  auto unpremultiply = [a](std::uint32_t c) { return (c * 255 + a / 2) / a; };
  const std::uint32_t r = unpremultiply((px >> 16) & 0xFF);
  const std::uint32_t g = unpremultiply((px >> 8) & 0xFF);
  const std::uint32_t b = unpremultiply(px & 0xFF);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace platform::ui
