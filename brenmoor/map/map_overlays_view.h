#pragma once
// The map's data overlays as map layers: the weather, restriction and user-point marker clusters
// with their tooltips, the AIRMET/SIGMET, restriction and user outlines, the NEXRAD pictures, the recorded track and the
// obstacles, and the tooltip box itself. Each builder takes the records as they are and makes the
// layer or its content; the map screen keeps what it built until the data changes
// (the end of map_overlays_view.cpp), and the frame benchmark builds them the same way.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "brenmoor/geo/geojson_parser.h"
#include "brenmoor/weather/airsigmet.h"
#include "brenmoor/weather/nexrad_cache.h"
#include "brenmoor/weather/weather_cache.h"
#include "platform/map/cluster_layer.h"
#include "platform/map/vector_layers.h"

namespace brenmoor::overlay_view {

// What the markers' gestures reach.
struct MarkerActions {
  // Shows the text in a tooltip under the marker (the marker as drawn, without its gestures). A
  // marker takes the long presses that land on it, so they never open the point information.
  std::function<void(const platform::map::Marker& marker, const std::string& text)> showTooltip;
};

using Records = std::vector<WeatherCache::RecordPtr>;

// One tooltip marker per record: a dot in the METAR's category colour above-right of the station.
std::shared_ptr<platform::map::MarkerClusterLayer> makeMetarCluster(const Records& metars, const MarkerActions& actions);
// The TAF's clock pie below-right of the station, its hand at the UTC hour of `nowMs`.
std::shared_ptr<platform::map::MarkerClusterLayer> makeTafCluster(const Records& tafs, std::int64_t nowMs,
                                                                  const MarkerActions& actions);
// A person below-left of the report's position.
std::shared_ptr<platform::map::MarkerClusterLayer> makeAirepCluster(const Records& aireps, const MarkerActions& actions);
// A snowflake in the hazard colour on the outline's first point (none without points); a long press
// calls `toggle` with the advisory.
std::shared_ptr<platform::map::MarkerClusterLayer> makeAirSigmetCluster(
    const Records& advisories, const MarkerActions& actions, std::function<void(const AirSigmet&)> toggle);
// The outlines of the advisories whose outline is asked for.
std::shared_ptr<platform::map::PolylineLayer> makeAirSigmetLines(const Records& advisories);
// Outlines of the restrictions that have not ended at `nowMs`: red in effect, orange before.
std::shared_ptr<platform::map::PolylineLayer> makeTfrLines(const Records& tfrs, std::int64_t nowMs);
// A clock with an alert mark on each restriction's label point (none when its index misses the
// outline); its tooltip gives the limits and times. Ended restrictions keep their marker.
std::shared_ptr<platform::map::MarkerClusterLayer> makeTfrCluster(const Records& tfrs, const MarkerActions& actions);
// The weather cluster of these markers, with the shared settings.
std::shared_ptr<platform::map::MarkerClusterLayer> weatherCluster(std::vector<platform::map::Marker> markers);

// A tooltip marker at `point`: `paint` draws the symbol, a tap shows `text`.
platform::map::Marker tooltipMarker(platform::map::LatLng point, double width, double height,
                                    platform::map::Alignment alignment, platform::map::BoxPainter paint,
                                    std::string text, const MarkerActions& actions);

// The user's outlines, black and unfilled, and their labels at the points' centroid, turning with
// the map.
struct GeoJsonShapes {
  std::shared_ptr<platform::map::PolygonLayer> polygons;
  std::shared_ptr<platform::map::MarkerLayer> labels;
};
GeoJsonShapes makeGeoJsonShapes(const std::vector<GeoJsonPolygon>& polygons);
// The user's points: black pins whose tooltip is the feature's label, in blue counted clusters.
std::shared_ptr<platform::map::MarkerClusterLayer> makeGeoJsonCluster(const std::vector<GeoJsonMarker>& markers,
                                                                      const MarkerActions& actions);

// The radar images stretched over their blocks, fully opaque; an image whose picture cannot be
// decoded is left out.
std::vector<platform::map::OverlayImage> nexradPictures(const std::vector<NexradImage>& images);
// The recorded track, green with a white border; none for fewer than two points.
std::vector<platform::map::Polyline> trackLine(const std::vector<Coordinate>& points);
// Red squares, upright on the screen.
std::vector<platform::map::Marker> obstacleMarkers(const std::vector<Coordinate>& obstacles);

// The tooltip box for the marker: the text with its margin, upright, just below the marker as it
// lies on the screen now. It takes no gestures.
platform::map::Marker tooltipBox(const platform::map::Marker& under, const platform::map::MapCamera& camera,
                                 const std::string& text);

}  // namespace brenmoor::overlay_view
