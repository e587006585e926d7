// The drawing state without a display: strokes, the tools, the undo history and the pictures.

#include "platform/ui/drawing_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform::ui {
namespace {

// Draws one complete stroke through its middle point. However many points it has, it counts as one
// step of the history and one change notice.
void line(DrawingState& s, double x0, double y0, double x1, double y1) {
  s.beginStroke({x0, y0, 0.5});
  s.extendStroke({(x0 + x1) / 2, (y0 + y1) / 2, 0.5});
  s.extendStroke({x1, y1, 0.5});
  s.endStroke();
}

// The pixel at (x, y) of the state painted over a background, as 0xAARRGGBB.
std::uint32_t pixel(const DrawingState& s, int x, int y, std::uint32_t background) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100), &cairo_surface_destroy);
  cairo_t* cr = cairo_create(surface.get());
  // The colour parts are scaled from 0..255 to 0..1. Callers pass opaque backgrounds, for which
  // cairo's premultiplied pixels equal the plain colour.
  cairo_set_source_rgba(cr, ((background >> 16) & 0xFF) / 255.0, ((background >> 8) & 0xFF) / 255.0,
                        (background & 0xFF) / 255.0, (background >> 24) / 255.0);
  cairo_paint(cr);
  s.paint(cr);
  cairo_destroy(cr);
  // Cairo may hold drawing back, so it has to be flushed before the pixel memory is read directly.
  cairo_surface_flush(surface.get());
  // The stride is in bytes and may include padding, so the row is found on the byte pointer before
  // the cast to 32-bit pixels.
  const auto* row = cairo_image_surface_get_data(surface.get()) + y * cairo_image_surface_get_stride(surface.get());
  return reinterpret_cast<const std::uint32_t*>(row)[x];
}

TEST(DrawingStateTest, StrokesClearAndReplacingAreStepsTheToolIsNot) {
  DrawingState s;
  int changes = 0;
  auto listener = s.changed.addListener([&] { ++changes; });
  EXPECT_FALSE(s.canUndo());
  EXPECT_FALSE(s.canRedo());

  s.setColor(0xFFF44336);
  s.setStrokeWidth(2);
  s.setErasing();
  s.setStrokeWidth(10);
  EXPECT_FALSE(s.canUndo()) << "choosing tools is no step";
  EXPECT_EQ(changes, 0);

  line(s, 10, 10, 90, 10);
  ASSERT_EQ(s.sketch().lines.size(), 1u);
  // Erasing is kept as a line of its own in the sketch, which is how undo can take it back like
  // any other stroke.
  EXPECT_TRUE(s.sketch().lines[0].erases());
  // The width set after setErasing applies, not the 2 chosen before it.
  EXPECT_EQ(s.sketch().lines[0].width, 10);
  s.setColor(0xFF4CAF50);
  EXPECT_FALSE(s.erasing()) << "a colour switches back to drawing";
  line(s, 10, 50, 90, 50);
  EXPECT_EQ(s.sketch().lines[1].color, 0xFF4CAF50u);

  Sketch loaded;
  loaded.lines.push_back({{{1, 2, 0.5}}, 0xFF000000, 3});
  s.setSketch(loaded);
  EXPECT_EQ(s.sketch(), loaded);
  s.clear();
  EXPECT_TRUE(s.sketch().lines.empty());
  // Two strokes, setSketch and clear make four; the points added during a stroke send no notice of
  // their own.
  EXPECT_EQ(changes, 4);

  // The first undo takes back the clear and the second the replacing, which brings back the two
  // strokes drawn before it.
  s.undo();
  EXPECT_EQ(s.sketch(), loaded);
  s.undo();
  EXPECT_EQ(s.sketch().lines.size(), 2u);
  EXPECT_TRUE(s.canRedo());
  s.redo();
  EXPECT_EQ(s.sketch(), loaded);
  line(s, 0, 0, 5, 5);
  EXPECT_FALSE(s.canRedo()) << "a new step drops what could be redone";

  // The history keeps the last 30 steps.
  DrawingState h;
  for (int i = 0; i < 40; ++i) line(h, i, 0, i, 10);
  int undone = 0;
  while (h.canUndo()) {
    h.undo();
    ++undone;
  }
  EXPECT_EQ(undone, 30);
  // Of 40 strokes the first 10 are older than the history reaches, so they stay after 30 undos.
  EXPECT_EQ(h.sketch().lines.size(), 10u);
}

TEST(DrawingStateTest, TheEraserClearsStrokesNotTheBackgroundAndPicturesAreTransparent) {
  DrawingState s;
  s.setColor(0xFFFF0000);
  s.setStrokeWidth(6);
  line(s, 10, 50, 90, 50);
  // The pixel lies on the centre line of the stroke, away from its antialiased edges, so the
  // colour can be compared exactly.
  EXPECT_EQ(pixel(s, 50, 50, 0xFFFFFFFF), 0xFFFF0000u);
  s.setErasing();
  s.setStrokeWidth(10);
  // The eraser runs down x = 50 and crosses the red stroke at (50, 50), while (20, 50) stays out
  // of its reach.
  line(s, 50, 10, 50, 90);
  EXPECT_EQ(pixel(s, 50, 50, 0xFFFFFFFF), 0xFFFFFFFFu) << "erased down to the white background";
  EXPECT_EQ(pixel(s, 20, 50, 0xFF000000), 0xFFFF0000u) << "the rest of the stroke stays";
  // A stroke under way is drawn too.
  s.setColor(0xFF00FF00);
  s.beginStroke({70, 20, 0.5});
  s.extendStroke({70, 30, 0.5});
  // Read before endStroke, when the stroke is not yet finished.
  EXPECT_EQ(pixel(s, 70, 25, 0xFFFFFFFF), 0xFF00FF00u);
  s.endStroke();

  const auto png = s.renderPng(100, 100);
  ASSERT_GT(png.size(), 8u);
  // A PNG file opens with an eight-byte signature whose second to fourth bytes are these letters.
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
  } reader{&png};
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> back(
      cairo_image_surface_create_from_png_stream(
          [](void* closure, unsigned char* data, unsigned int length) {
            auto* r = static_cast<Reader*>(closure);
            // Cairo wants exactly the length it asks for, so a request past the end is reported as
            // a read error and not filled in part.
            if (r->at + length > r->bytes->size()) return CAIRO_STATUS_READ_ERROR;
            std::copy_n(r->bytes->begin() + static_cast<std::ptrdiff_t>(r->at), length, data);
            r->at += length;
            return CAIRO_STATUS_SUCCESS;
          },
          &reader),
      &cairo_surface_destroy);
  ASSERT_EQ(cairo_surface_status(back.get()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back.get()), 100);
  const auto* data = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(back.get()));
  // The stride is turned from bytes into 32-bit pixels, so that row * stride + column indexes the
  // pixel array.
  const int stride = cairo_image_surface_get_stride(back.get()) / 4;
  EXPECT_EQ(data[50 * stride + 20], 0xFFFF0000u);
  EXPECT_EQ(data[50 * stride + 50], 0u) << "erased to transparent";
  EXPECT_EQ(data[5 * stride + 5], 0u) << "the background is transparent";
  // A picture with no width gives no bytes at all, not an empty PNG.
  EXPECT_TRUE(s.renderPng(0, 10).empty());
}

}  // namespace
}  // namespace platform::ui
