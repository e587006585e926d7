// Fuzz harness: a downloaded item's manifest file through the installed-cycle reader, the cycle it
// names through the cycle checks and date ranges, and its file lines through the uninstall rule and,
// as names, the path guard of plate folders. The file lives in a private temporary folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/core/path_utils.h"
#include "fuzz/driver/fuzz_harness.h"
#include "fuzz/fuzz_require.h"
#include "platform/text/utf8.h"

namespace {

void require(bool ok, const char* what, std::string_view input) { fuzzRequire(ok, "chart_manifest_fuzz", what, input); }

// A private folder, removed at exit; in memory where the system offers it (a manifest is written
// for every input).
char folderName[64];

void removeFolder() {
  std::remove((std::string(folderName) + "/NE_SEC").c_str());
  rmdir(folderName);
}

std::string folder() {
  if (folderName[0] == 0) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(folderName, sizeof folderName, "%s/chart_manifest_fuzz.XXXXXX", base);
    if (!mkdtemp(folderName)) std::abort();
    std::atexit(removeFolder);
  }
  return folderName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(folder() + "/NE_SEC", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string cycle = brenmoor::ChartCatalogue::readInstalledCycle(folder(), "NE_SEC");
  require(cycle.find_first_of("\r\n") == std::string::npos, "the cycle holds a line end", bytes);
  require(bytes.substr(0, cycle.size()) == cycle, "the cycle is not the first line", bytes);
  require(platform::text::isValidUtf8(cycle), "the cycle is not UTF-8", bytes);

  for (const char* current : {"2401", "2413", "2501", "0000"}) {
    (void)brenmoor::ChartCatalogue::isCycleExpired(cycle, current);
    (void)brenmoor::FaaDates::isLaterCycle(cycle, current);
  }
  const std::string range = brenmoor::FaaDates::getVersionRange(cycle);
  require(range.empty() || (range.front() == '(' && range.back() == ')'), "a range without its brackets", bytes);
  const std::string next = brenmoor::FaaDates::getNextCycle(cycle);
  require(next.size() == 4, "a next cycle that is no cycle name", bytes);

  for (std::size_t start = 0; start < bytes.size();) {
    const auto eol = bytes.find('\n', start);
    const std::string line(bytes.substr(start, eol == std::string_view::npos ? eol : eol - start));
    start = eol == std::string_view::npos ? bytes.size() : eol + 1;
    if (brenmoor::PathUtils::isNoDeletePath(line)) {
      require(line.starts_with("tiles/"), "a kept path outside the tiles", bytes);
    }
    const std::string path = brenmoor::PathUtils::platePathInFolder("/data", line, line);
    if (!path.empty()) {
      require(path.find("/../") == std::string::npos && path.starts_with("/data/"), "a plate path outside the data",
              bytes);
      require(brenmoor::PathUtils::filename(path) == line + ".png", "a plate path of another name", bytes);
    }
  }
  return 0;
}
