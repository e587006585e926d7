#pragma once
// The traffic table as markers on the map's traffic layer: one marker per current target, the
// symbol's centre on the target's position, kept upright on the screen (the symbol turns by the
// track less the own heading when the map is track-up). The layer is refilled only when what it
// shows has changed, so an idle map is not repainted.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "brenmoor/traffic/traffic_cache.h"
#include "platform/map/vector_layers.h"

namespace brenmoor {

class TrafficLayerView {
 public:
  // What a target's marker does with taps and long presses; given the target and its marker.
  using Gestures = std::function<std::shared_ptr<platform::map::MarkerGestures>(
      const std::shared_ptr<const Traffic>& target, const platform::map::Marker& marker)>;

  // Fills the layer from the table's current targets, when what it would show has changed.
  void update(platform::map::MarkerLayer& layer, const TrafficCache& traffic, bool northUp, bool alertsEnabled,
              double ownHeading, const Gestures& gestures = {});
  // How often the layer was filled.
  int fills() const { return fills_; }

  // The target's marker, without gestures.
  static platform::map::Marker markerOf(const Traffic& target, bool northUp, bool alertsEnabled, double ownHeading);

 private:
  struct Shown {
    const TrafficReportMessage* report;  // a newer report is a new object
    TrafficAlertLevel level;
    std::optional<int> relativeAltitude;
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown_;
  bool northUp_ = true;
  bool alertsEnabled_ = true;
  double heading_ = 0;
  bool filled_ = false;
  int fills_ = 0;
};

}  // namespace brenmoor
