#pragma once
// TileStore: a file-backed cache of tile bytes in one folder, one file per tile.
//
// A file is named by the SHA-256 of its key (the tile's address) and ".tile", so no address (which
// may carry an API key) is ever written to disk. The time a tile was stored is the file's
// modification time, set from the caller's clock; with a stale period, a tile older than it is stale:
// still readable (a fallback when the service cannot be reached) but to be fetched again. Writes go
// to a temporary file that is renamed into place, so a reader never sees half a tile. Only files
// named like the store's own are ever removed.
//
// The blocking calls do file work: run them on a worker. Times are milliseconds since the epoch,
// taken by the caller on the main thread. The async calls run on WorkerPool::shared() and take the
// time from the store's clock at the call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/task.h"
#include "platform/time/clock.h"

namespace platform::map {

class TileStore {
 public:
  struct Entry {
    std::string bytes;
    bool stale = false;
  };

  // Creates the folder if it is missing. Touches nothing else.
  TileStore(std::string folder, std::optional<std::int64_t> stalePeriodMs, const Clock& clock);
  // A store whose stale entries are removed right away, on the shared pool (not awaited).
  static std::shared_ptr<TileStore> open(std::string folder, std::optional<std::int64_t> stalePeriodMs,
                                         const Clock& clock = RealClock::instance());

  const std::string& folder() const { return folder_; }
  std::optional<std::int64_t> stalePeriodMs() const { return stalePeriodMs_; }
  const Clock& clock() const { return clock_; }
  // The file that holds the key's tile.
  std::string pathFor(std::string_view key) const;

  // Blocking.
  std::optional<Entry> read(std::string_view key, std::int64_t nowMs) const;
  bool write(std::string_view key, std::string_view bytes, std::int64_t nowMs) const;
  // Removes the stale tiles (none without a stale period) and left-over temporary files; the count.
  std::size_t purgeStale(std::int64_t nowMs) const;
  // Removes every tile of the store; the count.
  std::size_t clear() const;

  Task<std::size_t> purgeStaleAsync();
  Task<std::size_t> clearAsync();

 private:
  bool isStale(std::int64_t storedMs, std::int64_t nowMs) const;

  std::string folder_;
  std::optional<std::int64_t> stalePeriodMs_;
  const Clock& clock_;
};

}  // namespace platform::map
