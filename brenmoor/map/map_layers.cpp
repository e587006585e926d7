/*
 * Computes the moving map's contents as plain values: opacities, radar frames, tile address
 * templates, camera moves, rings and the distance tape. The free functions keep no state of their
 * own. State lives in two classes: LayerOpacities, changed after construction through
 * setFromSlider, and FollowLogic, which remembers the last position and so needs the positions in
 * order.
 */
#include "brenmoor/map/map_layers.h"

#include <algorithm>
#include <cmath>

#include "brenmoor/charts/chart.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace names = map_layer_names;

double snapOpacity(double value) {
  if (!(value > 0)) return 0;  // NaN too
  if (value >= 1) return 1;
  // std::round takes halves upward here: 0.6 * 4 = 2.4 gives 0.5, while 0.125 * 4 = 0.5 gives
  // 0.25. A positive value below 0.125 ends at 0, which hides the layer.
  return std::round(value * 4) / 4;
}

LayerOpacities::LayerOpacities(std::vector<std::string> names, std::vector<double> opacities)
    : names_(std::move(names)), values_(std::move(opacities)) {
  values_.resize(names_.size(), 0.0);
  for (double& v : values_) {
    // Checked before the clamp, because std::clamp passes NaN through; infinity becomes 0 here
    // too, not 1. Values are not snapped, so a stored 0.6 stays until its slider moves.
    if (!std::isfinite(v)) v = 0;
    v = std::clamp(v, 0.0, 1.0);
  }
}

std::optional<std::size_t> LayerOpacities::indexOf(std::string_view name) const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return i;
  }
  return std::nullopt;
}

double LayerOpacities::of(std::string_view name) const {
  const auto i = indexOf(name);
  return i ? values_[*i] : 0.0;
}

void LayerOpacities::setByName(std::string_view name, double value) {
  if (const auto i = indexOf(name)) values_[*i] = value;
}

LayerOpacities::SliderEffects LayerOpacities::setFromSlider(std::size_t index, double value) {
  SliderEffects effects;
  if (index >= values_.size()) return effects;
  const double v = snapOpacity(value);
  const double before = values_[index];
  // Both early returns leave audibleAlerts false whatever the Traffic opacity is, so that flag has
  // a meaning only when changed is true.
  if (v == before) return effects;
  effects.changed = true;
  values_[index] = v;

  const std::string& name = names_[index];
  if (name == names::kTracks) {
    // v differs from before here: 0 to 0.25 resets, 0.25 to 0 saves, and 0.25 to 0.5 does neither.
    effects.resetTrack = before == 0 && v > 0;
    effects.saveTrack = v == 0;
  }
  // Hiding a layer does not bring its rival back; the rival is only pushed to 0 when this one is
  // shown.
  if (v > 0) {
    if (name == names::kOsm) setByName(names::kTopo, 0);
    if (name == names::kTopo) setByName(names::kOsm, 0);
    if (name == names::kChart) setByName(names::kOpenAip, 0);
    if (name == names::kOpenAip) setByName(names::kChart, 0);
  }
  effects.audibleAlerts = of(names::kTraffic) > 0;
  return effects;
}

std::size_t radarFrameAt(std::int64_t tick) {
  std::int64_t m = tick % 10;
  // The remainder takes the sign of the tick: -3 % 10 is -3, moved to 7 and then held to frame 4.
  if (m < 0) m += 10;
  return static_cast<std::size_t>(std::min<std::int64_t>(m, kRadarFrameCount - 1));
}

std::array<double, kRadarFrameCount> radarFrameOpacities(std::int64_t tick, double radarOpacity) {
  std::array<double, kRadarFrameCount> out{};
  out[radarFrameAt(tick)] = radarOpacity;
  return out;
}

double radarProgress(std::int64_t tick) {
  return static_cast<double>(radarFrameAt(tick)) / static_cast<double>(kRadarFrameCount - 1);
}

OnlineTileSource streetTileSource() { return {"/{z}/{x}/{y}.png", kTileStaleMs, 19, false}; }

bool isValidOverlayApiKey(std::string_view key) {
  if (key.size() != 32) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

OnlineTileSource overlayTileSource(std::string_view apiKey) {
  std::string path = "/api/data/openaip/{z}/{x}/{y}.png?apiKey=";
  if (isValidOverlayApiKey(apiKey)) path += apiKey;
  return {path, std::nullopt, 16, false};
}

OnlineTileSource topoTileSource() {
  // The row comes before the column here, unlike in the other templates.
  return {"/arcgis/rest/services/USGSTopo/MapServer/WMTS/tile/1.0.0/USGSTopo/default/default028mm/{z}/{y}/{x}.png",
          kTileStaleMs, 16, false};
}

OnlineTileSource radarTileSource(std::size_t frame) {
  static constexpr std::array<std::string_view, kRadarFrameCount> kAges{"-m40m", "-m30m", "-m20m", "-m10m", ""};
  std::string path = "/cache/tile.py/1.0.0/nexrad-n0q-900913";
  path += kAges[std::min(frame, kRadarFrameCount - 1)];
  path += "/{z}/{x}/{y}.png";
  return {path, std::nullopt, 5, false};
}

std::string chartTileTemplate(const std::string& dataDir, std::string_view chartType) {
  return dataDir + "/tiles/" + ChartCategory::chartTypeToIndex(chartType) + "/{z}/{x}/{y}.webp";
}

std::string chartPlaceholderPath(const std::string& assetsDir, int x, int y, int z) {
  const std::string code = Chart::getChartRegion(x, y, z);
  if (code.empty()) return assetsDir + "/images/512.png";
  return assetsDir + "/images/dl_" + code + ".png";
}

double followRotation(const GeoPosition& position, bool northUp) { return northUp ? 0.0 : -position.heading; }

std::optional<CameraMove> FollowLogic::onPosition(const GeoPosition& position, std::optional<Coordinate> cameraCenter,
                                                  bool userMoving, bool northUp) {
  const Coordinate p = position.coordinate();
  // The first position after construction or reset() gives a shift of 0, so the centre stays and
  // only the rotation may change.
  if (!last_) last_ = p;
  const double dLat = p.latitude - last_->latitude;
  const double dLon = p.longitude - last_->longitude;
  last_ = p;
  if (!cameraCenter || userMoving) return std::nullopt;
  return CameraMove{{cameraCenter->latitude + dLat, cameraCenter->longitude + dLon}, followRotation(position, northUp)};
}

std::vector<RangeRing> rangeRings(const GeoPosition& position, const UnitConversion& units) {
  const Coordinate c = position.coordinate();
  // The last ring takes speed as metres per second: 50 * 60 = 3000 m. std::max with 0.0 first also
  // turns a NaN speed into 0.
  const double unit = units.distanceToMeters;
  return {{c, 10 * unit, kRingColor},
          {c, 5 * unit, kRingColor},
          {c, 2 * unit, kRingColor},
          {c, std::max(0.0, position.speed) * 60, kSpeedRingColor}};
}

std::vector<std::pair<Coordinate, std::string>> ringLabels(const GeoPosition& position,
                                                           const GeoCalculations& calculations) {
  std::vector<std::pair<Coordinate, std::string>> out;
  for (int d : {10, 5, 2}) {
    try {
      out.emplace_back(calculations.calculateOffset(position.coordinate(), d, 330), std::to_string(d));
    } catch (const GeodesyError&) {
      // No unit system yet, or no convergence: that label is left out.
      platform::log::exception("placing a range ring's label", std::current_exception());
    }
  }
  return out;
}

std::string wholeNumberText(double value) {
  if (!std::isfinite(value)) return "";
  return std::to_string(static_cast<long long>(std::llround(value)));
}

DistanceTape computeDistanceTape(const Coordinate& position,
                                 const std::function<Coordinate(double x, double y)>& screenToMap, double width,
                                 double height, double stripHeight, const GeoCalculations& calculations) {
  DistanceTape tape;
  const Coordinate top = screenToMap(width / 2, stripHeight + 18);
  const std::string topText = wholeNumberText(calculations.calculateDistance(position, top));

  const Coordinate a = screenToMap(18, 0);
  const Coordinate b = screenToMap(18, height);
  const double north = a.latitude;
  const double south = b.latitude;
  // On a turned map the left edge is not a meridian, so the ticks use the mean longitude of its
  // two ends.
  const double lon = (a.longitude + b.longitude) / 2;
  double step = std::round(north - south) / 6;
  // The span is rounded to whole degrees before the division: 4.4 gives 4 / 6 = 0.67, while 0.4
  // gives 0 and is raised to 0.1. The negated test also catches NaN.
  if (!(step >= 0.1)) step = 0.1;

  const Coordinate origin{position.latitude, lon};
  auto addTick = [&](double latitude) {
    const Coordinate tick{latitude, lon};
    tape.points.push_back(tick);
    tape.texts.push_back(wholeNumberText(calculations.calculateDistance(origin, tick)));
  };
  // A NaN bound would keep the loops from ending. When the top of the edge lies south of its
  // bottom there are no ticks, only the top point.
  if (std::isfinite(north) && std::isfinite(south) && std::isfinite(position.latitude) && north >= south) {
    // Northward from the aircraft's latitude (itself included), then southward; k counts steps so
    // that the ticks do not drift by repeated addition.
    for (int k = 0;; ++k) {
      const double lat = position.latitude + k * step;
      if (lat > north) break;
      // Ticks outside the window are stepped over: from 40, with the window at 41.1 to 43.1 and a
      // step of 0.33, k = 4 (41.33) is the first one kept.
      if (lat >= south) addTick(lat);
    }
    for (int k = 1;; ++k) {
      const double lat = position.latitude - k * step;
      if (lat < south) break;
      if (lat <= north) addTick(lat);
    }
  }
  tape.points.push_back(top);
  tape.texts.push_back(topText);
  return tape;
}

}  // namespace brenmoor
