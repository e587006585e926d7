#pragma once
// A round selector of the notes toolbar: filled with its colour, an optional icon on it, and while
// active an outer ring in its outline colour (its fill colour when it has none) round an inner
// border in the theme's contrast colour. Main thread only.

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/paint_area.h"

namespace brenmoor {

class ColorButton : public Gtk::Button {
 public:
  static constexpr int kSize = 40;

  ColorButton(std::uint32_t fill, std::optional<std::uint32_t> outline, std::function<void()> action,
              const std::string& icon = {});

  void setActive(bool active);
  bool active() const { return active_; }
  // The theme's contrast colour of the inner border: white in a light theme, black in a dark one.
  void setLight(bool light);
  void setColours(std::uint32_t fill, std::optional<std::uint32_t> outline);
  std::uint32_t fill() const { return fill_; }

 private:
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) const;

  std::uint32_t fill_;
  std::optional<std::uint32_t> outline_;
  bool active_ = false;
  bool light_ = true;
  Gtk::Overlay overlay_;
  platform::ui::PaintArea face_;
  Gtk::Image icon_;
};

}  // namespace brenmoor
