/*
 * Turns the table's current targets into map markers and hands them to the layer as one batch. The
 * update first reduces what would be shown to a small summary and compares it with that of the
 * last fill; only on a difference does it build markers through markerOf and replace the layer's
 * content.
 */
#include "brenmoor/traffic/traffic_layer_view.h"

#include <algorithm>
#include <cmath>

namespace brenmoor {

void TrafficLayerView::update(platform::map::MarkerLayer& layer, const TrafficCache& traffic, bool northUp,
                              bool alertsEnabled, double ownHeading, const Gestures& gestures) {
  const auto targets = traffic.getTraffic();
  std::vector<Shown> shown;
  shown.reserve(targets.size());
  for (const auto& t : targets) {
    std::optional<int> relative;
    // Rounded to hundreds of feet, so a change from 510 to 540 ft stays 5 and causes no refill,
    // while 540 to 560 does.
    if (t->altitudeDifference) relative = static_cast<int>(std::round(*t->altitudeDifference / 100));
    shown.push_back(Shown{t->report.get(), t->alertLevel, relative});
  }
  const bool turned = !northUp && ownHeading != heading_;
  // filled_ lets the first call through even with no targets, when the two empty summaries would
  // be equal.
  if (filled_ && shown == shown_ && northUp == northUp_ && alertsEnabled == alertsEnabled_ && !turned) return;
  filled_ = true;
  ++fills_;
  shown_ = std::move(shown);
  northUp_ = northUp;
  alertsEnabled_ = alertsEnabled;
  heading_ = ownHeading;

  std::vector<platform::map::Marker> markers;
  markers.reserve(targets.size());
  for (const auto& t : targets) {
    platform::map::Marker m = markerOf(*t, northUp, alertsEnabled, ownHeading);
    if (gestures) m.gestures = gestures(t, m);
    markers.push_back(std::move(m));
  }
  layer.setMarkers(std::move(markers));
}

platform::map::Marker TrafficLayerView::markerOf(const Traffic& target, bool northUp, bool alertsEnabled,
                                                double ownHeading) {
  TrafficIcon icon = target.getIcon(northUp, alertsEnabled, ownHeading);
  // The box is laid about the symbol's centre, so that its centre falls on the position.
  const double halfWidth = std::max(icon.anchorX, icon.width - icon.anchorX);
  const double halfHeight = std::max(icon.anchorY, icon.height - icon.anchorY);
  platform::map::Marker m;
  m.point = {target.report->coordinate.latitude, target.report->coordinate.longitude};
  // With anchorX 27 and an icon width of 115 the half width is 88: the box becomes 176 wide and
  // the drawing shifts right by 61.
  m.width = 2 * halfWidth;
  m.height = 2 * halfHeight;
  m.alignment = platform::map::Alignment::Center;
  m.rotationRule = platform::map::MarkerRotation::Upright;
  m.paint = [icon, dx = halfWidth - icon.anchorX, dy = halfHeight - icon.anchorY](cairo_t* cr, double, double) {
    cairo_translate(cr, dx, dy);
    icon.paint(cr);
  };
  return m;
}

}  // namespace brenmoor
