#include "platform/map/picture_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

using namespace platform::map;

namespace {

// A w × h picture whose pixels follow `seed`, one of them changed where `odd` is set.
cairo_surface_t* picture(int w, int h, std::uint32_t seed, bool odd = false, double scale = 1,
                         cairo_format_t format = CAIRO_FORMAT_ARGB32) {
  cairo_surface_t* s = cairo_image_surface_create(format, w, h);
  cairo_surface_flush(s);
  auto* d = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  const int stride = cairo_image_surface_get_stride(s) / 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) d[y * stride + x] = (seed * 2654435761u) ^ std::uint32_t(x * 977 + y * 131);
  }
  if (odd) d[(h - 1) * stride + w - 1] ^= 1;
  cairo_surface_mark_dirty(s);
  cairo_surface_set_device_scale(s, scale, scale);
  return s;
}

}  // namespace

// Pictures of the same size, format, device scale and pixels are one picture while any is held;
// a pixel, a size, a scale or a format apart makes another; and once none is held, the next such
// picture is kept afresh.
TEST(PicturePool, SharesPicturesThatAreTheSamePixelForPixel) {
  PicturePool pool;
  auto first = pool.share(picture(30, 20, 7));
  auto again = pool.share(picture(30, 20, 7));
  EXPECT_EQ(again.get(), first.get());
  struct Other {
    const char* what;
    cairo_surface_t* surface;
  };
  const Other others[] = {
      {"one pixel apart", picture(30, 20, 7, true)},
      {"other pixels", picture(30, 20, 8)},
      {"another size", picture(20, 30, 7)},
      {"another device scale", picture(30, 20, 7, false, 2)},
      {"without alpha", picture(30, 20, 7, false, 1, CAIRO_FORMAT_RGB24)},
  };
  for (const Other& o : others) {
    SCOPED_TRACE(o.what);
    auto kept = pool.share(o.surface);
    EXPECT_EQ(kept.get(), o.surface);
    EXPECT_NE(kept.get(), first.get());
  }
  first.reset();
  again.reset();
  cairo_surface_t* fresh = picture(30, 20, 7);
  auto later = pool.share(fresh);
  EXPECT_EQ(later.get(), fresh);
  EXPECT_EQ(cairo_surface_status(later.get()), CAIRO_STATUS_SUCCESS);
}
