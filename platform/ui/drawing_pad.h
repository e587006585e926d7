#pragma once
// A free-hand drawing surface over a DrawingState: any pointer draws (or erases) with the state's
// tool; the surface paints its background colour and the sketch, with no marker at the pointer.
// Main thread only.

#include <gtkmm/drawingarea.h>

#include "platform/ui/drawing_state.h"
#include "platform/ui/palette.h"

namespace platform::ui {

class DrawingPad : public Gtk::DrawingArea {
 public:
  explicit DrawingPad(DrawingState& state);

  void setBackground(const Rgba& colour);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  DrawingState& state_;
  Rgba background_ = Rgba::fromArgb(0xFFFFFFFF);
  ListenerHandle listener_;
};

}  // namespace platform::ui
