// Fuzz harness: a downloaded archive and an item's manifest, the two outside inputs of a download.
// As a manifest, every line goes through the path rule and the deletion plan: what they give lies
// inside the data folder and is one of the lines. As an archive, it is unpacked into a private
// staging folder: whatever it holds, every file written is a regular file inside that folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "brenmoor/download/archive_unpacker.h"
#include "brenmoor/download/download_paths.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"

namespace {

namespace fs = std::filesystem;

void require(bool ok, const char* what, std::string_view input) {
  fuzzRequire(ok, "download_archive_fuzz", what, input);
}

// A private folder, removed at exit; in memory where the system offers it.
char folderName[64];

void removeFolder() {
  std::error_code ec;
  fs::remove_all(folderName, ec);
}

std::string folder() {
  if (folderName[0] == 0) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(folderName, sizeof folderName, "%s/download_archive_fuzz.XXXXXX", base);
    if (!mkdtemp(folderName)) std::abort();
    std::atexit(removeFolder);
  }
  return folderName;
}

bool isInside(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

void asManifest(std::string_view bytes) {
  const auto lines = brenmoor::DownloadPaths::splitLines(bytes);
  brenmoor::DeletionPlan plan;
  std::set<std::string> listed;
  for (const auto& line : lines) {
    require(line.find_first_of("\r\n") == std::string::npos, "a line holds a line end", bytes);
    if (auto path = brenmoor::DownloadPaths::inside(line)) {
      require(isInside(*path), "a path that leaves the folder", bytes);
      listed.insert(*path);
      plan.add(*path);
    }
  }
  if (!lines.empty()) plan.keep(lines.front());
  for (const auto& p : plan.paths()) require(listed.contains(p), "a planned path that no line names", bytes);
}

void asArchive(std::string_view bytes) {
  const std::string zip = folder() + "/archive.zip";
  const std::string staging = folder() + "/staging";
  {
    std::ofstream out(zip, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  try {
    const auto staged = brenmoor::ArchiveUnpacker::unpack(zip, staging);
    for (const auto& f : staged.files) require(isInside(f), "a written file outside the folder", bytes);
  } catch (const brenmoor::ArchiveError& e) {
    // A damaged archive says why; what it wrote is checked below all the same.
    require(*e.what() != '\0', "an archive error without a reason", bytes);
  }
  std::error_code ec;
  if (fs::exists(staging, ec)) {
    for (const auto& e : fs::recursive_directory_iterator(staging, ec)) {
      const auto status = fs::symlink_status(e.path(), ec);
      require(fs::is_regular_file(status) || fs::is_directory(status), "a written entry that is no plain file",
              bytes);
    }
  }
  fs::remove_all(staging, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  asManifest(bytes);
  asArchive(bytes);
  return 0;
}
