#pragma once
// TileLayer: draws the tiles of a TileProvider under the camera.
//
// Tiles are taken at the camera's zoom rounded to a whole level, held within the layer's native
// zoom limits: above maxNativeZoom the tiles of that zoom are scaled up (over-zoom), below
// minNativeZoom those of that zoom are scaled down. The tiles that cover the viewport (turned or
// not) are requested nearest the centre first; a requested tile that leaves the view before it
// arrives is cancelled. Decoded tiles are kept in an LRU bounded by the bytes their pictures take
// (the tiles on screen are never evicted for others); while a tile is on its way the nearest loaded
// ancestor is drawn scaled in its place. A tile that could not be had is retried only after
// retryAfterMs. Main thread only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/async/liveness.h"
#include "platform/http/http_client.h"
#include "platform/map/layer.h"
#include "platform/map/lru_cache.h"
#include "platform/map/pixel_canvas.h"
#include "platform/map/tile_provider.h"
#include "platform/time/clock.h"

namespace platform::map {

struct TileLayerOptions {
  int minNativeZoom = 0;
  int maxNativeZoom = 19;
  std::size_t cacheBytes = 40u << 20;  // decoded pictures kept: 160 tiles of 256 × 256
  std::int64_t retryAfterMs = 30000;
  int maxTilesPerFrame = 400;       // a guard against absurd viewports
};

class TileLayer : public MapLayer {
 public:
  TileLayer(std::shared_ptr<TileProvider> provider, TileLayerOptions options,
            const Clock& clock = RealClock::instance());
  ~TileLayer() override;

  const TileLayerOptions& options() const { return options_; }
  // The whole zoom level whose tiles the camera shows.
  int tileZoomFor(double cameraZoom) const;
  // The tiles that cover the camera's viewport, nearest the centre first.
  std::vector<TileId> visibleTiles(const MapCamera& camera) const;

  void paint(cairo_t* cr, const MapCamera& camera) override;
  bool drawsInSharedCanvas() const override { return true; }
  // Tiles meet without overlapping: in the frame's shared canvas a translucent layer lays them over
  // together at its opacity (where Cairo draws them instead, through a group of its own).
  bool overlapsItself(const MapCamera&) const override { return false; }

  // Requests the visible tiles and cancels those no longer visible; paint does this too.
  void update(const MapCamera& camera);

  std::size_t pendingCount() const { return pending_.size(); }
  std::size_t cachedCount() const { return cache_.size(); }
  // What the kept tiles take, pictures and bookkeeping.
  std::size_t cachedBytes() const { return cache_.total(); }
  // Drops every decoded tile (the store is left alone); they are requested again when drawn.
  void reload();

 private:
  struct Pending {
    std::uint64_t serial;
    http::CancelHandle cancel;
  };
  struct Cached {
    std::shared_ptr<cairo_surface_t> image;  // null: the tile could not be had
    std::int64_t failedAtMs = 0;
  };

  void updateFor(const std::vector<TileId>& tiles);
  void request(const TileId& id);
  void finished(const TileId& id, std::uint64_t serial, const TileResult& result, bool failed);
  // A picture and the square of it to draw in a tile's place.
  struct Source {
    cairo_surface_t* image = nullptr;
    double x = 0, y = 0, size = 0;
  };
  // The part of the tile's nearest loaded ancestor that covers it; no image when none is loaded.
  Source fallbackFor(const TileId& id);

  std::shared_ptr<TileProvider> provider_;
  TileLayerOptions options_;
  const Clock& clock_;
  LruCache<TileId, Cached, TileIdHash> cache_;
  std::unordered_map<TileId, Pending, TileIdHash> pending_;
  std::unordered_set<TileId, TileIdHash> onScreen_;  // the tiles the last update wanted
  std::uint64_t serial_ = 0;
  platform::Liveness alive_;
  PixelCanvas canvas_;  // where turned or scaled tiles are resampled
};

}  // namespace platform::map
