#pragma once
// DestinationFactory: re-reads a stored destination as its full kind, and draws the icon of a type.

#include <cairomm/surface.h>

#include <cstdint>
#include <string_view>

#include "brenmoor/destination/destination.h"
#include "platform/async/task.h"

namespace brenmoor {

class DestinationFactory {
 public:
  static constexpr int kDefaultIconSize = 24;

  // The destination as its kind, read again from the navigation database by its type: a navaid,
  // airport or fix row with its identifier (the one nearest the stored coordinate, since
  // identifiers repeat), the airway or the procedure; the given destination itself when nothing is
  // found or its type is none of these. A "GPS" destination gives a new GpsDestination with the same
  // fields. Never fails.
  static platform::Task<DestinationPtr> make(DestinationPtr destination);

  enum class IconShape { Hexagon, Circle, Triangle, Crosshair, Ray, Marker, Help };
  // The shape that stands for a type text: navaid, airport, fix, "GPS", "Airway", "Procedure", other.
  static IconShape iconShapeFor(std::string_view type);

  // The icon of a type text, `size` pixels square, drawn in `argb` on a transparent ground.
  static Cairo::RefPtr<Cairo::ImageSurface> getIcon(std::string_view type, std::uint32_t argb,
                                                    int size = kDefaultIconSize);
};

}  // namespace brenmoor
