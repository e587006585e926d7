/*
 * Gives tests real folders, encoded pictures and Cairo surfaces built on the spot. Encoded
 * pictures come back as byte strings that writeFile can store under a TempDir path, while
 * solidSurface and Canvas work on pixels in memory with no encoding between. Colours packed in one
 * word are 0xAARRGGBB throughout, but solidPng reads them as straight alpha, whereas solidSurface
 * and Canvas::at deal in premultiplied values, so one translucent number means different colours
 * to them.
 */
#pragma once
// Helpers shared by the map tests: temporary folders, pictures made in the test, pixel probes.

#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <webp/encode.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace maptest {

// A temporary folder removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    gchar* p = g_dir_make_tmp("maptest-XXXXXX", nullptr);
    path_ = p;
    g_free(p);
  }
  ~TempDir() { removeTree(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Works depth first because g_rmdir removes only empty folders. The recursion ends since
  // g_dir_read_name leaves out "." and "..".
  static void removeTree(const std::string& path) {
    if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const gchar* n = g_dir_read_name(d)) {
        const std::string child = path + "/" + n;
        if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR)) {
          removeTree(child);
        } else {
          g_remove(child.c_str());
        }
      }
      g_dir_close(d);
    }
    g_rmdir(path.c_str());
  }

 private:
  std::string path_;
};

// Names come without their folder and in no sorted order. A folder that can't be opened gives the
// same empty list as an empty one.
inline std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
    while (const gchar* n = g_dir_read_name(d)) names.emplace_back(n);
    g_dir_close(d);
  }
  return names;
}

// A lossless WebP of one colour (straight, not premultiplied, alpha).
inline std::string solidWebp(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = a;
  }
  std::uint8_t* out = nullptr;
  // The stride is in bytes, hence w * 4. The encoder allocates the output itself, so it is copied
  // into the string and then released with WebPFree.
  const std::size_t n = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  std::string bytes(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return bytes;
}

// Cairo premultiplies the straight colour as it paints, and the PNG writer divides the alpha out
// again: 0x80FF0000 is held as 0x80800000 in the surface and written as full red at alpha 128.
inline std::string solidPng(int w, int h, std::uint32_t argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo hands over the PNG in pieces, so each call appends.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(s);
  return bytes;
}

// An image surface of one colour (0xAARRGGBB, premultiplied).
inline std::shared_ptr<cairo_surface_t> solidSurface(int w, int h, std::uint32_t argb) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // Direct pixel access has to sit between this flush and the mark_dirty below, or Cairo may work
  // from stale contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    // Rows are found by the stride, which Cairo chooses and which may exceed w * 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < w; ++x) row[x] = argb;
  }
  cairo_surface_mark_dirty(s);
  return std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

// Creates missing parent folders first and replaces an existing file. The explicit length lets
// binary bytes with zeros in them through.
inline void writeFile(const std::string& path, const std::string& bytes) {
  gchar* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  g_file_set_contents(path.c_str(), bytes.data(), gssize(bytes.size()), nullptr);
}

// An image surface to paint into, and its pixels as 0xAARRGGBB (premultiplied, as Cairo keeps them).
class Canvas {
 public:
  // Relies on surface_ being declared before cr_: members initialise in that order, and the
  // context needs the surface.
  Canvas(int w, int h) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  // Flushes first so that pending drawing has reached memory. The coordinates aren't checked and
  // must lie inside the surface.
  std::uint32_t at(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    return *reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride + std::size_t(x) * 4);
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

// Shifts 24, 16, 8 and 0 pick alpha, red, green and blue. The result is signed so that near can
// subtract two channels without wrapping.
inline int channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// Whether two colours differ by at most `tolerance` in every channel.
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
  for (int s : {0, 8, 16, 24}) {
    if (std::abs(channel(a, s) - channel(b, s)) > tolerance) return false;
  }
  return true;
}

}  // namespace maptest
