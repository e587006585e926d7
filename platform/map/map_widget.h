#pragma once
// MapWidget: a Gtk::DrawingArea that shows a MapView. It turns mouse buttons, touch sequences and
// wheel steps into the view's gesture machine, runs the long-press timer, and paints with Cairo.
// Emulated pointer events of a touch screen are skipped (the touch events themselves are used).

#include <gtkmm/drawingarea.h>

#include <memory>
#include <unordered_map>

#include "platform/map/map_view.h"

namespace platform::map {

class MapWidget : public Gtk::DrawingArea {
 public:
  explicit MapWidget(const MapViewOptions& options = {});
  ~MapWidget() override;

  MapView& view() { return view_; }
  MapController& controller() { return view_.controller(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_motion_notify_event(GdkEventMotion* event) override;
  bool onTouch(GdkEventTouch* event);
  bool on_scroll_event(GdkEventScroll* event) override;
  bool onGrabBroken(GdkEventGrabBroken* event);
  void on_unmap() override;

 private:
  static constexpr int kMouseId = -1;
  static std::int64_t nowMs();
  void armTimer();
  int touchId(GdkEventSequence* sequence, bool create);

  MapView view_;
  sigc::connection timer_;
  bool mouseDown_ = false;
  std::unordered_map<GdkEventSequence*, int> touches_;
  int nextTouchId_ = 1;
};

}  // namespace platform::map
