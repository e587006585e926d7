#pragma once
// Wheel steps of a scroll event: positive when the wheel turns towards the user (down), fractional for
// smooth scrolling; none for sideways scrolling.

#include <gdk/gdk.h>

#include <optional>

namespace platform::ui {

inline std::optional<double> wheelSteps(const GdkEventScroll& event) {
  switch (event.direction) {
    case GDK_SCROLL_UP:
      return -1.0;
    case GDK_SCROLL_DOWN:
      return 1.0;
    case GDK_SCROLL_SMOOTH:
      return event.delta_y;
    default:
      return std::nullopt;
  }
}

}  // namespace platform::ui
