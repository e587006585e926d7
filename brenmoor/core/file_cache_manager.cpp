/*
 * Keeps downloaded files on disk and answers with their paths. getSingleFile() looks up the stored
 * file's age on a worker, returns the path while it is fresh, and otherwise downloads, writes and
 * trims the folder in a second worker job. The modification time is the only record of age:
 * writeFile() sets it, storedMs() reads it back, and both the freshness test and evict() depend on
 * it.
 */
#include "brenmoor/core/file_cache_manager.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/async/worker.h"

namespace brenmoor {

namespace fs = std::filesystem;

namespace {

// Marks finished files. evict() counts and removes only names with this ending, so a ".part" file
// still being written is left alone.
constexpr const char* kSuffix = ".cache";

std::unique_ptr<FileCacheManager>& theInstance() {
  static std::unique_ptr<FileCacheManager> instance;
  return instance;
}

// The name is 64 hex digits plus the suffix, so the length and characters of the address do not
// matter. GLib allocates the digest text, which has to be freed here.
std::string fileNameOf(const std::string& url) {
  gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, url.c_str(), static_cast<gssize>(url.size()));
  std::string name = std::string(sum) + kSuffix;
  g_free(sum);
  return name;
}

// Modification time in ms; none when the file is missing.
std::optional<std::int64_t> storedMs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Writes under a temporary name and renames at the end, so a reader of the final path finds the
// old file or the new one, not a partial one. A folder that cannot be created shows up as a failed
// open.
bool writeFile(const std::string& folder, const std::string& path, const std::string& bytes, std::int64_t nowMs) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string temporary = path + ".part";
  {
    // The inner block closes the stream before the time is set; a later flush would overwrite that
    // time with the system's.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  struct timespec times[2];
  // Splits milliseconds into seconds and nanoseconds: 5250 ms becomes 5 s and 250000000 ns, which
  // storedMs() turns back into 5250.
  times[0].tv_sec = times[1].tv_sec = nowMs / 1000;
  times[0].tv_nsec = times[1].tv_nsec = (nowMs % 1000) * 1000000;
  ::utimensat(AT_FDCWD, temporary.c_str(), times, 0);
  fs::rename(temporary, path, ec);
  return !ec;
}

// Removes the oldest of the cache's own files beyond `keep`.
void evict(const std::string& folder, std::size_t keep) {
  std::vector<std::pair<std::int64_t, std::string>> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= std::char_traits<char>::length(kSuffix) || !name.ends_with(kSuffix)) continue;
    if (auto ms = storedMs(it->path().string())) files.emplace_back(*ms, it->path().string());
  }
  if (files.size() <= keep) return;
  // Pairs sort by time first, then by path, so the oldest come first. With 203 files and 200 to
  // keep, indexes 0, 1 and 2 are removed.
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i + keep < files.size(); ++i) fs::remove(files[i].second, ec);
}

}  // namespace

void FileCacheManager::setup(std::string cacheDir) {
  if (theInstance()) throw std::logic_error("the file cache is already set up");
  theInstance() = std::make_unique<FileCacheManager>(std::move(cacheDir));
}

FileCacheManager& FileCacheManager::instance() {
  if (!theInstance()) throw std::logic_error("the file cache is not set up");
  return *theInstance();
}

bool FileCacheManager::hasInstance() { return theInstance() != nullptr; }

FileCacheManager::FileCacheManager(std::string cacheDir, const platform::Clock& clock)
    : folder_((fs::path(cacheDir) / kCacheKey).string()), clock_(clock) {}

FileCacheManager::~FileCacheManager() { alive_.end(); }

platform::Task<std::optional<std::string>> FileCacheManager::getSingleFile(std::string url) {
  auto alive = alive_.watch();
  const std::string path = (fs::path(folder_) / fileNameOf(url)).string();
  // One reading serves both the age test and the new file's time, so a slow download counts
  // towards the file's age.
  const std::int64_t now = clock_.nowMs();
  auto probe = platform::WorkerPool::shared().run([path] { return storedMs(path); });
  const std::optional<std::int64_t> stored = co_await probe;
  if (!alive) co_return std::nullopt;
  // A file 59999 ms old is still served without a request; at 60000 ms it is fetched again.
  if (stored && now - *stored < kStalePeriodMs) co_return path;

  if (!http_) http_ = std::make_unique<platform::http::HttpClient>();
  auto fetch = http_->get(url);
  const platform::http::Response response = co_await fetch;
  if (!alive) co_return std::nullopt;
  if (!response.isSuccess()) {
    if (stored) co_return path;  // stale, but better than nothing
    co_return std::nullopt;
  }
  // The job owns copies of all it needs and does not touch the cache object, which may be
  // destroyed while the worker runs. For the same reason the lines after the wait use locals only.
  auto job = [folder = folder_, path, bytes = response.body, now] {
    const bool written = writeFile(folder, path, bytes, now);
    if (written) evict(folder, kMaxObjects);
    return written;
  };
  auto store = platform::WorkerPool::shared().run(std::move(job));
  const bool written = co_await store;
  if (!written) co_return std::nullopt;
  co_return path;
}

}  // namespace brenmoor
