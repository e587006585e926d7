#pragma once
// Screen: one page of the navigator. A screen owns its widgets and its state; it connects to what it
// watches when made and disconnects when destroyed. Main thread only.

#include <gtkmm/widget.h>

namespace platform::ui {

class Navigator;

class Screen {
 public:
  virtual ~Screen() = default;
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The screen's root widget; it stays owned by the screen.
  virtual Gtk::Widget& widget() = 0;

  // Back was asked for while this screen is on top. True when the screen handled it itself; false
  // lets the navigator pop the screen (the root screen is never popped).
  virtual bool onBack() { return false; }

  // The navigator that shows this screen; null until it is placed and after it is removed.
  Navigator* navigator() const { return navigator_; }

 private:
  friend class Navigator;
  Navigator* navigator_ = nullptr;
};

}  // namespace platform::ui
