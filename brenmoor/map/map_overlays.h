#pragma once
// The moving map's data overlays without the toolkit: the colours, sizes and cluster settings of the
// weather, restriction, user-shape, traffic, track and obstacle layers, the timing of a restriction's
// outline, and what a per-second layer showed last, so that it is refilled only when that changes.
// The map screen builds its layers from these (map_overlays_view.h); tests drive them directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brenmoor/weather/nexrad_cache.h"
#include "brenmoor/weather/tfr.h"

namespace brenmoor {

class AirSigmet;

namespace overlays {

// Weather and restriction markers merge into invisible clusters of this radius up to this zoom; a
// tap on a cluster fits its markers with no margin, up to zoom 17.
inline constexpr double kClusterRadius = 160;
inline constexpr int kClusterMaxZoom = 10;
inline constexpr double kClusterSymbolSize = 30;
inline constexpr double kClusterFitPadding = 0;
inline constexpr double kClusterFitMaxZoom = 17;

// GeoJSON points: a blue disc with the count, merged up to zoom 15.
inline constexpr double kGeoJsonClusterRadius = 45;
inline constexpr int kGeoJsonClusterMaxZoom = 15;
inline constexpr double kGeoJsonClusterSize = 40;
inline constexpr std::uint32_t kGeoJsonClusterColor = 0x802196F3;
inline constexpr double kGeoJsonFitPadding = 50;
inline constexpr double kGeoJsonFitMaxZoom = 20;
// GeoJSON outlines: black, 2 wide, no fill; labels black, 12, bold, turning with the map.
inline constexpr std::uint32_t kGeoJsonLineColor = 0xFF000000;
inline constexpr double kGeoJsonLineWidth = 2;
inline constexpr double kGeoJsonLabelSize = 12;

// Markers: weather 30 × 30 (the TAF pie 32 × 32), traffic and obstacles 30 × 30.
inline constexpr double kMarkerSize = 30;
inline constexpr double kTafMarkerSize = 32;
inline constexpr std::uint32_t kObstacleColor = 0xFFF44336;
inline constexpr double kObstacleSquare = 20;

// Lines.
inline constexpr std::uint32_t kLineBorderColor = 0xFFFFFFFF;
inline constexpr double kAirSigmetLineWidth = 2;
inline constexpr double kAirSigmetBorderWidth = 1;
inline constexpr double kTfrLineWidth = 4;
inline constexpr std::uint32_t kTfrInEffectColor = 0x96FF0000;
inline constexpr std::uint32_t kTfrUpcomingColor = 0x96FF6702;
inline constexpr std::uint32_t kTrackColor = 0xFF4CAF50;
inline constexpr double kTrackWidth = 4;
inline constexpr double kTrackBorderWidth = 1;

// Tooltips: text with a 5-pixel margin on a box with corners of radius 6.
inline constexpr double kTooltipMargin = 5;
inline constexpr double kTooltipRadius = 6;

// The dot colour of a METAR's flight category on the map; white for any other text.
std::uint32_t metarCategoryColor(std::string_view category);
// The colour of an AIRMET/SIGMET hazard; black for any other hazard.
std::uint32_t hazardColor(std::string_view hazard);
// The advisory's tooltip: its text, then how to show its outline.
std::string airSigmetTooltip(const AirSigmet& advisory);

// A restriction's outline colour in its phase: red in effect, orange before; none once it has
// ended (no outline; its marker stays).
std::optional<std::uint32_t> tfrOutlineColor(Tfr::Phase phase);

// What the NEXRAD layer shows: the images' blocks with their times. A new list is a new picture.
struct NexradShown {
  std::int64_t blockNumber = 0;
  std::int64_t timeMs = 0;
  bool conus = false;
  bool operator==(const NexradShown&) const = default;
};
std::vector<NexradShown> nexradShown(const std::vector<NexradImage>& images);

}  // namespace overlays
}  // namespace brenmoor
