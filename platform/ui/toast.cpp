/*
 * Lays one reusable box with an icon and a label over the window's content and shows or hides it.
 * A single timer belongs to the toast on screen; showing, dismissing and destroying each
 * disconnect it first. The free function walks up from a widget to the nearest overlay.
 */
#include "platform/ui/toast.h"

namespace platform::ui {

ToastOverlay::ToastOverlay() {
  box_.get_style_context()->add_class("brenmoor-toast");
  box_.set_halign(Gtk::ALIGN_CENTER);
  box_.set_valign(Gtk::ALIGN_END);
  box_.set_margin_bottom(96);  // above the bottom bar
  box_.set_margin_start(24);
  box_.set_margin_end(24);
  label_.set_line_wrap(true);
  label_.set_max_width_chars(60);
  label_.set_justify(Gtk::JUSTIFY_CENTER);
  // Keeps a show_all() on the window from revealing an icon the toast does not have; the box gets
  // the same setting below.
  icon_.set_no_show_all(true);
  box_.add(icon_);
  box_.add(label_);
  label_.show();
  add_overlay(box_);
  // The toast never takes clicks meant for what lies under it.
  set_overlay_pass_through(box_, true);
  box_.set_no_show_all(true);
  box_.hide();
}

ToastOverlay::~ToastOverlay() { timer_.disconnect(); }

void ToastOverlay::showToast(const std::string& text, unsigned durationMs, const std::string& iconName) {
  // Without this, a toast shown 2 s after another would be hidden by the first one's timer after 1
  // s.
  timer_.disconnect();
  label_.set_text(text);
  if (iconName.empty()) {
    icon_.hide();
  } else {
    icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
    icon_.show();
  }
  box_.show();
  timer_ = Glib::signal_timeout().connect(
      [this] {
        box_.hide();
        // Returning false makes the timeout fire once.
        return false;
      },
      durationMs);
}

void ToastOverlay::dismiss() {
  timer_.disconnect();
  box_.hide();
}

ToastOverlay* ToastOverlay::of(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w != nullptr; w = w->get_parent()) {
    if (auto* overlay = dynamic_cast<ToastOverlay*>(w)) return overlay;
  }
  return nullptr;
}

void showToast(Gtk::Widget& widget, const std::string& text, const std::string& iconName) {
  if (auto* overlay = ToastOverlay::of(widget)) overlay->showToast(text, ToastOverlay::kDurationMs, iconName);
}

}  // namespace platform::ui
