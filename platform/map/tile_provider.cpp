/*
 * Turns a tile id into a decoded picture, either from image files named by a path template or from
 * the network through an optional disk store. Loads hold their provider's shared state by
 * shared_ptr, so a load under way can outlive the provider. File loads run wholly on a worker. A
 * network load is a coroutine that tries the store, waits for a connection slot, fetches, then
 * falls back on stale bytes; only reading, decoding and writing go to workers. The slot count and
 * queue have no lock, so worker jobs never touch them.
 */
#include "platform/map/tile_provider.h"

#include "platform/async/worker.h"
#include "platform/map/image_decode.h"

namespace platform::map {

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again.
void replaceAll(std::string& s, std::string_view what, const std::string& with) {
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

}  // namespace

std::string expandTileTemplate(const std::string& pattern, const TileId& tile, bool tmsRows) {
  std::string out = pattern;
  replaceAll(out, "{z}", std::to_string(tile.z));
  replaceAll(out, "{x}", std::to_string(tile.x));
  replaceAll(out, "{y}", std::to_string(tmsRows ? tmsRow(tile.z, tile.y) : tile.y));
  return out;
}

// ---- local files

struct FileTileProvider::Shared {
  FileTileOptions options;
  std::mutex mutex;  // guards placeholders; loads run on several workers at once
  std::unordered_map<std::string, std::shared_ptr<cairo_surface_t>> placeholders;

  // Tries the tile's own file, then a placeholder; the result's flag is true only for the latter.
  // Without a placeholder path the result is empty.
  TileResult loadNow(const TileId& tile) {
    if (auto image = loadImageFile(expandTileTemplate(options.pathTemplate, tile, options.tmsRows))) {
      return {image, false};
    }
    if (!options.placeholderPath) return {};
    const std::string path = options.placeholderPath(tile);
    if (path.empty()) return {};
    {
      // The lock is dropped while the file loads, so other workers aren't held up. Two may load
      // the same placeholder at once; emplace then keeps the first entry.
      std::lock_guard lock(mutex);
      if (auto it = placeholders.find(path); it != placeholders.end()) return {it->second, true};
    }
    auto image = loadImageFile(path);
    std::lock_guard lock(mutex);
    placeholders.emplace(path, image);  // a missing placeholder is remembered as none, too
    return {image, true};
  }
};

FileTileProvider::FileTileProvider(FileTileOptions options) : shared_(std::make_shared<Shared>()) {
  shared_->options = std::move(options);
}

Task<TileResult> FileTileProvider::load(const TileId& tile, const http::CancelHandle& cancel) {
  return WorkerPool::shared().run([shared = shared_, tile, cancel]() -> TileResult {
    // Checked once, as the job starts: a tile cancelled while queued costs no file access, but a
    // load already begun runs to its end.
    if (cancel.isCancelled()) return {};
    return shared->loadNow(tile);
  });
}

// ---- network with a disk store

struct NetworkTileProvider::Shared {
  http::HttpClient* client = nullptr;  // null once the provider is gone
  NetworkTileOptions options;
  std::shared_ptr<TileStore> store;
  int inFlight = 0;
  struct Waiter {
    Completer<bool> turn;
    http::CancelHandle cancel;
  };
  std::deque<std::shared_ptr<Waiter>> queue;
};

namespace {

using Shared = NetworkTileProvider::Shared;

// A connection slot; false when the request was cancelled (or the provider went away) meanwhile.
Task<bool> acquire(const std::shared_ptr<Shared>& s, const http::CancelHandle& cancel) {
  // At least one slot exists even if the option is zero or negative; otherwise every request would
  // queue with nobody to release it.
  if (s->inFlight < std::max(1, s->options.maxConnections)) {
    ++s->inFlight;
    return Task<bool>::ready(true);
  }
  auto w = std::make_shared<Shared::Waiter>();
  w->cancel = cancel;
  s->queue.push_back(w);
  return w->turn.task();
}

// Hands the slot to the first waiter still wanted; cancelled waiters leave the queue on the way.
void release(const std::shared_ptr<Shared>& s) {
  // A slot passed on leaves inFlight unchanged; the count drops only when nobody takes it. With
  // two in flight and a cancelled waiter ahead of a live one, the first gets false, the second
  // true, and inFlight stays 2.
  while (!s->queue.empty()) {
    auto w = s->queue.front();
    s->queue.pop_front();
    if (w->cancel.isCancelled() || !s->client) {
      w->turn.complete(false);
      continue;
    }
    w->turn.complete(true);
    return;
  }
  --s->inFlight;
}

struct StoredTile {
  std::shared_ptr<cairo_surface_t> image;  // a fresh stored tile, decoded
  std::optional<std::string> staleBytes;   // a stale one, kept as a fallback
};

// Parameters are taken by value because the coroutine's frame must own them across each co_await;
// a caller's references could be gone by then.
Task<TileResult> fetchTile(std::shared_ptr<Shared> s, TileId tile, http::CancelHandle cancel) {
  const std::string url = expandTileTemplate(s->options.urlTemplate, tile, s->options.tmsRows);
  std::optional<std::string> staleBytes;
  if (s->store) {
    auto store = s->store;
    const std::int64_t now = store->clock().nowMs();
    // Jobs and tasks are named before co_await: g++ 12 destroys lambda temporaries of a co_await
    // expression twice.
    auto readJob = [store, url, now]() -> StoredTile {
      auto entry = store->read(url, now);
      if (!entry) return {};
      if (!entry->stale) {
        if (auto image = decodeImage(entry->bytes)) return {image, std::nullopt};
        return {};  // a damaged file: fetch again
      }
      // Left undecoded, since the bytes are needed only if the fetch yields no picture.
      return {nullptr, std::move(entry->bytes)};
    };
    Task<StoredTile> reading = WorkerPool::shared().run(std::move(readJob));
    StoredTile stored = co_await reading;
    if (stored.image) co_return TileResult{stored.image, false};
    staleBytes = std::move(stored.staleBytes);
  }
  if (cancel.isCancelled() || !s->client) co_return TileResult{};
  if (!co_await acquire(s, cancel)) co_return TileResult{};
  // The wait may have outlasted the request or the provider. The slot is already held here, so it
  // must be given back before returning.
  if (!s->client || cancel.isCancelled()) {
    release(s);
    co_return TileResult{};
  }
  http::RequestOptions request;
  request.headers = s->options.headers;
  request.cancel = cancel;
  Task<http::Response> fetching = s->client->get(url, request);
  http::Response response = co_await fetching;
  // Given back before decoding, so a slow decode doesn't keep the next request waiting.
  release(s);
  if (response.isSuccess() && !response.body.empty()) {
    auto store = s->store;
    const std::int64_t now = store ? store->clock().nowMs() : 0;
    auto keepJob = [store, url, now, body = std::move(response.body)] {
      auto decoded = decodeImage(body);
      // Only a picture that decodes is kept, so a service's error page never lands in the store.
      if (decoded && store) store->write(url, body, now);
      return decoded;
    };
    Task<std::shared_ptr<cairo_surface_t>> keeping = WorkerPool::shared().run(std::move(keepJob));
    auto image = co_await keeping;
    if (image) co_return TileResult{image, false};
  }
  // Reached when the response failed, was empty or didn't decode. The store isn't rewritten, so
  // the entry stays stale.
  if (staleBytes && !cancel.isCancelled()) {
    auto staleJob = [bytes = std::move(*staleBytes)] { return decodeImage(bytes); };
    Task<std::shared_ptr<cairo_surface_t>> decoding = WorkerPool::shared().run(std::move(staleJob));
    auto image = co_await decoding;
    co_return TileResult{image, false};
  }
  co_return TileResult{};
}

}  // namespace

NetworkTileProvider::NetworkTileProvider(http::HttpClient& client, NetworkTileOptions options,
                                         std::shared_ptr<TileStore> store)
    : shared_(std::make_shared<Shared>()) {
  // Borrowed, not owned: the client must outlive this provider, whose destructor clears the
  // pointer.
  shared_->client = &client;
  shared_->options = std::move(options);
  shared_->store = std::move(store);
}

NetworkTileProvider::~NetworkTileProvider() {
  // Cleared first, so that loads resumed later find the client gone. The queue is moved out so
  // that completing a waiter can't disturb the loop; waiters hold no slot, so inFlight is left
  // alone.
  shared_->client = nullptr;
  auto queue = std::move(shared_->queue);
  for (auto& w : queue) w->turn.complete(false);
}

Task<TileResult> NetworkTileProvider::load(const TileId& tile, const http::CancelHandle& cancel) {
  return fetchTile(shared_, tile, cancel);
}

int NetworkTileProvider::inFlight() const { return shared_->inFlight; }
// Includes cancelled waiters that release has not yet reached.
std::size_t NetworkTileProvider::waiting() const { return shared_->queue.size(); }

}  // namespace platform::map
