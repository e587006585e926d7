#pragma once
// The terrain profile of the route ahead: one elevation (feet) per step of the fine route line,
// drawn left to right over the chart width, each stretch blue where the planned altitude clears the
// terrain at either end and orange where the terrain reaches it at both; the highest and lowest
// elevations (to 100 ft) at the right edge and the identifiers of the destinations ahead along the
// bottom, at least a fifth of the chart apart. Texts are white on black.
//
// Unknown elevations (negative infinity) are left out of the scale, and the stretches that touch
// them are not drawn. A single value is drawn as a level line across the chart; a profile whose
// lowest and highest values round to the same hundred gets a 100 ft scale from that hundred up.
//
// Cairo only; the caller gives the context and the size.

#include <cairomm/context.h>

#include <cstdint>
#include <vector>

#include "brenmoor/destination/destination.h"

namespace brenmoor {

class AltitudePainter {
 public:
  static constexpr std::uint32_t kClear = 0xFF2196F3;    // blue
  static constexpr std::uint32_t kBlocked = 0xFFFF9800;  // orange
  static constexpr double kFontSize = 10;
  static constexpr double kLineWidth = 3;

  // `altitude` is the planned altitude (feet) and `destinations` the destinations ahead, as the
  // route has them when the painter is made.
  AltitudePainter(std::vector<double> profile, double altitude, DestinationList destinations);

  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;

  std::vector<double> profile;
  double maxAltitude = 0;
  double minAltitude = 0;
  double altitude = 0;
  DestinationList destinations;
  int length = 0;

 private:
  // Writes the text with its top left corner at (x, y), on a black ground.
  static void label(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, const std::string& text);
};

}  // namespace brenmoor
