#pragma once
// Toasts: a short message at the bottom of the window that goes by itself after 3 s. A new toast
// takes the place of the one shown and starts its own time. The text is shown as plain text.
//
// ToastOverlay wraps the content of a window; showToast() finds the overlay above any widget.
// Main thread only.

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <string>

namespace platform::ui {

class ToastOverlay : public Gtk::Overlay {
 public:
  static constexpr unsigned kDurationMs = 3000;

  ToastOverlay();
  ~ToastOverlay() override;

  // With an icon name, the icon stands before the text.
  void showToast(const std::string& text, unsigned durationMs = kDurationMs, const std::string& iconName = {});
  void dismiss();
  bool showing() const { return box_.get_visible(); }
  std::string text() const { return label_.get_text(); }
  // The icon of the toast shown; "" when it has none.
  std::string iconName() const { return icon_.get_visible() ? icon_.get_icon_name().raw() : std::string(); }

  static ToastOverlay* of(Gtk::Widget& widget);

 private:
  Gtk::Box box_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image icon_;
  Gtk::Label label_;
  sigc::connection timer_;
};

// Shows the toast in the overlay that holds `widget`; does nothing when there is none.
void showToast(Gtk::Widget& widget, const std::string& text, const std::string& iconName = {});

}  // namespace platform::ui
