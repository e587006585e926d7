#pragma once
// A picture fitted into its area that zooms between 1 and 4 times in place (the scroll wheel or a
// pinch, about the pointer) and pans while zoomed (a drag); a tap that does not move reports
// signalTapped(). Main thread only.

#include <gdkmm/pixbuf.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gesturezoom.h>

namespace platform::ui {

class ZoomView : public Gtk::DrawingArea {
 public:
  static constexpr double kMinScale = 1;
  static constexpr double kMaxScale = 4;

  ZoomView();
  ~ZoomView() override;

  void setPicture(Glib::RefPtr<Gdk::Pixbuf> picture);
  bool hasPicture() const { return static_cast<bool>(picture_); }
  const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return picture_; }

  double scale() const { return scale_; }
  // Zooms to `scale` (kept within 1 ... 4) about the point (x, y) of the area.
  void zoomTo(double scale, double x, double y);

  sigc::signal<void()>& signalTapped() { return tapped_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  void clampPan();
  double fitScale() const;

  Glib::RefPtr<Gdk::Pixbuf> picture_;
  double scale_ = 1;
  double panX_ = 0, panY_ = 0;  // offset of the zoomed picture from its fitted place, in pixels
  double dragStartX_ = 0, dragStartY_ = 0;
  double pinchStart_ = 1;
  bool moved_ = false;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;
  sigc::signal<void()> tapped_;
};

}  // namespace platform::ui
