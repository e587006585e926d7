#pragma once
// Applies a theme to a screen of the display: the palette's style sheet at application priority and
// the desktop theme's dark variant for the dark theme. One Theme per screen; a second apply() swaps
// the style sheet in place. Main thread only.

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>

#include "platform/ui/palette.h"

namespace platform::ui {

class Theme {
 public:
  explicit Theme(Glib::RefPtr<Gdk::Screen> screen = Gdk::Screen::get_default());
  ~Theme();
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;

  void apply(Brightness brightness);
  Brightness brightness() const { return brightness_; }

 private:
  Glib::RefPtr<Gdk::Screen> screen_;
  Glib::RefPtr<Gtk::CssProvider> provider_;
  Brightness brightness_ = Brightness::Dark;
  bool applied_ = false;
};

}  // namespace platform::ui
