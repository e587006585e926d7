/*
 * Compresses the input in one go through GLib's zlib converter, growing the output as the
 * converter fills it.
 */
#include "platform/http/testing/gzip_file.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>

namespace platform::http::testing {

std::string packGzip(std::string_view bytes) {
  std::unique_ptr<GZlibCompressor, decltype(&g_object_unref)> compressor(
      g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1), &g_object_unref);
  GConverter* converter = G_CONVERTER(compressor.get());
  std::string out;
  const char* in = bytes.data();
  std::size_t left = bytes.size();
  for (;;) {
    const std::size_t used = out.size();
    // Each pass lends the converter 64 KiB past the bytes already written, and the resize after it
    // trims the unused part: 100 bytes written in the first pass leave 100, not 65536.
    out.resize(used + 64 * 1024);
    gsize read = 0;
    gsize written = 0;
    GError* error = nullptr;
    // The whole input is present from the start, so even the first pass may say that it ends here.
    const GConverterResult result = g_converter_convert(converter, in, left, out.data() + used, 64 * 1024,
                                                        G_CONVERTER_INPUT_AT_END, &read, &written, &error);
    if (result == G_CONVERTER_ERROR) {
      const std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("gzip packing failed: " + message);
    }
    in += read;
    left -= read;
    out.resize(used + written);
    if (result == G_CONVERTER_FINISHED) return out;
  }
}

}  // namespace platform::http::testing
