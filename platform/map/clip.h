#pragma once
// Clipping in screen or canvas pixels.

#include <algorithm>

#include "platform/map/geo.h"

namespace platform::map {

// An axis-aligned box, x0 ≤ x ≤ x1 and y0 ≤ y ≤ y1.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Liang–Barsky: the segment a→b cut to the part inside the box; false, with a and b as they were,
// when none of it is. An end already inside is kept exactly as it is.
inline bool clipSegment(Point& a, Point& b, const Rect& box) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const Point start = a;
  if (t0 > 0) a = {start.x + t0 * dx, start.y + t0 * dy};
  if (t1 < 1) b = {start.x + t1 * dx, start.y + t1 * dy};
  return true;
}

}  // namespace platform::map
