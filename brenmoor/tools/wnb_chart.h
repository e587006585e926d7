#pragma once
// The weight-and-balance chart, drawn with Cairo alone: arm across, weight up, grid lines, number
// labels and titles in a 60-pixel band at the left and bottom, the centre of gravity as a dot (green
// inside the envelope, red outside) and one dot per envelope corner. The envelope's edges are not
// drawn. Tests paint it into an image surface.

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "brenmoor/tools/wnb.h"

namespace brenmoor {

struct WnbChartStyle {
  static constexpr std::uint32_t kInside = 0xFF4CAF50;
  static constexpr std::uint32_t kOutside = 0xFFF44336;
  static constexpr std::uint32_t kCorner = 0xFF448AFF;
  static constexpr double kGridWidth = 2;
  static constexpr double kTitleSize = 16;

  std::uint32_t grid = 0xFF000000;  // ARGB
  std::uint32_t text = 0xFF000000;
};

// A spacing of about a fifth of the range, of the form 1, 2 or 5 times a power of ten.
double wnbGridStep(double range);

void paintWnbChart(cairo_t* cr, const WnbChartGeometry& chart, const WnbPoint& current, bool inside,
                   const std::vector<WnbPoint>& corners, const WnbChartStyle& style);

}  // namespace brenmoor
