/*
 * Keeps one CSS provider attached to the screen from construction to destruction, so changing the
 * theme reloads that provider instead of adding another.
 */
#include "platform/ui/theme.h"

#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

namespace platform::ui {

Theme::Theme(Glib::RefPtr<Gdk::Screen> screen) : screen_(std::move(screen)), provider_(Gtk::CssProvider::create()) {
  if (screen_) Gtk::StyleContext::add_provider_for_screen(screen_, provider_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Theme::~Theme() {
  if (screen_) Gtk::StyleContext::remove_provider_for_screen(screen_, provider_);
}

void Theme::apply(Brightness brightness) {
  // brightness_ starts as Dark, so without applied_ a first call asking for Dark would return
  // before any style sheet was loaded.
  if (applied_ && brightness == brightness_) return;
  brightness_ = brightness;
  applied_ = true;
  if (screen_) {
    if (auto settings = Gtk::Settings::get_for_screen(screen_)) {
      settings->property_gtk_application_prefer_dark_theme() = brightness == Brightness::Dark;
    }
  }
  provider_->load_from_data(themeCss(brightness));
}

}  // namespace platform::ui
