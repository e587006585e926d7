#pragma once
// Colours of the app, in one place, for the light and the dark theme. No GTK here: painters, the
// model's theme notifier and the CSS of the widgets all read the same values.

#include <cstdint>
#include <string>

namespace platform::ui {

enum class Brightness { Light, Dark };

// One colour, components 0 ... 1, not premultiplied.
struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;

  // From 0xAARRGGBB.
  static constexpr Rgba fromArgb(std::uint32_t argb) {
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
            ((argb >> 24) & 0xFF) / 255.0};
  }
  // "rgba(r,g,b,a)" in CSS, locale-free.
  std::string css() const;
  bool operator==(const Rgba&) const = default;
};

struct Palette {
  Rgba background;     // window and page background
  Rgba surface;        // cards, rows, drawer
  Rgba onSurface;      // text and icons on background and surface
  Rgba secondaryText;  // captions, disabled text
  Rgba primary;        // buttons, switches, selection
  Rgba onPrimary;      // text on primary
  Rgba divider;
  Rgba error;          // warnings and the delete swipe
  Rgba onError;
  Rgba toastBackground;
  Rgba toastText;
  Rgba barBackground;  // the translucent bottom bar over the map
  Rgba barIcon;
  Rgba barIconShadow;

  static const Palette& light();
  static const Palette& dark();
  static const Palette& of(Brightness brightness) { return brightness == Brightness::Light ? light() : dark(); }
};

// The style sheet of the whole app in one theme: window, labels, buttons, entries, switches, toasts,
// swipe rows, the bottom bar and the drawer. Colour changes fade over 200 ms.
std::string themeCss(Brightness brightness);

}  // namespace platform::ui
