/*
 * Turns a decoded picture into a Cairo surface once, then draws the aircraft, the north pointer
 * and the wind barb around the middle of their boxes. The painters get their numbers or picture at
 * construction and change nothing while painting, so one object can paint repeatedly at different
 * sizes. Compass degrees become screen angles by subtracting 90, since Cairo's zero points right
 * and its y grows downward. Each paint works between cairo_save and cairo_restore, so the caller's
 * transform and source come back unchanged.
 */
#include "brenmoor/map/map_painters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brenmoor {

namespace {

// The word is 0xAARRGGBB and Cairo wants each part from 0 to 1, not premultiplied: 0xFFF44336 has
// red 0xF4 = 244, which becomes about 0.957.
void setArgb(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

constexpr double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

std::shared_ptr<cairo_surface_t> surfaceFromPixbuf(const GdkPixbuf* pixbuf) {
  if (!pixbuf) return nullptr;
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // The loop below reads one byte per sample and at least three samples per pixel, so other
  // layouts give null.
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 || w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Takes ownership before the status check, so the early return also releases the surface.
  std::shared_ptr<cairo_surface_t> out(s, cairo_surface_destroy);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Cairo needs a flush before its pixels are written directly and a mark_dirty afterwards, or it
  // may use stale contents.
  cairo_surface_flush(s);
  const guint8* src = gdk_pixbuf_read_pixels(pixbuf);
  const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int dstStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const guint8* in = src + static_cast<std::ptrdiff_t>(y) * srcStride;
    auto* row = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(y) * dstStride);
    for (int x = 0; x < w; ++x, in += channels) {
      const unsigned a = alpha ? in[3] : 255u;
      // Premultiplies with rounding: c = 200 at a = 128 gives (25600 + 127) / 255 = 100.
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  return out;
}

Plane::Plane(std::shared_ptr<GdkPixbuf> icon) : icon_(surfaceFromPixbuf(icon.get())) {}

void Plane::paint(cairo_t* cr, double w, double h) const {
  cairo_save(cr);
  if (icon_) {
    const double iw = cairo_image_surface_get_width(icon_.get());
    const double ih = cairo_image_surface_get_height(icon_.get());
    // Scaled down to fit the w × w square (never up), centred in it.
    const double scale = std::min({1.0, w / iw, w / ih});
    const double dw = iw * scale;
    const double dh = ih * scale;
    cairo_save(cr);
    cairo_translate(cr, (w - dw) / 2, h / 2 - dh / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, icon_.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  }

  // The symbol's square reaches w/2 above the middle and the gap adds w/4: with w = 40 and h = 200
  // the line starts at y = 70. A box no taller than 1.5 w has no room for it.
  const double lowY = h / 2 - 3 * w / 4;
  if (lowY > 0) {
    constexpr double alpha = ((kColor >> 24) & 0xFF) / 255.0;
    cairo_pattern_t* g = cairo_pattern_create_linear(w / 2, lowY, w / 2, 0);
    cairo_pattern_add_color_stop_rgba(g, 0, ((kGradientLow >> 16) & 0xFF) / 255.0, ((kGradientLow >> 8) & 0xFF) / 255.0,
                                      (kGradientLow & 0xFF) / 255.0, alpha);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, alpha);
    cairo_set_source(cr, g);
    // The context holds its own reference to the gradient, so this only drops ours.
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, kLineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_move_to(cr, w / 2, lowY);
    cairo_line_to(cr, w / 2, 0);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void NorthPainter::paint(cairo_t* cr, double w, double /*h*/) const {
  const double a = radians(variation_ - 90);
  const double cx = w / 2;
  const double cy = w / 2;
  const double tipX = cx + w * std::cos(a);
  const double tipY = cy + w * std::sin(a);
  cairo_save(cr);
  setArgb(cr, kColor);
  cairo_set_line_width(cr, kLineWidth);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, tipX, tipY);
  cairo_move_to(cr, tipX, tipY);
  // The barb ends 10 units nearer the centre and 0.1 radian anticlockwise from the shaft.
  cairo_line_to(cr, cx + (w - 10) * std::cos(a - 0.1), cy + (w - 10) * std::sin(a - 0.1));
  cairo_stroke(cr);
  cairo_restore(cr);
}

void WindBarbPainter::paint(cairo_t* cr, double w, double h) const {
  const double a = radians(direction_ - 90);
  const double cx = w / 2;
  const double cy = h / 2;
  const double ux = std::cos(a);
  const double uy = std::sin(a);
  const double tipX = cx + w * ux;
  const double tipY = cy + w * uy;
  // A unit vector a quarter turn anticlockwise from the shaft; with wind from the north the barbs
  // point left.
  const double bx = std::cos(a - std::numbers::pi / 2);
  const double by = std::sin(a - std::numbers::pi / 2);
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_set_line_width(cr, kLineWidth);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, tipX, tipY);
  // NaN and infinity become 0 here, because converting them to int further down would be
  // undefined.
  const double speed = std::isfinite(speed_) ? std::max(0.0, speed_) : 0.0;
  // A speed of a few thousand units is no wind report; the count is bounded so a bad value cannot
  // stall the frame.
  const int full = static_cast<int>(std::min(std::floor(speed / 10), 50.0));
  // Barbs step back from the tip by w/8: speed 25 puts full ones at 0 and w/8, and the half one at
  // 2w/8.
  for (int k = 0; k < full; ++k) {
    const double sx = tipX - k * (w / 8) * ux;
    const double sy = tipY - k * (w / 8) * uy;
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, sx + 15 * bx, sy + 15 * by);
  }
  // The remainder is rounded, so the half barb appears from 2.5 up: 12 draws none, while 13 and 18
  // each draw one.
  if (std::round(std::fmod(speed, 10.0) / 5) > 0) {
    const double sx = tipX - full * (w / 8) * ux;
    const double sy = tipY - full * (w / 8) * uy;
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, sx + 7.5 * bx, sy + 7.5 * by);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace brenmoor
