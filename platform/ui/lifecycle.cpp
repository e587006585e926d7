#include "platform/ui/lifecycle.h"

namespace platform::ui {

WindowLifecycle::WindowLifecycle(Gtk::Window& window) : window_(window), state_(LifecycleState::Hidden) {
  if (auto gdkWindow = window.get_window()) {
    iconified_ = (gdkWindow->get_state() & Gdk::WINDOW_STATE_ICONIFIED) != 0;
  }
  connections_.push_back(window.signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        // Withdrawn follows hide and show, which are watched themselves; its late reports after a
        // show would only make the state flap.
        iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        recompute();
        return false;
      },
      false));
  connections_.push_back(window.signal_show().connect([this] { recompute(); }));
  connections_.push_back(window.signal_hide().connect([this] { recompute(); }));
  connections_.push_back(window.signal_map().connect([this] { recompute(); }));
  connections_.push_back(window.signal_unmap().connect([this] { recompute(); }));
  connections_.push_back(window.signal_delete_event().connect(
      [this](GdkEventAny*) {
        closing_ = true;
        recompute();
        return false;  // the window closes as it would have
      },
      false));
  recompute();
}

WindowLifecycle::~WindowLifecycle() {
  for (auto& c : connections_) c.disconnect();
}

void WindowLifecycle::recompute() {
  if (closing_) {
    state_.setValue(LifecycleState::Detached);
  } else if (!window_.get_visible() || iconified_) {
    state_.setValue(LifecycleState::Hidden);
  } else {
    state_.setValue(LifecycleState::Resumed);
  }
}

}  // namespace platform::ui
