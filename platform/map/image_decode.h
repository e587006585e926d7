#pragma once
// Decoding of tile and overlay pictures into Cairo image surfaces (ARGB32, premultiplied).
//
// WebP goes through libwebp straight into the surface's memory in Cairo's premultiplied byte order;
// PNG, JPEG and GIF go through gdk-pixbuf. Safe on any thread: call it on a worker, draw on the main
// thread. Pictures larger than kMaxImageSide on a side are refused rather than allocated.

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::map {

inline constexpr int kMaxImageSide = 8192;

// Null when the bytes are not a picture that can be decoded.
std::shared_ptr<cairo_surface_t> decodeWebp(std::string_view bytes);
std::shared_ptr<cairo_surface_t> decodeImage(std::string_view bytes);
// Reads and decodes a file; null when it is missing or not a picture.
std::shared_ptr<cairo_surface_t> loadImageFile(const std::string& path);

}  // namespace platform::map
