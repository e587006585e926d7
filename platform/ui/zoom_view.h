#pragma once
// ZoomView: a picture the user can zoom (mouse wheel, pinch) and pan (drag). At zoom 1 the picture
// fits the view whole, centred; zooming keeps the point under the pointer (or the pinch's centre)
// where it is, from 1 to kMaxZoom times; a pan never moves the picture's edge past the view's centre.
// Main thread only.

#include <gdkmm/pixbuf.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>

#include "platform/ui/paint_area.h"

namespace platform::ui {

class ZoomView : public PaintArea {
 public:
  static constexpr double kMaxZoom = 8;
  // The zoom of one wheel step.
  static constexpr double kWheelStep = 1.25;

  ZoomView();

  // Shows the picture at zoom 1; none shows nothing.
  void setPicture(Glib::RefPtr<Gdk::Pixbuf> picture);
  const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return picture_; }

  double zoom() const { return zoom_; }
  // Zooms by `factor` about the view point (x, y).
  void zoomAt(double factor, double x, double y);
  // Moves the picture by (dx, dy) view pixels.
  void panBy(double dx, double dy);
  void reset();

  // Draws the picture as the view shows it, in a view of that size.
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;

 protected:
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  // View pixels per picture pixel.
  double pixelScale() const;
  void clampCentre();

  Glib::RefPtr<Gdk::Pixbuf> picture_;
  double zoom_ = 1;
  double centreX_ = 0, centreY_ = 0;  // the picture point at the view's centre
  double dragX_ = 0, dragY_ = 0;      // the drag's offset so far
  double pinchStart_ = 1;             // the zoom when the pinch began
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
};

}  // namespace platform::ui
