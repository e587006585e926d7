#pragma once
// Pictures that come from outside (downloaded tiles, plates), read with a limit on their size.
//
// A picture's size is read from its header before any pixel is decoded, so a small file that claims
// a huge picture costs nothing: WebP through libwebp's header reader; PNG, JPEG and GIF through
// gdk-pixbuf's loader, whose size-prepared signal comes before it allocates the picture and where a
// picture over the limit is stopped. Other formats are not read (some of gdk-pixbuf's loaders decode
// a whole file before they tell its size). Safe on any thread.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <optional>
#include <string_view>

namespace platform::image {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Not empty, and no larger than `limit` on either side.
bool fits(PictureSize size, PictureSize limit);

enum class Format { Unknown, Webp, Png, Jpeg, Gif };
// The format by the bytes' signature (never by a file name).
Format formatOf(std::string_view bytes);

// The size that the picture's header gives; none when the bytes are no picture of a format read here,
// or an animated WebP.
std::optional<PictureSize> pictureSize(std::string_view bytes);

// The header's size when it fits `limit`; none otherwise, with a debug line in the log saying why.
std::optional<PictureSize> sizeWithin(std::string_view bytes, PictureSize limit);

using PixbufPtr = std::shared_ptr<GdkPixbuf>;

// A PNG, JPEG or GIF picture (a GIF's first frame) decoded by gdk-pixbuf; null when the bytes are
// none of those, are damaged, or hold a picture that does not fit `limit`. Each refusal leaves a
// debug line in the log with its reason.
PixbufPtr decodePixbuf(std::string_view bytes, PictureSize limit);

}  // namespace platform::image
