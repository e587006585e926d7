#pragma once
// The app's life cycle as a desktop window lives it:
//   Resumed   the window is shown and not iconified (focused or not)
//   Hidden    the window is iconified, withdrawn or hidden
//   Detached  the window is being closed or destroyed
// Losing the focus to another window is not a change: positions and traffic alerts must keep
// flowing while the pilot clicks elsewhere. Main thread only.

#include <gtkmm/window.h>

#include "platform/notify/value_notifier.h"

namespace platform::ui {

enum class LifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

class WindowLifecycle {
 public:
  // Follows the window from now on; the first state is Resumed when the window is shown and not
  // iconified, else Hidden.
  explicit WindowLifecycle(Gtk::Window& window);
  ~WindowLifecycle();
  WindowLifecycle(const WindowLifecycle&) = delete;
  WindowLifecycle& operator=(const WindowLifecycle&) = delete;

  ValueNotifier<LifecycleState>& state() { return state_; }

 private:
  void recompute();

  Gtk::Window& window_;
  ValueNotifier<LifecycleState> state_;
  bool iconified_ = false;
  bool closing_ = false;
  std::vector<sigc::connection> connections_;
};

}  // namespace platform::ui
