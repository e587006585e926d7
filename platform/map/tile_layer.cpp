#include "platform/map/tile_layer.h"

#include <algorithm>
#include <cmath>

namespace platform::map {

namespace {

struct TileRange {
  int z = 0;
  int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // inclusive; x may run past the world's edge (wrapped)
};

int wrapColumn(int x, int z) {
  const int n = tilesPerSide(z);
  return ((x % n) + n) % n;
}

TileRange rangeFor(const MapCamera& camera, int z) {
  TileRange r;
  r.z = z;
  const double k = std::exp2(z - camera.zoom);  // camera world pixels → world pixels at z
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (Point s : {Point{0, 0}, Point{camera.width, 0}, Point{0, camera.height}, Point{camera.width, camera.height}}) {
    const Point w = camera.screenToWorld(s) * k;
    minX = std::min(minX, w.x);
    maxX = std::max(maxX, w.x);
    minY = std::min(minY, w.y);
    maxY = std::max(maxY, w.y);
  }
  const int n = tilesPerSide(z);
  r.x0 = int(std::floor(minX / kTileSize));
  r.x1 = int(std::floor(maxX / kTileSize));
  r.y0 = std::max(0, int(std::floor(minY / kTileSize)));
  r.y1 = std::min(n - 1, int(std::floor(maxY / kTileSize)));
  // Never more columns than the world has.
  if (r.x1 - r.x0 >= n) r.x1 = r.x0 + n - 1;
  return r;
}

void drawSurface(cairo_t* cr, cairo_surface_t* image, double dx, double dy, double size, double srcX, double srcY,
                 double srcSize, cairo_filter_t filter) {
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, size, size);
  cairo_clip(cr);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, size / srcSize, size / srcSize);
  cairo_set_source_surface(cr, image, -srcX, -srcY);
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// What a kept tile costs the cache: its picture's pixels, and a little for the entry itself (so that
// remembered failures are bounded too).
std::size_t cachedCost(const std::shared_ptr<cairo_surface_t>& image) {
  constexpr std::size_t kEntry = 256;
  if (!image) return kEntry;
  return kEntry + std::size_t(cairo_image_surface_get_stride(image.get())) * cairo_image_surface_get_height(image.get());
}

}  // namespace

TileLayer::TileLayer(std::shared_ptr<TileProvider> provider, TileLayerOptions options, const Clock& clock)
    : provider_(std::move(provider)),
      options_(options),
      clock_(clock),
      cache_(options.cacheBytes, [](const Cached& c) { return cachedCost(c.image); }) {
  options_.maxNativeZoom = std::max(options_.minNativeZoom, options_.maxNativeZoom);
}

TileLayer::~TileLayer() {
  alive_.end();
  for (auto& [id, p] : pending_) p.cancel.cancel();
}

int TileLayer::tileZoomFor(double cameraZoom) const {
  return std::clamp(int(std::lround(cameraZoom)), options_.minNativeZoom, options_.maxNativeZoom);
}

std::vector<TileId> TileLayer::visibleTiles(const MapCamera& camera) const {
  std::vector<TileId> tiles;
  if (camera.width <= 0 || camera.height <= 0) return tiles;
  const TileRange r = rangeFor(camera, tileZoomFor(camera.zoom));
  const double k = std::exp2(r.z - camera.zoom);
  const Point c = camera.worldCenter() * k;
  struct Item {
    double d;
    TileId t;
  };
  std::vector<Item> items;
  for (int y = r.y0; y <= r.y1; ++y) {
    for (int x = r.x0; x <= r.x1; ++x) {
      const TileId unwrapped{r.z, x, y};
      const double d = std::hypot((x + 0.5) * kTileSize - c.x, (y + 0.5) * kTileSize - c.y);
      // Tiles whose square misses the turned viewport altogether are left out.
      const Point s = camera.worldToScreen(Point{(x + 0.5) * kTileSize, (y + 0.5) * kTileSize} * (1 / k));
      const double reach = kTileSize / k * M_SQRT1_2;
      if (s.x < -reach || s.y < -reach || s.x > camera.width + reach || s.y > camera.height + reach) continue;
      items.push_back({d, unwrapped});
    }
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.d < b.d; });
  if (int(items.size()) > options_.maxTilesPerFrame) items.resize(options_.maxTilesPerFrame);
  for (const auto& i : items) tiles.push_back(i.t);
  return tiles;
}

void TileLayer::update(const MapCamera& camera) { updateFor(visibleTiles(camera)); }

void TileLayer::updateFor(const std::vector<TileId>& tiles) {
  std::vector<TileId> ids;
  std::unordered_set<TileId, TileIdHash> wanted;
  for (const auto& t : tiles) {
    const TileId id{t.z, wrapColumn(t.x, t.z), t.y};
    if (wanted.insert(id).second) ids.push_back(id);
  }
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    it->second.cancel.cancel();
    it = pending_.erase(it);
  }
  // Known before the requests, which may finish at once: what arrives never evicts what is on screen.
  onScreen_ = std::move(wanted);
  const std::int64_t now = clock_.monotonicMs();
  for (const auto& id : ids) {
    if (pending_.contains(id)) continue;
    if (const Cached* c = cache_.peek(id)) {
      if (c->image || now - c->failedAtMs < options_.retryAfterMs) continue;
    }
    request(id);
  }
}

void TileLayer::request(const TileId& id) {
  const std::uint64_t serial = ++serial_;
  http::CancelHandle cancel;
  pending_.emplace(id, Pending{serial, cancel});
  Task<TileResult> task = provider_->load(id, cancel);
  auto alive = alive_.watch();
  task.onDone([this, alive, id, serial, task] {
    if (!alive) return;
    if (task.failed()) {
      finished(id, serial, {}, true);
    } else {
      finished(id, serial, task.get(), !task.get().image);
    }
  });
}

void TileLayer::finished(const TileId& id, std::uint64_t serial, const TileResult& result, bool failed) {
  auto it = pending_.find(id);
  if (it == pending_.end() || it->second.serial != serial) return;  // cancelled, or superseded
  pending_.erase(it);
  cache_.put(id, Cached{result.image, failed ? clock_.monotonicMs() : 0},
             [this](const TileId& kept) { return onScreen_.contains(kept); });
  if (result.image) requestRepaint();
}

void TileLayer::reload() {
  cache_.clear();
  requestRepaint();
}

TileLayer::Source TileLayer::fallbackFor(const TileId& id) {
  for (int up = 1; up <= 4 && id.z - up >= options_.minNativeZoom; ++up) {
    const TileId parent{id.z - up, id.x >> up, id.y >> up};
    const Cached* c = cache_.peek(parent);
    if (!c || !c->image) continue;
    const int w = cairo_image_surface_get_width(c->image.get());
    const double part = double(w) / (1 << up);
    return {c->image.get(), (id.x - (parent.x << up)) * part, (id.y - (parent.y << up)) * part, part};
  }
  return {};
}

void TileLayer::paint(cairo_t* cr, const MapCamera& camera) {
  const auto tiles = visibleTiles(camera);
  updateFor(tiles);
  if (tiles.empty()) return;
  const int z = tiles.front().z;
  const double scale = std::exp2(camera.zoom - z);
  const Point centre = camera.worldCenter() * (1 / scale);
  // Tiles are placed relative to the centre's tile, keeping the numbers handed to Cairo small.
  const double ox = std::floor(centre.x / kTileSize), oy = std::floor(centre.y / kTileSize);
  const bool aligned = camera.rotation == 0 && scale == 1;
  double tx = -(centre.x - ox * kTileSize), ty = -(centre.y - oy * kTileSize);
  if (aligned) {
    // Whole device pixels let Cairo copy tiles without resampling.
    tx = std::round(tx + camera.width / 2) - camera.width / 2;
    ty = std::round(ty + camera.height / 2) - camera.height / 2;
  }
  // Turned or scaled tiles are resampled in the canvas: Cairo's filtered, transformed paints cost
  // several times more per pixel. Straight tiles are plain copies that Cairo does best, unless the
  // frame shares a canvas: then they are copied into it too (whole pixels of it, else Cairo copies
  // them, after what the canvas holds).
  PixelCanvas* shared = sharedCanvas(cr);
  PixelCanvas& canvas = shared ? *shared : canvas_;
  const Point origin = shared ? shared->toPixel({0, 0}) : Point{};
  const bool wholePixels = shared && shared->scale() == 1 && origin.x == std::floor(origin.x) &&
                           origin.y == std::floor(origin.y);
  const bool resample = shared ? !aligned || wholePixels : !aligned && canvas_.begin(cr);
  if (shared && !resample) shared->finish(cr);
  // In the shared canvas the layer applies its own opacity (see paintMap).
  const bool faded = shared && opacity() < 1;
  if (faded && resample) shared->beginGroup(opacity());
  if (faded && !resample) cairo_push_group(cr);
  // Tile space → canvas pixels.
  cairo_matrix_t toPixels;
  if (resample) {
    const Point o = canvas.toPixel({0, 0});
    cairo_matrix_init(&toPixels, canvas.scale(), 0, 0, canvas.scale(), o.x, o.y);
    cairo_matrix_translate(&toPixels, camera.width / 2, camera.height / 2);
    cairo_matrix_rotate(&toPixels, camera.rotationRadians());
    cairo_matrix_scale(&toPixels, scale, scale);
    cairo_matrix_translate(&toPixels, tx, ty);
  }
  cairo_save(cr);
  cairo_translate(cr, camera.width / 2, camera.height / 2);
  cairo_rotate(cr, camera.rotationRadians());
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, tx, ty);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // adjacent tiles meet without seams
  const cairo_filter_t filter = aligned ? CAIRO_FILTER_FAST : CAIRO_FILTER_BILINEAR;
  auto draw = [&](const Source& src, double dx, double dy, cairo_filter_t f) {
    if (resample) {
      cairo_matrix_t m = toPixels;
      cairo_matrix_translate(&m, dx, dy);
      cairo_matrix_scale(&m, kTileSize / src.size, kTileSize / src.size);
      cairo_matrix_translate(&m, -src.x, -src.y);
      if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS &&
          canvas.drawImage(src.image, m, src.x, src.y, src.x + src.size, src.y + src.size)) {
        return;
      }
    }
    drawSurface(cr, src.image, dx, dy, kTileSize, src.x, src.y, src.size, f);
  };
  // Tiles do not overlap, so the order of drawing does not matter; the list is nearest first for requests.
  for (const auto& t : tiles) {
    const TileId id{t.z, wrapColumn(t.x, t.z), t.y};
    const double dx = (t.x - ox) * kTileSize, dy = (t.y - oy) * kTileSize;
    const Cached* c = cache_.get(id);
    if (c && c->image) {
      const int w = cairo_image_surface_get_width(c->image.get());
      draw(Source{c->image.get(), 0, 0, double(w)}, dx, dy, filter);
    } else if (const Source src = fallbackFor(id); src.image) {
      draw(src, dx, dy, CAIRO_FILTER_BILINEAR);
    }
  }
  cairo_restore(cr);
  if (faded && resample) shared->endGroup();
  if (faded && !resample) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, opacity());
  }
  if (shared && !resample) {
    shared->begin(cr);
  } else if (!shared && resample) {
    canvas_.finish(cr);
  }
}

}  // namespace platform::map
