/*
 * Checks that a picture's size can be read from its encoded bytes, and that decoding turns away
 * pictures beyond a size limit. Both tests walk a table of byte strings, built by the picturetest
 * helpers or encoded by gdk-pixbuf, and print the row's name on failure. For pictures that are
 * taken, the decoded dimensions are compared with the size read from the same bytes, so the two
 * functions must agree.
 */
#include "platform/image/picture_decode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/platform/image/picture_files.h"

using platform::image::decodePixbuf;
using platform::image::PictureSize;
using platform::image::pictureSize;

namespace {

// A small picture of gdk-pixbuf's own making in the given format ("jpeg", "bmp", ...).
std::string saved(int width, int height, const char* type) {
  GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(p, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(p, &buffer, &size, type, nullptr, nullptr));
  // The length is passed because encoded pictures contain zero bytes, at which a plain C string
  // would end. The string copies the bytes, so the buffer can be freed next.
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(p);
  return bytes;
}

}  // namespace

TEST(PictureSize, ReadFromTheHeaderAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<PictureSize> size;
  };
  const Case cases[] = {
      // Header and a few bytes of pixel data: the size is known all the same.
      {"PNG without its pixels", picturetest::blackPng(60000, 60000, false), PictureSize{60000, 60000}},
      {"WebP without its pixels", picturetest::webpHeader(8192, 8192), PictureSize{8192, 8192}},
      {"narrow WebP", picturetest::webpHeader(16384, 3), PictureSize{16384, 3}},
      {"JPEG", saved(20, 10, "jpeg"), PictureSize{20, 10}},
      {"PNG", picturetest::blackPng(3, 5), PictureSize{3, 5}},
      {"a format not read", saved(20, 10, "bmp"), std::nullopt},
      {"no picture", "not a picture at all", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pictureSize(c.bytes), c.size) << c.name;
  }
}

TEST(DecodePixbuf, RefusesPicturesOverTheLimitBeforeDecodingThem) {
  const PictureSize limit{1024, 768};
  struct Case {
    const char* name;
    std::string bytes;
    bool taken;
  };
  // Each side is limited on its own, and the limit itself is allowed. The 2000 x 8 JPEG is refused
  // for its width although its 16,000 pixels are far fewer than the 786,432 of 1024 x 768.
  const Case cases[] = {
      {"at the limit", picturetest::blackPng(1024, 768), true},
      {"one column over", picturetest::blackPng(1025, 768), false},
      {"one row over", picturetest::blackPng(1024, 769), false},
      // 437 KB on disk, 10 GB decoded: refused from its header, before the loader allocates it.
      {"60000 x 60000", picturetest::blackPng(60000, 60000), false},
      {"JPEG over the limit", saved(2000, 8, "jpeg"), false},
      {"JPEG within", saved(64, 48, "jpeg"), true},
      {"a format not read", saved(8, 8, "bmp"), false},
      {"damaged", std::string("\x89PNG\r\n\x1a\n", 8) + "no chunks in here", false},
  };
  for (const auto& c : cases) {
    auto picture = decodePixbuf(c.bytes, limit);
    EXPECT_EQ(bool(picture), c.taken) << c.name;
    if (picture) {
      EXPECT_EQ(pictureSize(c.bytes), (PictureSize{gdk_pixbuf_get_width(picture.get()), gdk_pixbuf_get_height(picture.get())}))
          << c.name;
    }
  }
}
