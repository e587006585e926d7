#include "platform/image/picture_decode.h"

#include <webp/decode.h>

#include <algorithm>
#include <string>

#include "platform/log/log.h"

namespace platform::image {

namespace {

std::string sizeText(PictureSize s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

void refused(PictureSize size, PictureSize limit) {
  platform::log::debug("picture of " + sizeText(size) + " refused: the most taken is " + sizeText(limit));
}

const char* loaderType(Format f) {
  switch (f) {
    case Format::Png:
      return "png";
    case Format::Jpeg:
      return "jpeg";
    case Format::Gif:
      return "gif";
    default:
      return nullptr;
  }
}

PixbufPtr adopt(GdkPixbuf* p) {
  return PixbufPtr(p, [](GdkPixbuf* q) {
    if (q) g_object_unref(q);
  });
}

// What the loader's size-prepared signal saw. With `stopAlways` every picture is stopped there (only
// its size is wanted); otherwise those that do not fit `limit`.
struct SizeGate {
  PictureSize limit;
  bool stopAlways = false;
  std::optional<PictureSize> seen;
  bool stopped = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* gate = static_cast<SizeGate*>(data);
  gate->seen = PictureSize{width, height};
  if (gate->stopAlways || !fits(*gate->seen, gate->limit)) {
    gate->stopped = true;
    // A size of nothing makes the format's loader fail before it allocates the picture.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

constexpr std::size_t kMaxPiece = 256 * 1024;

// Runs the bytes through a loader of their format, stopped by the gate; the loader's picture, if it
// finished one. `error` receives the loader's complaint.
PixbufPtr runLoader(std::string_view bytes, Format format, SizeGate& gate, std::string& error) {
  const char* type = loaderType(format);
  if (!type) {
    error = "not a PNG, JPEG, GIF or WebP picture";
    return nullptr;
  }
  GError* e = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &e);
  if (!loader) {
    error = e ? e->message : "no loader";
    g_clear_error(&e);
    return nullptr;
  }
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &gate);
  // Written in growing pieces, the first small enough to hold little more than the header: a loader
  // that has given up may still read the rest of what it is handed (a stopped PNG would inflate all
  // its pixel data), so nothing more is handed over once it is stopped.
  bool ok = true;
  std::size_t piece = 4096;
  for (std::size_t at = 0; ok && !gate.stopped && at < bytes.size(); at += piece, piece = std::min(2 * piece, kMaxPiece)) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n, &e);
    if (!ok && e) error = e->message;
    g_clear_error(&e);
  }
  ok = ok && !gate.stopped;
  // Closed in every case (a loader left open complains when it goes); its error only counts when
  // the writing went well.
  const bool closed = gdk_pixbuf_loader_close(loader, ok ? &e : nullptr);
  if (ok && !closed) error = e ? e->message : "incomplete picture";
  g_clear_error(&e);
  PixbufPtr picture;
  if (ok && closed) {
    if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader)) picture = adopt(GDK_PIXBUF(g_object_ref(p)));
  }
  g_object_unref(loader);
  return picture;
}

}  // namespace

bool fits(PictureSize size, PictureSize limit) {
  return size.width > 0 && size.height > 0 && size.width <= limit.width && size.height <= limit.height;
}

Format formatOf(std::string_view b) {
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return Format::Webp;
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return Format::Jpeg;
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return Format::Gif;
  return Format::Unknown;
}

std::optional<PictureSize> pictureSize(std::string_view bytes) {
  const Format format = formatOf(bytes);
  if (format == Format::Webp) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation) {
      return std::nullopt;
    }
    return PictureSize{features.width, features.height};
  }
  SizeGate gate;
  gate.stopAlways = true;
  std::string error;
  runLoader(bytes, format, gate, error);
  return gate.seen;
}

std::optional<PictureSize> sizeWithin(std::string_view bytes, PictureSize limit) {
  const auto size = pictureSize(bytes);
  if (!size) {
    platform::log::debug("no picture size in its header");
    return std::nullopt;
  }
  if (!fits(*size, limit)) {
    refused(*size, limit);
    return std::nullopt;
  }
  return size;
}

PixbufPtr decodePixbuf(std::string_view bytes, PictureSize limit) {
  SizeGate gate;
  gate.limit = limit;
  std::string error;
  PixbufPtr picture = runLoader(bytes, formatOf(bytes), gate, error);
  if (gate.stopped) {
    refused(*gate.seen, limit);
    return nullptr;
  }
  if (!picture) {
    platform::log::debug("picture not decoded: " + (error.empty() ? std::string("no picture") : error));
    return nullptr;
  }
  // The signal told the size the loader meant to make; the picture it made decides.
  const PictureSize made{gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_height(picture.get())};
  if (!fits(made, limit)) {
    refused(made, limit);
    return nullptr;
  }
  return picture;
}

}  // namespace platform::image
