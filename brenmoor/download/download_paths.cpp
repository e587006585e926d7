/*
 * Reads manifests and decides which of their paths may be deleted. A manifest's first line is its
 * cycle and the rest are paths, each passed through inside() before use. A DeletionPlan is filled
 * in a fixed order: add() the candidates, then keep() what must stay, then ask for paths(). Other
 * items' manifests are streamed line by line and not held in memory.
 */
#include "brenmoor/download/download_paths.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "brenmoor/data/user_database_helper.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace {

namespace fs = std::filesystem;

// Calls fn with each line of the file, read in pieces (a manifest of tiles may be large). False
// when the file cannot be opened or read.
bool forEachLine(const fs::path& file, const std::function<void(std::string_view)>& fn) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  // Kept outside the read loop, so a CR LF split between two pieces still ends one line: "a\r" and
  // then "\nb" give "a" and "b".
  bool afterCr = false;
  char buffer[64 * 1024];
  // The last read usually falls short and sets the fail state, yet still delivers bytes; gcount()
  // lets that piece through.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const std::string_view piece(buffer, static_cast<std::size_t>(in.gcount()));
    for (char c : piece) {
      if (c == '\n' && afterCr) {
        afterCr = false;  // the LF of a CR LF
        continue;
      }
      afterCr = c == '\r';
      if (c == '\n' || c == '\r') {
        fn(line);
        line.clear();
      } else {
        line.push_back(c);
      }
    }
  }
  // Reaching the end of the file is normal; bad() singles out a real read error. Lines read before
  // it have already gone to `fn`.
  if (in.bad()) return false;
  if (!line.empty()) fn(line);
  return true;
}

}  // namespace

// Builds a plain relative path from the parts: "a//./b/" becomes "a/b", while "/a" and "a/../b"
// give none. A ".." is refused outright, even where it would stay inside the folder.
std::optional<std::string> DownloadPaths::inside(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  // A name such as "." leaves nothing over; joined to the data folder it would mean the folder
  // itself, and remove_all would empty it.
  if (out.empty() || isUserData(out)) return std::nullopt;
  return out;
}

// Matches by prefix, so files beside the database whose names begin with its name are covered too,
// but just at the top level of the data folder.
bool DownloadPaths::isUserData(std::string_view relative) {
  return relative.find('/') == std::string_view::npos && relative.starts_with(data::UserDatabaseHelper::kFileName);
}

std::vector<std::string> DownloadPaths::splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      // Skips the LF of a CR LF, so "a\r\n\nb" gives "a", an empty line and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::optional<std::vector<std::string>> DownloadPaths::readManifest(const std::string& dataDir,
                                                                    const std::string& item) {
  std::vector<std::string> lines;
  try {
    if (!forEachLine(fs::path(dataDir) / item, [&](std::string_view line) { lines.emplace_back(line); })) {
      platform::log::debug("no readable manifest of " + item);
      return std::nullopt;
    }
  } catch (...) {
    platform::log::exception("reading the manifest of " + item, std::current_exception(), true);
    return std::nullopt;
  }
  return lines;
}

std::vector<std::string> DownloadPaths::listedPaths(const std::vector<std::string>& manifestLines) {
  std::vector<std::string> paths;
  // Starts at 1 to pass over the cycle; an empty manifest gives no paths.
  for (std::size_t i = 1; i < manifestLines.size(); ++i) {
    if (auto path = inside(manifestLines[i])) paths.push_back(std::move(*path));
  }
  return paths;
}

void DeletionPlan::add(std::string path) {
  if (candidates_.insert(path).second) order_.push_back(std::move(path));
}

// Marks candidates already added, so calls to add() must come first.
void DeletionPlan::keep(std::string_view path) {
  // The path itself, then each folder above it: "tiles/0/8/1.webp", "tiles/0/8", "tiles/0", "tiles".
  for (std::string_view p = path; !p.empty();) {
    if (auto found = candidates_.find(p); found != candidates_.end()) kept_.insert(*found);
    const std::size_t slash = p.rfind('/');
    if (slash == std::string_view::npos) break;
    p = p.substr(0, slash);
  }
}

void DeletionPlan::keepListedByOthers(const std::string& dataDir, const std::vector<std::string>& items,
                                      const std::string& except) {
  // With nothing to delete, no other manifest needs reading.
  if (candidates_.empty()) return;
  for (const auto& item : items) {
    if (item == except) continue;
    bool first = true;
    bool installed = false;
    try {
      // An item without a manifest file makes this return false, which is ignored: it is not
      // installed and keeps nothing.
      forEachLine(fs::path(dataDir) / item, [&](std::string_view line) {
        if (first) {
          first = false;
          installed = !line.empty();  // a manifest without a cycle installs nothing
          return;
        }
        if (!installed) return;
        if (auto path = DownloadPaths::inside(line)) keep(*path);
      });
    } catch (...) {
      // What cannot be read keeps nothing; the uninstall then removes shared data too.
      platform::log::exception("reading the manifest of " + item, std::current_exception(), true);
    }
  }
}

// Gives the surviving candidates in the order they were first added.
std::vector<std::string> DeletionPlan::paths() const {
  std::vector<std::string> out;
  for (const auto& p : order_) {
    if (!kept_.contains(p)) out.push_back(p);
  }
  return out;
}

}  // namespace brenmoor
