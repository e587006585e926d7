#pragma once
// Tile sources. A TileProvider hands a tile layer the decoded picture of one tile, asynchronously;
// decoding runs on a worker, the task finishes on the main thread.
//
// FileTileProvider reads a local folder of tiles by a path template; a missing tile gives the
// placeholder picture the owner names for it. NetworkTileProvider fetches from a tile service by an
// address template, through a TileStore (a stored tile is used without asking the service until it
// goes stale), with at most `maxConnections` requests at a time; a tile cancelled while it waits
// for a connection is never requested, one cancelled in flight is aborted.
//
// Templates hold "{z}", "{x}" and "{y}" (any order: a WMTS service puts the row before the column).
// With tmsRows the {y} is the row counted from the south.

#include <cairo.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/async/task.h"
#include "platform/http/http_client.h"
#include "platform/map/geo.h"
#include "platform/map/tile_store.h"
#include "platform/time/clock.h"

namespace platform::map {

struct TileResult {
  std::shared_ptr<cairo_surface_t> image;  // null: nothing to draw for this tile
  bool placeholder = false;                // the picture stands in for a tile that does not exist
};

class TileProvider {
 public:
  virtual ~TileProvider() = default;
  // The tile's picture. A cancelled request may finish with an empty result at any time.
  virtual Task<TileResult> load(const TileId& tile, const http::CancelHandle& cancel) = 0;
};

// The template with {z}, {x} and {y} replaced by the tile's numbers.
std::string expandTileTemplate(const std::string& pattern, const TileId& tile, bool tmsRows);

struct FileTileOptions {
  std::string pathTemplate;  // e.g. "/data/tiles/3/{z}/{x}/{y}.webp"
  bool tmsRows = false;
  // The picture file to show for a tile that is not on disk; empty for none. Called on a worker.
  std::function<std::string(const TileId&)> placeholderPath;
};

class FileTileProvider : public TileProvider {
 public:
  explicit FileTileProvider(FileTileOptions options);
  Task<TileResult> load(const TileId& tile, const http::CancelHandle& cancel) override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

struct NetworkTileOptions {
  std::string urlTemplate;  // the whole address, e.g. "https://host/{z}/{x}/{y}.png?apiKey=..."
  bool tmsRows = false;
  int maxConnections = 4;
  http::Headers headers;
};

class NetworkTileProvider : public TileProvider {
 public:
  // The client must outlive the provider; the store may be null (no disk cache).
  NetworkTileProvider(http::HttpClient& client, NetworkTileOptions options, std::shared_ptr<TileStore> store);
  ~NetworkTileProvider() override;
  Task<TileResult> load(const TileId& tile, const http::CancelHandle& cancel) override;

  // Requests being fetched now, and waiting for a connection.
  int inFlight() const;
  std::size_t waiting() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace platform::map
