/*
 * Groups markers that fall close together at a whole zoom level and decides what stands on the map
 * for each group. clustersAt builds the groups once per level and keeps them; placedMarkers turns
 * them into a list for one camera, and paint and hitTest both work from such a list, so taps
 * follow what is drawn. A tap on a symbol runs openCluster, which either moves the camera or sets
 * spread_, and the next placement reads spread_ to lay the members out on a ring.
 */
#include "platform/map/cluster_layer.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

#include "platform/map/map_controller.h"

namespace platform::map {

namespace {

// The mask keeps a negative row from spilling into the column's half: cy = −1 becomes 0xFFFFFFFF
// in the low 32 bits and leaves cx untouched.
std::int64_t cellKey(std::int64_t cx, std::int64_t cy) { return (cx << 32) ^ (cy & 0xFFFFFFFF); }

}  // namespace

// rasters_ takes its size from markers_, so markers_ must stay declared before it. The two share
// their indexes.
MarkerClusterLayer::MarkerClusterLayer(std::vector<Marker> markers, ClusterOptions options)
    : markers_(std::move(markers)), options_(std::move(options)), rasters_(markers_.size()) {}

const std::vector<Cluster>& MarkerClusterLayer::clustersAt(double zoom) {
  const int z = int(std::floor(zoom));
  // Tested on the fractional zoom, not on z: with a limit of 16, zoom 16.0 still clusters and 16.2
  // does not.
  if (zoom > options_.maxClusterZoom) return none_;
  auto found = byZoom_.find(z);
  if (found != byZoom_.end()) return found->second;

  std::vector<Cluster> clusters;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> grid;  // cell → cluster indexes
  // Cells are as wide as the radius, so a cluster in reach can only be in the marker's own cell or
  // one of its eight neighbours. The floor of 1 keeps the divisions below from dividing by zero.
  const double r = std::max(1.0, options_.radius);
  for (std::size_t i = 0; i < markers_.size(); ++i) {
    const Point w = project(markers_[i].point, z);
    const auto cx = std::int64_t(std::floor(w.x / r));
    const auto cy = std::int64_t(std::floor(w.y / r));
    std::size_t best = SIZE_MAX;
    double bestDistance = r;
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        auto it = grid.find(cellKey(cx + dx, cy + dy));
        if (it == grid.end()) continue;
        for (std::size_t c : it->second) {
          const double d = distance(clusters[c].world, w);
          if (d <= bestDistance) {
            bestDistance = d;
            best = c;
          }
        }
      }
    }
    if (best == SIZE_MAX) {
      // A cluster stays in the cell of its first marker, since joining markers widen its bounds
      // but never move its world point.
      grid[cellKey(cx, cy)].push_back(clusters.size());
      clusters.push_back(Cluster{{i}, w, LatLngBounds{markers_[i].point, markers_[i].point}});
    } else {
      clusters[best].members.push_back(i);
      clusters[best].bounds.extend(markers_[i].point);
    }
  }
  return byZoom_.emplace(z, std::move(clusters)).first->second;
}

Marker MarkerClusterLayer::clusterSymbol(const Cluster& c, int z) {
  Marker m;
  m.point = unproject(c.world, z);
  m.width = options_.symbolWidth;
  m.height = options_.symbolHeight;
  m.rotationRule = MarkerRotation::Upright;
  if (options_.paintSymbol) {
    // The count and the painter are copied into the closure, so the symbol does not depend on the
    // cluster it was made from.
    const std::size_t count = c.members.size();
    auto paint = options_.paintSymbol;
    m.paint = [paint, count](cairo_t* cr, double w, double h) { paint(cr, w, h, count); };
  }
  return m;
}

MarkerClusterLayer::Placement MarkerClusterLayer::placedMarkers(const MapCamera& camera) {
  const int z = int(std::floor(camera.zoom));
  // The spread survives fractional zooming within its level, such as 12.1 to 12.8, and is dropped
  // at 13.0 or 11.9, where the groups may differ.
  if (spread_ && spread_->zoom != z) spread_.reset();
  // The markers are pointed to, not copied: a frame places thousands.
  Placement out;
  std::vector<Placed>& placed = out.placed;
  if (camera.zoom > options_.maxClusterZoom) {
    placed.reserve(markers_.size());
    for (std::size_t i = 0; i < markers_.size(); ++i) placed.push_back({&markers_[i], &rasters_[i]});
    return out;
  }
  for (const auto& c : clustersAt(camera.zoom)) {
    if (c.members.size() == 1) {
      placed.push_back({&markers_[c.members.front()], &rasters_[c.members.front()]});
      continue;
    }
    if (spread_ && spread_->members == c.members) {
      // Round the cluster's place, far enough apart for the widest marker.
      double widest = 0;
      for (std::size_t i : c.members) widest = std::max(widest, std::hypot(markers_[i].width, markers_[i].height));
      const double n = double(c.members.size());
      // A ring of this radius has a circumference of at least n times the widest diagonal. Twelve
      // markers of 30 by 40 have a diagonal of 50 and need 600 / 2π ≈ 95 pixels; four need only
      // 32, so a symbol width of 40 decides.
      const double ring = std::max(options_.symbolWidth, widest * n / (2 * std::numbers::pi));
      const Point centre = camera.latLngToScreen(unproject(c.world, z));
      for (std::size_t k = 0; k < c.members.size(); ++k) {
        // The first member stands at the top and the rest follow clockwise, as y grows downward.
        const double a = 2 * std::numbers::pi * double(k) / n - std::numbers::pi / 2;
        // The deque keeps its elements in place as it grows, so the pointers already in placed
        // stay valid.
        Marker& m = out.made.emplace_back(markers_[c.members[k]]);
        m.point = camera.screenToLatLng({centre.x + ring * std::cos(a), centre.y + ring * std::sin(a)});
        placed.push_back({&m, &rasters_[c.members[k]]});
      }
      continue;
    }
    Marker& symbol = out.made.emplace_back(clusterSymbol(c, z));
    auto gestures = std::make_shared<MarkerGestures>();
    // The cluster is copied because the gestures can outlive this placement; the layer is held by
    // pointer and must still exist when the tap runs.
    gestures->onTap = [this, c] { openCluster(c); };
    symbol.gestures = std::move(gestures);
    placed.push_back({&symbol, &symbolRasters_[c.members.size()]});
  }
  return out;
}

void MarkerClusterLayer::paint(cairo_t* cr, const MapCamera& camera) {
  LayerCanvas canvas(cr, canvas_);  // when it cannot begin, the markers go through Cairo
  const Placement placement = placedMarkers(camera);
  for (const auto& p : placement.placed) paintMarker(cr, *p.marker, camera, p.raster, canvas.get());
}

std::shared_ptr<MarkerGestures> MarkerClusterLayer::hitTest(Point screen, const MapCamera& camera) {
  const Placement placement = placedMarkers(camera);
  // Backwards, so the marker painted last, on top, is asked first. One without gestures lets the
  // tap through to those beneath.
  for (auto it = placement.placed.rbegin(); it != placement.placed.rend(); ++it) {
    if (it->marker->gestures && markerContains(*it->marker, camera, screen)) return it->marker->gestures;
  }
  return nullptr;
}

void MarkerClusterLayer::openCluster(const Cluster& cluster) {
  MapController* ctl = controller();
  if (!ctl || !ctl->hasViewport()) return;
  const MapCamera& now = ctl->camera();
  const double maxZoom = std::min(options_.fitMaxZoom, ctl->maxZoom());
  const MapCamera target =
      MapCamera::fit(cluster.bounds, now.width, now.height, now.rotation, options_.fitPadding, ctl->minZoom(), maxZoom);
  // Groups change only with the whole zoom level, so a fit from 12.3 to 12.9 would show the same
  // cluster again and spreads it instead, while a fit to 13.1 moves the camera.
  if (std::floor(target.zoom) <= std::floor(now.zoom)) {
    spread_ = Spread{int(std::floor(now.zoom)), cluster.world, cluster.members};
    requestRepaint();
    return;
  }
  ctl->fitBounds(cluster.bounds, options_.fitPadding, maxZoom, MoveSource::ClusterTap);
}

}  // namespace platform::map
