#pragma once
// ZoomPanView: a picture the user can zoom into and move about. The content is painted at the size of
// the view and shown scaled between a smallest and a largest factor (1 and 8 by default); the scaled
// content always covers the whole view, so it can be moved only as far as its own edges.
//
// Input: a primary-button or one-finger drag moves the content, the wheel zooms about the pointer
// (kWheelFactor a step), two fingers zoom about their midpoint and move with it. Emulated pointer
// events of a touch screen are skipped (the touch events themselves are used).
//
// ZoomPan is the transform alone, without the toolkit. Main thread only.

#include <gtkmm/drawingarea.h>

#include <map>

#include "platform/ui/paint_area.h"

namespace platform::ui {

// Where content of the viewport's size shows: a content point c lies at c * scale + (x, y).
struct ZoomPan {
  double minScale = 1;
  double maxScale = 8;
  double width = 0;
  double height = 0;
  double scale = 1;
  double x = 0;
  double y = 0;

  // A new viewport size; the scale stays, the offset is brought back within the edges.
  void resize(double w, double h);
  // Multiplies the scale by `factor` (kept within its limits) about the viewport point (fx, fy), which
  // stays over the same content point as far as the edges allow.
  void zoomAbout(double fx, double fy, double factor);
  // Moves the content by (dx, dy) viewport pixels, no further than its edges.
  void panBy(double dx, double dy);
  // Scale 1, no offset.
  void reset();
  // The content point under the viewport point.
  double contentX(double vx) const { return (vx - x) / scale; }
  double contentY(double vy) const { return (vy - y) / scale; }

 private:
  void clamp();
};

class ZoomPanView : public Gtk::DrawingArea {
 public:
  // Scale factor of one wheel step.
  static constexpr double kWheelFactor = 1.25;

  explicit ZoomPanView(PaintFn content = {}, double minScale = 1, double maxScale = 8);
  ~ZoomPanView() override;

  // The content painter: paint(cr, width, height) with the view's own size, in content pixels.
  void setPainter(PaintFn content);
  void repaint() { queue_draw(); }

  const ZoomPan& transform() const { return zoomPan_; }
  void zoomAbout(double fx, double fy, double factor);
  void panBy(double dx, double dy);
  void resetZoom();

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_scroll_event(GdkEventScroll* event) override;
  void on_unmap() override;

 private:
  struct Point {
    double x = 0, y = 0;
  };
  bool onTouch(GdkEventTouch* event);
  bool onGrabBroken(GdkEventGrabBroken* event);
  void endInput();
  // Moves and zooms by how the touches changed from `before` to the present ones.
  void followTouches(const std::map<GdkEventSequence*, Point>& before);

  PaintFn content_;
  ZoomPan zoomPan_;
  bool mouseDown_ = false;
  Point mouse_;
  std::map<GdkEventSequence*, Point> touches_;
};

}  // namespace platform::ui
