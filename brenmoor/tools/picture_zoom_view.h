#pragma once
// A picture in a zoom-pan view (1 to 4 times), fitted into the view; a tap that does not move
// reports signalTapped(). A tile of a scrolling grid leaves the wheel to the grid (a pinch still
// zooms it); the full-screen view zooms with the wheel too. Main thread only.

#include <gdkmm/pixbuf.h>

#include "platform/ui/zoom_pan_view.h"

namespace brenmoor {

class PictureZoomView : public platform::ui::ZoomPanView {
 public:
  static constexpr double kMaxScale = 4;

  explicit PictureZoomView(bool wheelZooms);

  void setPicture(Glib::RefPtr<Gdk::Pixbuf> picture);
  bool hasPicture() const { return static_cast<bool>(picture_); }
  const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return picture_; }

  sigc::signal<void()>& signalTapped() { return tapped_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  bool pressed_ = false;
  double pressX_ = 0, pressY_ = 0;
  sigc::signal<void()> tapped_;
};

}  // namespace brenmoor
