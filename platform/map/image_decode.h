#pragma once
// Decoding of tile pictures into Cairo image surfaces (ARGB32, premultiplied).
//
// WebP goes through libwebp straight into the surface's memory in Cairo's premultiplied byte order;
// PNG, JPEG and GIF go through gdk-pixbuf. The picture's size is read from its header first: one
// larger than the limit on a side (kMaxTileSide unless the caller says otherwise) is refused before
// anything is allocated for it. Safe on any thread: call it on a worker, draw on the main thread.

#include <cairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace platform::map {

// Tiles are 256 pixels square, 512 for high-density screens; four times that is the most taken.
inline constexpr int kMaxTileSide = 1024;

// Null when the bytes are not a picture that can be decoded, or one over the limit.
std::shared_ptr<cairo_surface_t> decodeWebp(std::string_view bytes, int maxSide = kMaxTileSide);
std::shared_ptr<cairo_surface_t> decodeImage(std::string_view bytes, int maxSide = kMaxTileSide);
// Reads and decodes a file; null when it is missing, not a picture or over the limit.
std::shared_ptr<cairo_surface_t> loadImageFile(const std::string& path, int maxSide = kMaxTileSide);

}  // namespace platform::map
