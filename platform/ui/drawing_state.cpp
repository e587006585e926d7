/*
 * Keeps a sketch with its undo and redo history and renders it through cairo. A stroke under way
 * lives apart from the sketch until endStroke() commits it through step(), the one path by which
 * new content enters the history. paint() serves both the screen and the PNG export.
 */
#include "platform/ui/drawing_state.h"

#include <memory>

namespace platform::ui {

namespace {

void _stroke(cairo_t* cr, const SketchStroke& s) {
  if (s.points.empty()) return;
  cairo_save(cr);
  if (s.erases()) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  } else {
    // The colour is 0xAARRGGBB, while cairo takes fractions: 0x80FF0000 becomes red 1.0 with alpha
    // 128/255, about 0.5.
    cairo_set_source_rgba(cr, ((s.color >> 16) & 0xFF) / 255.0, ((s.color >> 8) & 0xFF) / 255.0,
                          (s.color & 0xFF) / 255.0, ((s.color >> 24) & 0xFF) / 255.0);
  }
  cairo_set_line_width(cr, s.width);
  // The round cap is what makes a zero-length line visible: width 4 leaves a disc 4 across.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, s.points.front().x, s.points.front().y);
  // A single point still leaves a dot.
  if (s.points.size() == 1) cairo_line_to(cr, s.points.front().x, s.points.front().y);
  for (std::size_t i = 1; i < s.points.size(); ++i) cairo_line_to(cr, s.points[i].x, s.points[i].y);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void DrawingState::setColor(std::uint32_t argb) {
  color_ = argb;
  erasing_ = false;
}

void DrawingState::setErasing() { erasing_ = true; }

// Makes `next` the present sketch and the old one undoable. The 31st step drops the oldest entry,
// and a new step discards whatever could be redone.
void DrawingState::step(Sketch next) {
  undo_.push_back(std::move(sketch_));
  if (undo_.size() > kHistory) undo_.pop_front();
  redo_.clear();
  sketch_ = std::move(next);
  changed.bump();
}

void DrawingState::clear() { step(Sketch{}); }

void DrawingState::setSketch(Sketch sketch) { step(std::move(sketch)); }

void DrawingState::undo() {
  if (undo_.empty()) return;
  // Undo and redo only move sketches between the two stacks, so together they never exceed
  // kHistory and need no trimming here.
  redo_.push_back(std::move(sketch_));
  sketch_ = std::move(undo_.back());
  undo_.pop_back();
  changed.bump();
}

void DrawingState::redo() {
  if (redo_.empty()) return;
  undo_.push_back(std::move(sketch_));
  sketch_ = std::move(redo_.back());
  redo_.pop_back();
  changed.bump();
}

// The tool is copied into the stroke, so changing colour or width midway affects only the next
// one.
void DrawingState::beginStroke(SketchPoint p) { current_ = SketchStroke{{p}, erasing_ ? 0u : color_, width_}; }

void DrawingState::extendStroke(SketchPoint p) {
  if (current_) current_->points.push_back(p);
}

void DrawingState::endStroke() {
  if (!current_) return;
  // A copy, because step() moves the present sketch onto the undo stack.
  Sketch next = sketch_;
  next.lines.push_back(std::move(*current_));
  current_.reset();
  step(std::move(next));
}

void DrawingState::paint(cairo_t* cr) const {
  // The strokes go onto a layer of their own, so that erasing clears strokes, not the background.
  cairo_push_group(cr);
  for (const auto& s : sketch_.lines) _stroke(cr, s);
  if (current_) _stroke(cr, *current_);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
}

std::vector<std::uint8_t> DrawingState::renderPng(int width, int height) const {
  std::vector<std::uint8_t> bytes;
  if (width <= 0 || height <= 0) return bytes;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), &cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return bytes;
  cairo_t* cr = cairo_create(surface.get());
  paint(cr);
  cairo_destroy(cr);
  const auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  // A failed write may leave part of a PNG behind, so the bytes are dropped.
  if (cairo_surface_write_to_png_stream(surface.get(), write, &bytes) != CAIRO_STATUS_SUCCESS) bytes.clear();
  return bytes;
}

}  // namespace platform::ui
