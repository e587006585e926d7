#pragma once
// The cache of pictures fetched by address (web weather charts, soundings): one file per address in
// the cache folder's "customCache", fresh for 60 s, at most 200 files (the oldest go first).
//
// A file is named by the SHA-256 of its address, so no address is written to disk; the time it was
// fetched is the file's modification time, from the cache's clock. A fetch that fails falls back to
// the stale copy. File work runs on the shared worker pool. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/liveness.h"
#include "platform/async/task.h"
#include "platform/http/http_client.h"
#include "platform/time/clock.h"

namespace brenmoor {

class FileCacheManager {
 public:
  static constexpr const char* kCacheKey = "customCache";
  static constexpr std::int64_t kStalePeriodMs = 60000;
  static constexpr std::size_t kMaxObjects = 200;

  // The program's one cache. setup() names its cache folder once at start-up; instance() before that
  // throws std::logic_error.
  static void setup(std::string cacheDir);
  static FileCacheManager& instance();
  static bool hasInstance();

  // A cache in `cacheDir`/customCache.
  explicit FileCacheManager(std::string cacheDir, const platform::Clock& clock = platform::RealClock::instance());
  ~FileCacheManager();
  FileCacheManager(const FileCacheManager&) = delete;
  FileCacheManager& operator=(const FileCacheManager&) = delete;

  const std::string& folder() const { return folder_; }
  // The path of the address's file, fetched when missing or stale; none when it cannot be had.
  platform::Task<std::optional<std::string>> getSingleFile(std::string url);

 private:
  std::string folder_;
  const platform::Clock& clock_;
  std::unique_ptr<platform::http::HttpClient> http_;
  platform::Liveness alive_;
};

}  // namespace brenmoor
