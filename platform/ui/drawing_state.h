#pragma once
// The state behind a free-hand drawing surface: the sketch, the tool (drawing in a colour and width,
// or erasing), and the undo and redo history of the last 30 steps. A finished stroke, clearing and
// replacing the sketch are steps; choosing a colour, a width or the eraser is not. `changed` moves
// with every change of the sketch or the history. Main thread only; no GTK here.

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/notify/value_notifier.h"
#include "platform/ui/sketch.h"

namespace platform::ui {

class DrawingState {
 public:
  static constexpr std::size_t kHistory = 30;

  // The tool.
  void setStrokeWidth(double width) { width_ = width; }
  double strokeWidth() const { return width_; }
  // Sets the colour (0xAARRGGBB) and switches to drawing.
  void setColor(std::uint32_t argb);
  std::uint32_t color() const { return color_; }
  void setErasing();
  bool erasing() const { return erasing_; }

  // Steps.
  void clear();
  void setSketch(Sketch sketch);
  const Sketch& sketch() const { return sketch_; }
  bool canUndo() const { return !undo_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  void undo();
  void redo();

  // A stroke of the present tool under way; it becomes a step when it ends.
  void beginStroke(SketchPoint p);
  void extendStroke(SketchPoint p);
  void endStroke();
  const std::optional<SketchStroke>& strokeInProgress() const { return current_; }

  // Draws the sketch (and the stroke under way) onto the context, erasing strokes clearing only what
  // was drawn before them: the caller's background stays.
  void paint(cairo_t* cr) const;
  // The drawn strokes on a transparent background as PNG bytes, one pixel per logical pixel; empty
  // when the picture cannot be made.
  std::vector<std::uint8_t> renderPng(int width, int height) const;

  Counter changed;

 private:
  void step(Sketch next);

  Sketch sketch_;
  std::deque<Sketch> undo_;
  std::vector<Sketch> redo_;
  std::optional<SketchStroke> current_;
  std::uint32_t color_ = 0xFF000000;
  double width_ = 2;
  bool erasing_ = false;
};

}  // namespace platform::ui
