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
  // As 0xAARRGGBB, with the alpha given (0 ... 1) in place of its own.
  std::uint32_t argb(double alpha) const;
  std::uint32_t argb() const { return argb(a); }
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

// Colours of what the moving map draws over its tiles, as 0xAARRGGBB for the painters: the same in
// both themes, since they stand over the charts and not over the window's background.
struct MapPalette {
  std::uint32_t markText = 0xFFFFFFFF;        // text on markers and labels
  std::uint32_t markOutline = 0xFF000000;     // borders of lines, the ruler's cross
  std::uint32_t markDragged = 0xFFF44336;     // a point being dragged, a control whose mode is on
  std::uint32_t routePassed = 0xFF18FFFF;     // legs behind
  std::uint32_t routeCurrent = 0xFFE040FB;    // the leg being flown
  std::uint32_t routeNext = 0xFF9E9E9E;       // legs ahead
  std::uint32_t routeRemaining = 0xFF795548;  // from where one is to the point flown to
  std::uint32_t routeLabel = 0xA0E040FB;      // the names of the route's points
  std::uint32_t markPreferred = 0xFF4CAF50;   // the preferred one of a set of marks
  std::uint32_t markOther = 0xFF9C27B0;       // the others
  std::uint32_t rulerPoint = 0x80FFFFFF;
  std::uint32_t attributionBackground = 0x99FFFFFF;
  std::uint32_t attributionText = 0xFF000000;
  std::uint32_t issuesDisc = 0xFF000000;      // behind the issues sign

  static const MapPalette& get();
};

// The style sheet of the map's own controls in one theme: round translucent buttons in the theme's
// card colour (`map-round-button`, red while `map-button-active`), translucent text buttons
// (`map-translucent-button`) and the issues sign on its disc (`map-issues-button`).
std::string mapControlsCss(Brightness brightness);

// The style sheet of the whole app in one theme: window, labels, buttons, entries, switches, toasts,
// swipe rows, the bottom bar and the drawer. Colour changes fade over 200 ms.
std::string themeCss(Brightness brightness);

}  // namespace platform::ui
