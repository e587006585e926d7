#include "platform/http/gzip_body.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "platform/text/number_text.h"

namespace platform::http {

bool hasGzipSignature(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
         static_cast<unsigned char>(bytes[1]) == 0x8B;
}

std::string unpackGzip(std::string_view bytes, std::size_t maxUnpackedBytes) {
  if (!hasGzipSignature(bytes)) throw GzipError("not gzip data");
  std::unique_ptr<GZlibDecompressor, decltype(&g_object_unref)> decompressor(
      g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP), &g_object_unref);
  GConverter* converter = G_CONVERTER(decompressor.get());

  std::string out;
  // Room is made a step at a time, each step twice the last up to 256 KiB, so that a small file
  // does not pay for clearing a large buffer. The first step is the trailer's size field (the size
  // modulo 4 GiB), the likely size, within those bounds.
  constexpr std::size_t kMinChunk = 4 * 1024;
  constexpr std::size_t kMaxChunk = 256 * 1024;
  std::size_t chunk = 16 * 1024;
  if (bytes.size() >= 18) {
    const auto* tail = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
    const std::uint32_t hint = tail[0] | (tail[1] << 8) | (tail[2] << 16) | (static_cast<std::uint32_t>(tail[3]) << 24);
    out.reserve(std::min<std::size_t>(hint, maxUnpackedBytes) + 1);
    chunk = std::clamp<std::size_t>(std::size_t{hint} + 1, kMinChunk, kMaxChunk);
  }
  std::size_t used = 0;
  const char* in = bytes.data();
  std::size_t left = bytes.size();
  for (;;) {
    // One byte beyond the limit tells a file of exactly the limit from a larger one.
    const std::size_t room = std::min(chunk, maxUnpackedBytes + 1 - used);
    chunk = std::min(chunk * 2, kMaxChunk);
    out.resize(used + room);
    gsize read = 0;
    gsize written = 0;
    GError* error = nullptr;
    const GConverterResult result = g_converter_convert(converter, in, left, out.data() + used, room,
                                                        G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    if (result == G_CONVERTER_ERROR) {
      const std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw GzipError("damaged gzip data: " + message);
    }
    in += read;
    left -= read;
    used += written;
    if (used > maxUnpackedBytes) {
      throw GzipError("gzip data unpacks to more than " +
                      text::intToText(static_cast<std::int64_t>(maxUnpackedBytes)) + " bytes");
    }
    if (result == G_CONVERTER_FINISHED) break;
    if (read == 0 && written == 0) throw GzipError("gzip data cut short");
  }
  out.resize(used);
  return out;
}

}  // namespace platform::http
