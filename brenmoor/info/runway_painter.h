#pragma once
// RunwayPainter: the airport diagram. The runways to scale around the airport's reference point in a
// square at the top left of the area, coloured by surface, each end's identifier written beyond its
// threshold so that it reads upright for a pilot landing on that end, the length and width along
// the longest stretch of the runway that no other runway crosses, and a text block listing the
// coordinate, the variation and each runway end's pattern, lighting and approach aids.
//
// A runway whose thresholds cannot all be read is placed from its identifier and length when it is
// the airport's only runway, and left out otherwise. Cairo and Pango alone: tests paint it into an
// image surface. A new painter is made for every build of the diagram.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/destination/destination.h"
#include "brenmoor/geo/coordinate.h"
#include "platform/db/database.h"

namespace brenmoor {

class RunwayPainter {
 public:
  // Width assumed for a runway whose width cannot be read, feet.
  static constexpr double kDefaultWidthFeet = 50;
  // Feet in a nautical mile, which is a minute of arc.
  static constexpr double kFeetPerMinute = 6076;

  // One runway as it is drawn, in pixels of the paint area.
  struct DrawnRunway {
    std::size_t row = 0;           // index into the runway rows
    double leX = 0, leY = 0;       // the LE end
    double heX = 0, heY = 0;       // the HE end
    double strokeWidth = 0;        // pixels
    std::uint32_t colour = 0;      // ARGB, before the line's opacity
    double freeStart = 0, freeEnd = 1;  // the stretch without crossings, 0 at LE and 1 at HE
    double labelX = 0, labelY = 0;      // the centre of the size label on the runway's line
    std::string leLabel, heLabel, sizeLabel;
  };
  struct Layout {
    double side = 0;  // of the square the diagram fills
    std::vector<DrawnRunway> runways;
    std::string text;  // the text block
  };

  RunwayPainter(const AirportDestination& airport, std::uint32_t textArgb);
  RunwayPainter(platform::db::Rows runways, Coordinate reference, std::optional<double> variation,
                std::uint32_t textArgb);

  // Where everything goes on an area of that size.
  Layout layout(double width, double height) const;
  void paint(cairo_t* cr, double width, double height) const;

  // The digits that begin the identifier's first two characters as tens of degrees ("36L" 36, "9L"
  // 9), or those characters as a compass word ("N", "NE", ...), anything else 0; plus the variation
  // (0 when unset).
  static double getRunwayHeadingFromIdent(std::string_view ident, std::optional<double> variation);
  // The colour of the row's "Surface": water, asphalt, concrete, turf, dirt, sand; grey otherwise.
  static std::uint32_t runwayColorFromSurface(const platform::db::Row& runway);
  // "E" east of true north, "W" west, "" for 0 or unset.
  static std::string getAirportVariationDirection(std::optional<double> variation);
  // "VAR 3° W" for -3.7; whole degrees of the absolute value, the fraction dropped.
  static std::string variationLine(double variation);

 private:
  platform::db::Rows runways_;
  Coordinate reference_;
  std::optional<double> variation_;
  std::uint32_t textArgb_;
};

}  // namespace brenmoor
