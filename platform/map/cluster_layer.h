#pragma once
// MarkerClusterLayer: markers that lie close together on the screen merge into one cluster symbol.
//
// Clusters are formed at whole zoom levels (the camera's zoom rounded down), only up to
// maxClusterZoom: above it every marker stands alone. A marker joins the nearest cluster whose first
// marker lies within `radius` pixels, in the order the markers were given, so the grouping is
// stable for a given zoom. A tap on a cluster fits the camera to its markers (with a margin, up to
// fitMaxZoom); a cluster that fitting cannot split any further (its markers share one spot, or the
// zoom is at its limit) spreads its markers on a ring around it until the zoom changes.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/map/vector_layers.h"

namespace platform::map {

struct ClusterOptions {
  double radius = 80;         // pixels
  int maxClusterZoom = 16;    // merged only up to this zoom
  double symbolWidth = 40;
  double symbolHeight = 40;
  // Paints a cluster's symbol in its box; null draws nothing (an invisible cluster still takes taps).
  std::function<void(cairo_t* cr, double width, double height, std::size_t count)> paintSymbol;
  double fitPadding = 50;
  double fitMaxZoom = 18;
};

struct Cluster {
  std::vector<std::size_t> members;  // indexes into the layer's markers
  Point world;                       // where the symbol stands, world pixels at the clustering zoom
  LatLngBounds bounds;
};

class MarkerClusterLayer : public MapLayer {
 public:
  MarkerClusterLayer(std::vector<Marker> markers, ClusterOptions options);

  const std::vector<Marker>& markers() const { return markers_; }
  const ClusterOptions& options() const { return options_; }

  // The clusters at a zoom (rounded down), singles included; none above maxClusterZoom.
  const std::vector<Cluster>& clustersAt(double zoom);

  void paint(cairo_t* cr, const MapCamera& camera) override;
  bool drawsInSharedCanvas() const override { return true; }
  std::shared_ptr<MarkerGestures> hitTest(Point screen, const MapCamera& camera) override;

  // Zooms the camera to the cluster's markers, or spreads them when that cannot separate them.
  void openCluster(const Cluster& cluster);
  bool spreadOpen() const { return spread_.has_value(); }

 private:
  struct Spread {
    int zoom;
    Point world;  // the cluster's place, at that zoom
    std::vector<std::size_t> members;
  };
  struct Placed {
    const Marker* marker;  // one of markers_, or one of the placement's own
    MarkerRaster* raster;
  };
  struct Placement {
    std::vector<Placed> placed;
    std::deque<Marker> made;  // cluster symbols and spread members, made for this placement
  };
  // The markers as drawn now: singles as they are, spread members moved onto their ring.
  Placement placedMarkers(const MapCamera& camera);
  Marker clusterSymbol(const Cluster& c, int z);

  std::vector<Marker> markers_;
  ClusterOptions options_;
  std::map<int, std::vector<Cluster>> byZoom_;
  std::vector<Cluster> none_;
  std::optional<Spread> spread_;
  std::vector<MarkerRaster> rasters_;                 // one per marker
  std::map<std::size_t, MarkerRaster> symbolRasters_;  // cluster symbols by count
  PixelCanvas canvas_;
};

}  // namespace platform::map
