/*
 * Turns encoded picture bytes into a Cairo surface. loadImageFile reads a file and passes its
 * bytes to decodeImage, which chooses by the format found in the bytes: WebP goes to decodeWebp,
 * the rest through image::decodePixbuf and then fromPixbuf. Both routes get their target from
 * newSurface, and a null from any step travels up to the caller as the one sign of failure.
 */
#include "platform/map/image_decode.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <webp/decode.h>

#include <cstring>

#include "platform/image/picture_decode.h"
#include "platform/log/log.h"
#include "platform/map/vector_layers.h"

namespace platform::map {

namespace {

std::shared_ptr<cairo_surface_t> newSurface(int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  // Cairo reports a failed creation through the surface's status rather than a null pointer, so
  // the status is checked before ownership passes to adoptSurface.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return adoptSurface(s);
}

std::shared_ptr<cairo_surface_t> fromPixbuf(GdkPixbuf* pb) {
  if (!pb || gdk_pixbuf_get_colorspace(pb) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pb) != 8) {
    return nullptr;
  }
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb);
  const bool alpha = gdk_pixbuf_get_has_alpha(pb);
  // The loop below reads s[0] to s[2], and s[3] with alpha, so fewer channels would read outside
  // the pixel.
  if (channels < (alpha ? 4 : 3)) return nullptr;
  auto surface = newSurface(w, h);
  if (!surface) return nullptr;
  cairo_surface_flush(surface.get());
  const int srcStride = gdk_pixbuf_get_rowstride(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  unsigned char* dst = cairo_image_surface_get_data(surface.get());
  const int dstStride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < h; ++y) {
    // Rows are found by stride because either side may pad them; the product is taken in size_t so
    // that it cannot overflow an int.
    const guchar* s = src + std::size_t(y) * srcStride;
    auto* d = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * dstStride);
    for (int x = 0; x < w; ++x, s += channels) {
      // With c = 200 and a = 128 the channel is (25600 + 127) / 255 = 100. Without alpha, a = 255
      // leaves it unchanged.
      const std::uint32_t a = alpha ? s[3] : 255;
      // Premultiplied, rounded: (c·a + 127) / 255.
      const std::uint32_t r = (s[0] * a + 127) / 255, g = (s[1] * a + 127) / 255, b = (s[2] * a + 127) / 255;
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Direct writes sit between the flush above and this call, which tells Cairo to drop anything it
  // cached of the old pixels.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

std::shared_ptr<cairo_surface_t> decodeWebp(std::string_view bytes, int maxSide) {
  if (image::formatOf(bytes) != image::Format::Webp) return nullptr;
  const auto size = image::sizeWithin(bytes, {maxSide, maxSide});
  if (!size) return nullptr;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const int w = size->width, h = size->height;
  auto surface = newSurface(w, h);
  if (!surface) return nullptr;
  cairo_surface_flush(surface.get());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return nullptr;
  // Cairo's ARGB32 is a native-endian 32-bit word: B, G, R, A bytes on a little-endian machine.
#if G_BYTE_ORDER == G_LITTLE_ENDIAN
  config.output.colorspace = MODE_bgrA;
#else
  config.output.colorspace = MODE_Argb;
#endif
  // libwebp writes into the surface's own pixels, so the surface must outlive the decode. The size
  // bounds those writes: a 256 by 256 picture has a stride of 1024 and a size of 262144.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = cairo_image_surface_get_data(surface.get());
  config.output.u.RGBA.stride = cairo_image_surface_get_stride(surface.get());
  config.output.u.RGBA.size = std::size_t(config.output.u.RGBA.stride) * h;
  const VP8StatusCode status = WebPDecode(data, bytes.size(), &config);
  // Runs on success and failure alike; external memory is left alone, so the surface keeps its
  // pixels.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    platform::log::debug("WebP picture not decoded: status " + std::to_string(int(status)));
    return nullptr;
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

std::shared_ptr<cairo_surface_t> decodeImage(std::string_view bytes, int maxSide) {
  if (bytes.empty()) return nullptr;
  if (image::formatOf(bytes) == image::Format::Webp) return decodeWebp(bytes, maxSide);
  auto pixbuf = image::decodePixbuf(bytes, {maxSide, maxSide});
  return pixbuf ? fromPixbuf(pixbuf.get()) : nullptr;
}

std::shared_ptr<cairo_surface_t> loadImageFile(const std::string& path, int maxSide) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return nullptr;
  // The view borrows contents, which may be freed only after decoding; the surface holds pixels of
  // its own. An empty file has length 0 and comes back null.
  auto out = decodeImage(std::string_view(contents, length), maxSide);
  g_free(contents);
  return out;
}

}  // namespace platform::map
