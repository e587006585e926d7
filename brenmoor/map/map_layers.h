#pragma once
// The moving map's model without the toolkit: the named layers and their opacities with the rules of
// the layers menu, the radar animation, the tile sources, the follow-the-aircraft camera, the range
// rings and the distance tape. The map screen builds its view from these; tests drive them directly.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/geo_position.h"
#include "brenmoor/geo/unit_conversion.h"

namespace brenmoor {

class GeoCalculations;

namespace map_layer_names {
inline constexpr std::string_view kNav = "Nav";
inline constexpr std::string_view kCircles = "Circles";
inline constexpr std::string_view kChart = "Chart";
inline constexpr std::string_view kOsm = "OSM";
inline constexpr std::string_view kOpenAip = "OpenAIP";
inline constexpr std::string_view kTopo = "Topo";
inline constexpr std::string_view kWeather = "Weather";
inline constexpr std::string_view kRadar = "Radar";
inline constexpr std::string_view kTfr = "TFR";
inline constexpr std::string_view kPlate = "Plate";
inline constexpr std::string_view kTraffic = "Traffic";
inline constexpr std::string_view kObstacles = "Obstacles";
inline constexpr std::string_view kGeoJson = "GeoJSON";
inline constexpr std::string_view kPfd = "PFD";
inline constexpr std::string_view kTracks = "Tracks";
}  // namespace map_layer_names

// A slider value brought to the menu's five steps 0, 0.25, 0.5, 0.75 and 1 (nearest; out of range
// and NaN held to the ends, NaN to 0).
double snapOpacity(double value);

// The layer names in menu order with one opacity each. The two lists always have the same length:
// a stored opacity list that is shorter is filled with 0 (hidden), a longer one is cut, so a damaged
// setting can hide a layer but never misplace one.
class LayerOpacities {
 public:
  LayerOpacities(std::vector<std::string> names, std::vector<double> opacities);

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<double>& values() const { return values_; }
  std::optional<std::size_t> indexOf(std::string_view name) const;
  // The opacity of the named layer; 0 for a name that is not in the list.
  double of(std::string_view name) const;
  bool visible(std::string_view name) const { return of(name) > 0; }

  // What one slider change asks of the screen beyond the new opacities.
  struct SliderEffects {
    bool changed = false;     // false: the snapped value is the one held, nothing else happened
    bool resetTrack = false;  // "Tracks" went from hidden to shown: start a new, empty track
    bool saveTrack = false;   // "Tracks" went to hidden: write the track and show the documents
    bool audibleAlerts = false;  // the "Traffic" opacity after the change is above 0
  };
  // The layers menu's rules for the slider of layer `index` moved to `value` (snapped first): the
  // entry takes the value; "OSM" and "Topo" shown exclude each other, as do "Chart" and "OpenAIP".
  // An index past the list, or a value that snaps to the one held, changes nothing.
  SliderEffects setFromSlider(std::size_t index, double value);

 private:
  void setByName(std::string_view name, double value);

  std::vector<std::string> names_;
  std::vector<double> values_;
};

// --- radar animation ---

inline constexpr std::size_t kRadarFrameCount = 5;
// The frame shown at tick count t: frames 0 .. 3 (40 to 10 minutes old) for one second each, the
// latest for the other six seconds of each ten-second cycle.
std::size_t radarFrameAt(std::int64_t tick);
// Every frame 0 but the one shown at the tick, which takes the Radar opacity.
std::array<double, kRadarFrameCount> radarFrameOpacities(std::int64_t tick, double radarOpacity);
// The progress bar's value at the tick: 0, 0.25, 0.5, 0.75, then 1 for six seconds.
double radarProgress(std::int64_t tick);

// --- tile sources ---

struct OnlineTileSource {
  std::string pathTemplate;                // appended to the service's base address
  std::optional<std::int64_t> stalePeriodMs;
  int maxNativeZoom = 19;
  bool tmsRows = false;
};

inline constexpr std::int64_t kTileStaleMs = 2592000000;  // 30 days

OnlineTileSource streetTileSource();
// The API key goes into the address only when it is a well-formed key (isValidOverlayApiKey);
// any other text gives an address without a key, which the service refuses.
OnlineTileSource overlayTileSource(std::string_view apiKey);
OnlineTileSource topoTileSource();
// Frame 0 is 40 minutes old, frame 4 the latest.
OnlineTileSource radarTileSource(std::size_t frame);

// The overlay service's key: exactly 32 hexadecimal digits.
bool isValidOverlayApiKey(std::string_view key);

// "<dataDir>/tiles/<chart index>/{z}/{x}/{y}.webp"; its {y} counts rows from the south.
std::string chartTileTemplate(const std::string& dataDir, std::string_view chartType);
// The packaged picture for a chart tile that is not on disk: the region's download reminder, or the
// generic one outside every region. Rows of (x, y) are counted from the north.
std::string chartPlaceholderPath(const std::string& assetsDir, int x, int y, int z);

// --- camera ---

// Where the camera goes: a centre and a rotation in degrees (clockwise, the map's convention).
struct CameraMove {
  Coordinate center;
  double rotation = 0;
  bool operator==(const CameraMove&) const = default;
};

// The map turns by minus the heading in track-up and stays at 0 in north-up.
double followRotation(const GeoPosition& position, bool northUp);

// Following the aircraft: the map shifts by the aircraft's own movement since the position handled
// last and so keeps any offset the user gave it.
class FollowLogic {
 public:
  // One new position. Answers the camera move to make, or none while the map has no camera yet or
  // the user is dragging it; the position counts as handled either way, so no jump follows later.
  std::optional<CameraMove> onPosition(const GeoPosition& position, std::optional<Coordinate> cameraCenter,
                                       bool userMoving, bool northUp);
  void reset() { last_.reset(); }
  const std::optional<Coordinate>& lastFollowPosition() const { return last_; }

 private:
  std::optional<Coordinate> last_;
};

// --- range rings and distance tape ---

struct RangeRing {
  Coordinate center;
  double radiusMetres = 0;
  std::uint32_t borderColor = 0;
  bool operator==(const RangeRing&) const = default;
};
inline constexpr std::uint32_t kRingColor = 0xC83A3A3A;
inline constexpr std::uint32_t kSpeedRingColor = 0xC80000B4;
inline constexpr double kRingBorderWidth = 3;

// Rings of 10, 5 and 2 distance units, then the distance flown in the next minute.
std::vector<RangeRing> rangeRings(const GeoPosition& position, const UnitConversion& units);
// The labels "10", "5", "2" on the rings at true bearing 330.
std::vector<std::pair<Coordinate, std::string>> ringLabels(const GeoPosition& position,
                                                           const GeoCalculations& calculations);

struct DistanceTape {
  std::vector<Coordinate> points;
  std::vector<std::string> texts;
  bool operator==(const DistanceTape&) const = default;
};

// The tape: north–south distances from the aircraft's latitude ticked down the left edge, 18 pixels
// in, then the distance to the point just below the instrument strip at the top centre. `screenToMap`
// converts a screen point of the W × H window; S is the instrument strip's height.
DistanceTape computeDistanceTape(const Coordinate& position,
                                 const std::function<Coordinate(double x, double y)>& screenToMap, double width,
                                 double height, double stripHeight, const GeoCalculations& calculations);

// A distance rounded half away from zero, as the map's labels show it.
std::string wholeNumberText(double value);

}  // namespace brenmoor
