/*
 * Builds paths inside the data folder, lists what lies there, and runs the blocking file work as
 * jobs on the shared worker pool. Requests by airport first await the navigation database for the
 * folder name, then pass it to the helpers that take a folder, where the component check is made.
 * A folder that cannot be opened lists as empty, while a failed delete or write throws inside its
 * job and so fails the task.
 */
#include "brenmoor/core/path_utils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include "brenmoor/core/constants.h"
#include "brenmoor/data/main_database_helper.h"
#include "platform/async/worker.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

namespace fs = std::filesystem;

namespace brenmoor {

namespace {

// The result keeps its dot: "Map.PNG" gives ".png". A file named just ".txt" has no extension for
// std::filesystem and gives "". Only ASCII letters are folded, so the locale has no influence.
std::string lowerExtension(std::string_view path) {
  std::string ext = fs::path(std::string(path)).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return ext;
}

// Base names (last extension removed) of a folder's entries, files and folders alike; none when the
// folder cannot be read.
std::vector<std::string> stemsIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return {};
    names.push_back(it->path().stem().string());
  }
  return names;
}

}  // namespace

// Refuses ".." anywhere, so "a..b" fails as well, and a NUL character, at which a C string path
// would end early.
bool PathUtils::isSafeComponent(std::string_view name) {
  return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool PathUtils::isCsupName(std::string_view name) { return name.starts_with("CSUP"); }

// The name alone picks the top folder: with folder "BOS", "CSUP-1" becomes afd/BOS/CSUP-1.png and
// "ILS 4" becomes plates/BOS/ILS 4.png. Whether the picture exists is not checked, so a non-empty
// result may still name no file.
std::string PathUtils::platePathInFolder(const std::string& dataDir, const std::string& folder,
                                         const std::string& name) {
  if (!isSafeComponent(folder) || !isSafeComponent(name)) return "";
  const char* top = isCsupName(name) ? kCsupFolder : kPlatesFolder;
  return (fs::path(dataDir) / top / folder / (name + ".png")).string();
}

// Merges both top folders; when one of them has no such airport folder, the names of the other are
// still returned.
std::vector<std::string> PathUtils::listPlatesAndCSupSorted(const std::string& dataDir, const std::string& folder) {
  if (!isSafeComponent(folder)) return {};
  std::vector<std::string> all = stemsIn(fs::path(dataDir) / kPlatesFolder / folder);
  std::vector<std::string> csup = stemsIn(fs::path(dataDir) / kCsupFolder / folder);
  all.insert(all.end(), csup.begin(), csup.end());
  std::set<std::string> seen;
  std::vector<std::string> unique;
  for (auto& n : all) {
    // The set keeps its own copy of the name, so moving the original out does not disturb the test
    // for later duplicates.
    if (seen.insert(n).second) unique.push_back(std::move(n));
  }
  // std::string orders by unsigned character code: upper case before lower case, no folding.
  std::sort(unique.begin(), unique.end());
  return unique;
}

// The strings are taken by value because the coroutine still needs them after the database wait,
// when the caller's arguments may be gone. An empty folder name fails the component check and
// comes back as "".
platform::Task<std::string> PathUtils::getPlatePath(std::string dataDir, std::string airport, std::string name) {
  std::string folder = co_await data::MainDatabaseHelper::instance().getFaaName(airport);
  co_return platePathInFolder(dataDir, folder, name);
}

platform::Task<std::vector<std::string>> PathUtils::getPlatesAndCSupSorted(std::string dataDir, std::string airport) {
  std::string folder = co_await data::MainDatabaseHelper::instance().getFaaName(airport);
  // Built outside the co_await expression: g++ 12 destroys a lambda's captures twice there.
  auto job = [dataDir = std::move(dataDir), folder = std::move(folder)] { return listPlatesAndCSupSorted(dataDir, folder); };
  auto listing = platform::WorkerPool::shared().run(std::move(job));
  co_return co_await listing;
}

// Relies on the sorted order, in which "AIRPORT DIAGRAM" precedes a name such as "ILS 4". The test
// is for a substring, so "AIRPORT DIAGRAM-1" qualifies too. getPlatePath looks the folder up again
// from the airport.
platform::Task<std::optional<std::string>> PathUtils::getAirportDiagram(std::string dataDir, std::string airport) {
  std::vector<std::string> names = co_await getPlatesAndCSupSorted(dataDir, airport);
  // Only the first name is examined.
  if (names.empty() || names.front().find(kAirportDiagram) == std::string::npos) co_return std::nullopt;
  std::string path = co_await getPlatePath(dataDir, airport, names.front());
  if (path.empty()) co_return std::nullopt;
  co_return path;
}

platform::Task<std::vector<std::string>> PathUtils::getDocumentsNames(std::string folder) {
  return platform::WorkerPool::shared().run([folder = std::move(folder)] {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) return std::vector<std::string>{};
      std::string p = it->path().string();
      std::string ext = lowerExtension(p);
      // Entries are judged by extension alone, so a subfolder called "x.txt" is kept too. PDF
      // files are listed only while Constants::shouldShowPdf is set.
      bool keep = ext == ".txt" || ext == ".kml" || ext == ".geojson" || isPictureFile(p) ||
                  (Constants::shouldShowPdf && ext == ".pdf");
      if (keep) out.push_back(std::move(p));
    }
    return out;
  });
}

bool PathUtils::isJSONFile(std::string_view path) { return lowerExtension(path) == ".geojson"; }
bool PathUtils::isPdfFile(std::string_view path) { return lowerExtension(path) == ".pdf"; }
bool PathUtils::isTextFile(std::string_view path) { return lowerExtension(path) == ".txt"; }
bool PathUtils::isPictureFile(std::string_view path) {
  static const char* const kPictures[] = {".gif", ".webp", ".bmp", ".png", ".jpg", ".jpeg"};
  std::string ext = lowerExtension(path);
  return std::any_of(std::begin(kPictures), std::end(kPictures), [&](const char* e) { return ext == e; });
}

// Trailing slashes are dropped first, so "/a/b/" gives "b". One character is always left, and "/"
// therefore gives an empty name.
std::string PathUtils::filename(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

platform::Task<void> PathUtils::deleteFile(std::string path) {
  return platform::WorkerPool::shared().run([path = std::move(path)] {
    std::error_code ec;
    // remove returns false without setting an error code when nothing was there, so that case
    // needs its own exception.
    if (!fs::remove(path, ec)) {
      if (ec) throw fs::filesystem_error("cannot delete file", path, ec);
      throw fs::filesystem_error("cannot delete file", path, std::make_error_code(std::errc::no_such_file_or_directory));
    }
  });
}

std::string PathUtils::getLocalFilePath(const std::string& folder, const std::string& filename) {
  return (fs::path(folder) / (filename + ".zip")).string();
}

std::string PathUtils::trackFileName(const platform::Clock& clock) {
  return "track_" + platform::formatDateTime(clock.nowMs(), "yyyy_MMMM_dd@kk_mm_ss", true) + ".kml";
}

platform::Task<void> PathUtils::writeTrack(std::string folder, std::string kml, const platform::Clock& clock) {
  // The name is made before the job starts, so the worker never uses the clock reference.
  std::string path = (fs::path(folder) / trackFileName(clock)).string();
  return platform::WorkerPool::shared().run([path = std::move(path), kml = std::move(kml)] {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create track file " + path);
    out.write(kml.data(), static_cast<std::streamsize>(kml.size()));
    // Closing flushes the buffered text; the stream is tested only afterwards, so that a disk
    // error during the flush fails the task as well.
    out.close();
    if (!out) throw std::runtime_error("cannot write track file " + path);
  });
}

// Matches kNoDeletePattern by hand. In "tiles/12/7/x" the digits end at index 8, and "/7/"
// follows, so it matches; "tiles/3/10/x" does not, because "1" is followed by "0". The chart index
// may be empty, as in "tiles//5/x".
bool PathUtils::isNoDeletePath(std::string_view line) {
  constexpr std::string_view kTiles = "tiles/";
  if (!line.starts_with(kTiles)) return false;
  std::size_t i = kTiles.size();
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  // "/", one zoom digit 0..7, "/"; whatever follows.
  return i + 2 < line.size() && line[i] == '/' && line[i + 1] >= '0' && line[i + 1] <= '7' && line[i + 2] == '/';
}

}  // namespace brenmoor
