#pragma once
// An image surface for painters drawn with Cairo alone, probed pixel by pixel without a display.

#include <cairo.h>

#include <cstdint>

namespace brenmoor::test {

struct Canvas {
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // 0xAARRGGBB, premultiplied as stored.
  std::uint32_t at(int x, int y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
  }
  int alpha(int x, int y) { return at(x, y) >> 24; }
  int red(int x, int y) { return (at(x, y) >> 16) & 0xFF; }
  int green(int x, int y) { return (at(x, y) >> 8) & 0xFF; }
  int blue(int x, int y) { return at(x, y) & 0xFF; }

  cairo_surface_t* surface;
  cairo_t* cr;
};

}  // namespace brenmoor::test
