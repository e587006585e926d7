/*
 * Turns tile keys into hashed file names and does the blocking file work on them, with no index in
 * memory: the folder itself is the state. write stamps a temporary file and renames it to the path
 * that read later opens, and read judges age from that stamp through isStale. purgeStale and clear
 * walk the folder through removeMatching, each with its own test of what may go. The async calls
 * run these two on a worker against a copy of the store.
 */
#include "platform/map/tile_store.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>

#include "platform/async/worker.h"

namespace platform::map {

namespace {

constexpr std::string_view kSuffix = ".tile";
constexpr std::string_view kTempMark = ".tile.tmp";
// A temporary file this old belongs to no write still running.
constexpr std::int64_t kTempMaxAgeMs = 10 * 60 * 1000;

// Looks at the first n characters only, so a longer name passes and the caller must check the
// rest. A true result also means the name is long enough for substr(n).
bool isHexName(std::string_view name, std::size_t n) {
  if (name.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!g_ascii_isxdigit(name[i])) return false;
  }
  return true;
}

bool isTileFile(std::string_view name) { return name.size() == 64 + kSuffix.size() && isHexName(name, 64) && name.substr(64) == kSuffix; }
// A prefix match: whatever write appends after the mark (process id and serial) is accepted.
bool isTempFile(std::string_view name) { return isHexName(name, 64) && name.substr(64, kTempMark.size()) == kTempMark; }

std::optional<std::int64_t> modifiedMs(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Splits milliseconds into seconds and nanoseconds: 1500 becomes 1 s and 500000000 ns.
bool setModifiedMs(const std::string& path, std::int64_t ms) {
  struct timespec times[2];
  times[0].tv_sec = ms / 1000;
  times[0].tv_nsec = (ms % 1000) * 1000000;
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// A folder that cannot be opened counts as empty, and a file that could not be removed is not
// counted.
template <typename F>
std::size_t removeMatching(const std::string& folder, F shouldRemove) {
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return 0;
  std::size_t removed = 0;
  while (const gchar* name = g_dir_read_name(dir)) {
    const std::string path = folder + G_DIR_SEPARATOR_S + name;
    if (shouldRemove(std::string_view(name), path) && g_remove(path.c_str()) == 0) ++removed;
  }
  g_dir_close(dir);
  return removed;
}

}  // namespace

TileStore::TileStore(std::string folder, std::optional<std::int64_t> stalePeriodMs, const Clock& clock)
    : folder_(std::move(folder)), stalePeriodMs_(stalePeriodMs), clock_(clock) {
  g_mkdir_with_parents(folder_.c_str(), 0700);
}

std::shared_ptr<TileStore> TileStore::open(std::string folder, std::optional<std::int64_t> stalePeriodMs,
                                           const Clock& clock) {
  auto store = std::make_shared<TileStore>(std::move(folder), stalePeriodMs, clock);
  (void)store->purgeStaleAsync();
  return store;
}

// The digest is 64 hex digits, the length isTileFile and isTempFile expect; another hash here
// would hide the files from purgeStale and clear.
std::string TileStore::pathFor(std::string_view key) const {
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
  std::string path = folder_ + G_DIR_SEPARATOR_S + sum + std::string(kSuffix);
  g_free(sum);
  return path;
}

// The limit itself is still fresh: with a period of 1000, a tile stored at 5000 is fresh at 6000
// and stale at 6001.
bool TileStore::isStale(std::int64_t storedMs, std::int64_t nowMs) const {
  return stalePeriodMs_ && nowMs - storedMs > *stalePeriodMs_;
}

std::optional<TileStore::Entry> TileStore::read(std::string_view key, std::int64_t nowMs) const {
  const std::string path = pathFor(key);
  const auto stored = modifiedMs(path);
  if (!stored) return std::nullopt;
  gchar* contents = nullptr;
  gsize length = 0;
  // The file may vanish after the time was read, for instance through a purge on a worker; that is
  // a plain miss.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return std::nullopt;
  Entry e{std::string(contents, length), isStale(*stored, nowMs)};
  g_free(contents);
  return e;
}

bool TileStore::write(std::string_view key, std::string_view bytes, std::int64_t nowMs) const {
  // Shared by all stores in the process; with the process id it keeps two writers of one key off
  // the same temporary file.
  static std::atomic<unsigned> serial{0};
  const std::string path = pathFor(key);
  const std::string temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  g_mkdir_with_parents(folder_.c_str(), 0700);
  if (!g_file_set_contents(temp.c_str(), bytes.data(), gssize(bytes.size()), nullptr)) return false;
  // The time is set before the rename, so the tile never appears under its final name with the
  // disk's own time.
  if (!setModifiedMs(temp, nowMs) || g_rename(temp.c_str(), path.c_str()) != 0) {
    g_remove(temp.c_str());
    return false;
  }
  return true;
}

std::size_t TileStore::purgeStale(std::int64_t nowMs) const {
  return removeMatching(folder_, [&](std::string_view name, const std::string& path) {
    // Tested before the stale period, so left-overs go even from a store whose tiles never expire.
    if (isTempFile(name)) {
      const auto t = modifiedMs(path);
      return t && nowMs - *t > kTempMaxAgeMs;
    }
    if (!isTileFile(name) || !stalePeriodMs_) return false;
    const auto t = modifiedMs(path);
    return t && isStale(*t, nowMs);
  });
}

// Temporary files stay, so a write under way can still put its tile in place afterwards.
std::size_t TileStore::clear() const {
  return removeMatching(folder_, [](std::string_view name, const std::string&) { return isTileFile(name); });
}

Task<std::size_t> TileStore::purgeStaleAsync() {
  const std::int64_t now = clock_.nowMs();
  // The job keeps copies of what it needs, so the store may go away meanwhile.
  TileStore copy(*this);
  return WorkerPool::shared().run([copy, now] { return copy.purgeStale(now); });
}

Task<std::size_t> TileStore::clearAsync() {
  TileStore copy(*this);
  return WorkerPool::shared().run([copy] { return copy.clear(); });
}

}  // namespace platform::map
