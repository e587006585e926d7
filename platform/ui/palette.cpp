/*
 * Turns the colour tables into the forms their users need: packed integers for painters and CSS
 * text for widgets. Both forms go through channel(), so they round alike. The two style sheet
 * builders pick a Palette by brightness and fill a template by argument name, and the tables
 * themselves are shared constants made on first use.
 */
#include "platform/ui/palette.h"

#include <fmt/format.h>

#include <cmath>

namespace platform::ui {

namespace {

// Clamps before scaling, so out-of-range input cannot spill into a neighbouring byte of the packed
// colour. 0.5 gives 127.5, rounded to 128; NaN ends as 0, since fmax picks the number.
int channel(double v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255.0)); }

}  // namespace

std::uint32_t Rgba::argb(double alpha) const {
  // Each channel is made unsigned before the shift, because 255 << 24 does not fit a signed 32-bit
  // int.
  return (static_cast<std::uint32_t>(channel(alpha)) << 24) | (static_cast<std::uint32_t>(channel(r)) << 16) |
         (static_cast<std::uint32_t>(channel(g)) << 8) | static_cast<std::uint32_t>(channel(b));
}

// Colour channels are written as whole numbers 0 to 255 but alpha as a fraction with three
// decimals: 0x1F000000 becomes rgba(0,0,0,0.122), from 31 / 255.
std::string Rgba::css() const {
  // fmt formats without the user's locale, so "0.5" stays "0.5" under de_DE.
  return fmt::format("rgba({},{},{},{:.3f})", channel(r), channel(g), channel(b), std::fmin(std::fmax(a, 0.0), 1.0));
}

const Palette& Palette::light() {
  // The values are matched to the fields of Palette by position alone, so a field added or moved
  // in the struct must be added or moved here and in dark() too.
  static const Palette p{
      Rgba::fromArgb(0xFFFAFAFA), Rgba::fromArgb(0xFFFFFFFF), Rgba::fromArgb(0xFF1C1B1F), Rgba::fromArgb(0xFF5F5F66),
      Rgba::fromArgb(0xFF1565C0), Rgba::fromArgb(0xFFFFFFFF), Rgba::fromArgb(0x1F000000), Rgba::fromArgb(0xFFD32F2F),
      Rgba::fromArgb(0xFFFFFFFF), Rgba::fromArgb(0xEE323232), Rgba::fromArgb(0xFFFFFFFF), Rgba::fromArgb(0x9C000000),
      Rgba::fromArgb(0xFFFFFFFF), Rgba::fromArgb(0xFF000000),
  };
  return p;
}

const Palette& Palette::dark() {
  // Same field order as in light(). The last three, the bar's colours, are equal in both themes,
  // since the bar lies over the map.
  static const Palette p{
      Rgba::fromArgb(0xFF121212), Rgba::fromArgb(0xFF1E1E1E), Rgba::fromArgb(0xFFE6E1E5), Rgba::fromArgb(0xFFA0A0A8),
      Rgba::fromArgb(0xFF90CAF9), Rgba::fromArgb(0xFF0D1B2A), Rgba::fromArgb(0x1FFFFFFF), Rgba::fromArgb(0xFFEF5350),
      Rgba::fromArgb(0xFF000000), Rgba::fromArgb(0xEEE0E0E0), Rgba::fromArgb(0xFF121212), Rgba::fromArgb(0x9C000000),
      Rgba::fromArgb(0xFFFFFFFF), Rgba::fromArgb(0xFF000000),
  };
  return p;
}

const MapPalette& MapPalette::get() {
  // The values are the default initialisers in the struct, so a colour is changed there.
  static const MapPalette p{};
  return p;
}

std::string mapControlsCss(Brightness brightness) {
  const Palette& p = Palette::of(brightness);
  const MapPalette& m = MapPalette::get();
  Rgba back = p.surface;
  // Works on a copy, so the shared palette keeps its opaque surface. In the light theme this gives
  // rgba(255,255,255,0.700), in the dark one rgba(30,30,30,0.700).
  back.a = 0.7;
  // Doubled braces come out as single CSS braces, while {name} is replaced by the argument of that
  // name. The active colour and the disc come from the map's palette and so do not change with the
  // theme.
  return fmt::format(
      R"css(
.map-round-button {{ border-radius: 18px; min-width: 36px; min-height: 36px; padding: 0;
  background-image: none; background-color: {back}; color: {primary}; }}
.map-round-button.map-button-active {{ color: {active}; }}
.map-translucent-button {{ background-image: none; background-color: {back}; }}
.map-issues-button {{ background-image: none; background-color: {disc}; border-radius: 20px; padding: 0;
  color: {active}; }}
)css",
      fmt::arg("back", back.css()), fmt::arg("primary", p.primary.css()),
      fmt::arg("active", Rgba::fromArgb(m.markDragged).css()), fmt::arg("disc", Rgba::fromArgb(m.issuesDisc).css()));
}

// Gives text only; applying it is up to the caller. Each placeholder needs an fmt::arg of the same
// name below, and one name may be used several times, as {text} and {surface} are. The label rules
// repeat the page's fade so that text and background change together.
std::string themeCss(Brightness brightness) {
  const Palette& p = Palette::of(brightness);
  // Only colours are set, so widgets keep the desktop theme's shapes and sizes.
  return fmt::format(
      R"css(
window, .brenmoor-page, .brenmoor-drawer {{
  background-color: {background}; color: {text};
  transition: background-color 200ms ease-in-out, color 200ms ease-in-out;
}}
.brenmoor-page label, .brenmoor-drawer label {{ color: {text}; transition: color 200ms ease-in-out; }}
.brenmoor-secondary {{ color: {secondary}; }}
.brenmoor-drawer {{ background-color: {surface}; }}
.brenmoor-drawer row:disabled label, .brenmoor-drawer button:disabled label {{ color: {secondary}; }}
.brenmoor-primary-button {{ background-image: none; background-color: {primary}; color: {onPrimary}; }}
.brenmoor-primary-button label {{ color: {onPrimary}; }}
.brenmoor-toast {{ background-color: {toastBg}; border-radius: 18px; padding: 10px 18px; }}
.brenmoor-toast label {{ color: {toastText}; }}
.brenmoor-swipe-row {{ background-color: {error}; color: {onError}; }}
.brenmoor-swipe-content {{ background-color: {surface}; color: {text}; }}
.brenmoor-bottom-bar {{ background-color: {barBg}; }}
.brenmoor-bottom-bar button {{ background-image: none; background-color: transparent; border-color: transparent;
  box-shadow: none; color: {barIcon}; -gtk-icon-shadow: 1px 1px {barShadow}; }}
.brenmoor-bottom-bar button label {{ color: {barIcon}; text-shadow: 1px 1px {barShadow}; }}
.brenmoor-bottom-bar button.brenmoor-selected {{ border-bottom: 2px solid {barIcon}; }}
)css",
      fmt::arg("background", p.background.css()), fmt::arg("text", p.onSurface.css()),
      fmt::arg("secondary", p.secondaryText.css()), fmt::arg("surface", p.surface.css()),
      fmt::arg("primary", p.primary.css()), fmt::arg("onPrimary", p.onPrimary.css()),
      fmt::arg("toastBg", p.toastBackground.css()), fmt::arg("toastText", p.toastText.css()),
      fmt::arg("error", p.error.css()), fmt::arg("onError", p.onError.css()), fmt::arg("barBg", p.barBackground.css()),
      fmt::arg("barIcon", p.barIcon.css()), fmt::arg("barShadow", p.barIconShadow.css()));
}

}  // namespace platform::ui
