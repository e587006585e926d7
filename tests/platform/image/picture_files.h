#pragma once
// Pictures made in the test that are small on disk but large in their dimensions.

#include <gio/gio.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace picturetest {

inline std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void putBig32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

inline void pngChunk(std::string& out, const std::string& type, const std::string& data) {
  putBig32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  putBig32(out, crc32(body));
}

// The zlib stream of `rows` rows of `rowBytes` zero bytes each.
inline std::string zlibZeros(std::size_t rows, std::size_t rowBytes) {
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 9);
  const std::string chunk(1 << 20, '\0');
  std::uint64_t left = std::uint64_t(rows) * rowBytes;
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = left < chunk.size() ? std::size_t(left) : chunk.size();
    const bool last = n == left;
    std::size_t offset = 0;
    GConverterResult r;
    do {
      gsize read = 0, written = 0;
      GError* error = nullptr;
      r = g_converter_convert(G_CONVERTER(z), chunk.data() + offset, n - offset, buffer, sizeof buffer,
                              last ? G_CONVERTER_INPUT_AT_END : G_CONVERTER_NO_FLAGS, &read, &written, &error);
      if (r == G_CONVERTER_ERROR) {
        g_clear_error(&error);
        g_object_unref(z);
        throw std::runtime_error("zlib");
      }
      offset += read;
      out.append(buffer, written);
    } while (offset < n || (last && r != G_CONVERTER_FINISHED));
    left -= n;
    if (last) break;
  }
  g_object_unref(z);
  return out;
}

// A black PNG of width × height, one bit of grey a pixel. With `complete` false only its header and
// the first bytes of its pixel data are there.
inline std::string blackPng(int width, int height, bool complete = true) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  putBig32(ihdr, static_cast<std::uint32_t>(width));
  putBig32(ihdr, static_cast<std::uint32_t>(height));
  ihdr += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, no filter, no interlace
  pngChunk(png, "IHDR", ihdr);
  const std::size_t rowBytes = 1 + (static_cast<std::size_t>(width) + 7) / 8;
  std::string data = zlibZeros(complete ? static_cast<std::size_t>(height) : 4, rowBytes);
  if (!complete) data.resize(data.size() / 2);
  pngChunk(png, "IDAT", data);
  if (complete) pngChunk(png, "IEND", "");
  return png;
}

// The header of a lossless WebP of width × height (at most 16384 a side), without its pixel data.
inline std::string webpHeader(int width, int height) {
  auto little32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  };
  const std::uint32_t bits = std::uint32_t(width - 1) | (std::uint32_t(height - 1) << 14);  // no alpha, version 0
  std::string vp8l = std::string("\x2f", 1) + little32(bits) + std::string(11, '\0');
  std::string chunk = "VP8L" + little32(static_cast<std::uint32_t>(vp8l.size())) + vp8l;
  return "RIFF" + little32(static_cast<std::uint32_t>(4 + chunk.size())) + "WEBP" + chunk;
}

}  // namespace picturetest
