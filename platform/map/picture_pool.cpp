/*
 * Finds an existing picture equal to a newly made one, so that equal pictures share one surface.
 * share() hashes the new surface, then compares it in full with the live pictures under that hash.
 * The pool holds weak pointers only: callers own the pictures, and entries left by released ones
 * are swept out later. The mutex covers the map and the counter.
 */
#include "platform/map/picture_pool.h"

#include <cstring>

#include "platform/map/vector_layers.h"  // adoptSurface

namespace platform::map {

namespace {

struct Shape {
  int width, height, stride;
  cairo_format_t format;
  double scaleX, scaleY;
};

Shape shapeOf(cairo_surface_t* s) {
  Shape shape{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
              cairo_image_surface_get_stride(s), cairo_image_surface_get_format(s), 1, 1};
  cairo_surface_get_device_scale(s, &shape.scaleX, &shape.scaleY);
  return shape;
}

// The bytes of a row that hold pixels (a row's padding is left out).
std::size_t rowBytes(const Shape& shape) {
  return std::size_t(cairo_format_stride_for_width(shape.format, shape.width));
}

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  // FNV-1a, a 64-bit word at a time.
  return (h ^ v) * 0x100000001B3ull;
}

// Only scaleX goes into the key; surfaces that differ in scaleY alone share a key and are told
// apart by samePixels().
std::uint64_t hashOf(cairo_surface_t* s, const Shape& shape) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  h = mix(h, std::uint64_t(shape.width) << 32 | std::uint32_t(shape.height));
  h = mix(h, std::uint64_t(shape.format));
  std::uint64_t bits;
  std::memcpy(&bits, &shape.scaleX, sizeof bits);
  h = mix(h, bits);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const std::size_t bytes = rowBytes(shape);
  for (int y = 0; y < shape.height; ++y) {
    const unsigned char* row = data + std::size_t(y) * shape.stride;
    std::size_t i = 0;
    // Whole words first, then the rest by bytes: a 20-byte row gives two words and four single
    // bytes.
    for (; i + 8 <= bytes; i += 8) {
      std::memcpy(&bits, row + i, 8);
      h = mix(h, bits);
    }
    for (; i < bytes; ++i) h = mix(h, row[i]);
  }
  return h;
}

// Equal hashes do not prove equal pictures. Rows are compared one by one because the two strides
// may differ.
bool samePixels(cairo_surface_t* a, const Shape& sa, cairo_surface_t* b) {
  const Shape sb = shapeOf(b);
  if (sa.width != sb.width || sa.height != sb.height || sa.format != sb.format || sa.scaleX != sb.scaleX ||
      sa.scaleY != sb.scaleY) {
    return false;
  }
  const unsigned char* da = cairo_image_surface_get_data(a);
  const unsigned char* db = cairo_image_surface_get_data(b);
  const std::size_t bytes = rowBytes(sa);
  for (int y = 0; y < sa.height; ++y) {
    if (std::memcmp(da + std::size_t(y) * sa.stride, db + std::size_t(y) * sb.stride, bytes) != 0) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<cairo_surface_t> PicturePool::share(cairo_surface_t* made) {
  if (!made || cairo_surface_get_type(made) != CAIRO_SURFACE_TYPE_IMAGE || !cairo_image_surface_get_data(made)) {
    return adoptSurface(made);
  }
  // Pending drawing must reach memory before the bytes are read. Hashing then happens before the
  // lock, so other threads do not wait for it.
  cairo_surface_flush(made);
  const Shape shape = shapeOf(made);
  const std::uint64_t key = hashOf(made, shape);
  std::lock_guard lock(mutex_);
  // Now and then the pictures no longer in use are let go of.
  if (++added_ % 256 == 0) {
    for (auto it = pictures_.begin(); it != pictures_.end();) it = it->second.expired() ? pictures_.erase(it) : ++it;
  }
  auto [first, last] = pictures_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    // lock() yields null for a released picture, and otherwise keeps it alive during the
    // comparison.
    if (auto kept = it->second.lock(); kept && samePixels(made, shape, kept.get())) {
      // The caller handed over its reference to made, so the duplicate is released here.
      cairo_surface_destroy(made);
      return kept;
    }
  }
  auto picture = adoptSurface(made);
  pictures_.emplace(key, picture);
  return picture;
}

PicturePool& PicturePool::shared() {
  static PicturePool pool;
  return pool;
}

}  // namespace platform::map
