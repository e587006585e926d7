#pragma once
// A free-hand sketch as plain values (no GTK): strokes of points in logical pixels from the drawing
// surface's top left, each with its colour as 0xAARRGGBB and its width. A stroke whose colour has
// no alpha at all is an eraser's: it clears what was drawn before it where it passes.

#include <cstdint>
#include <vector>

namespace platform::ui {

struct SketchPoint {
  double x = 0;
  double y = 0;
  double pressure = 0.5;
  bool operator==(const SketchPoint&) const = default;
};

struct SketchStroke {
  std::vector<SketchPoint> points;
  std::uint32_t color = 0xFF000000;
  double width = 2;
  bool erases() const { return (color >> 24) == 0; }
  bool operator==(const SketchStroke&) const = default;
};

struct Sketch {
  std::vector<SketchStroke> lines;
  bool operator==(const Sketch&) const = default;
};

}  // namespace platform::ui
