/*
 * Builds the list of viewable documents and brings chosen files into the data folder. The list
 * starts from the built-in web charts, to which make adds the user database and the user's files;
 * groups and inGroup filter it for display. For an import, kindOf decides how a chosen file is
 * treated, copyIn places an ordinary file, and replaceUserDatabase copies a database, checks the
 * copy and swaps it in. The checks share one convention: an empty optional means accepted, and a
 * text is the reason for refusal. File copying and the header check run on workers.
 */
#include "brenmoor/tools/documents.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "brenmoor/core/path_utils.h"
#include "brenmoor/data/user_database_helper.h"
#include "platform/async/worker.h"
#include "platform/db/database.h"
#include "platform/log/log.h"

namespace brenmoor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCandidateName = "user.db.import";

std::string _two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
// Pads to three digits: 6 gives "006", 48 gives "048" and 120 stays "120".
std::string _three(int v) { return std::string(v < 100 ? (v < 10 ? "00" : "0") : "") + std::to_string(v); }

}  // namespace

std::vector<Document> Documents::builtIn(const std::string& weatherBase, const std::string& radarBase) {
  std::vector<Document> d;
  const auto add = [&](std::string name, std::string base, const std::string& path, const char* group) {
    d.push_back({std::move(name), std::move(base) + path, group});
  };
  add("WPC Surface Analysis", weatherBase, "/data/products/progs/F000_wpc_sfc.gif", "WPC");
  for (int h : {6, 12, 18, 24, 30, 36, 48, 60, 72}) {
    add("WPC " + std::to_string(h) + "HR Prognostic", weatherBase,
        "/data/products/progs/F" + _three(h) + "_wpc_prog.gif", "WPC");
  }
  for (int h : {0, 6, 12, 18}) {
    add("SigWx Low Level " + _two(h) + "HR", weatherBase, "/data/products/swl/" + _two(h) + "_sigwx_lo_us.gif",
        "SigWx");
  }
  for (int h : {0, 6, 12, 18}) {
    add("SigWx Mid Level " + _two(h) + "HR", weatherBase, "/data/products/swm/" + _two(h) + "_sigwx_mid_nat.gif",
        "SigWx");
  }
  add("Radar", radarBase, "/ridge/standard/CONUS_loop.gif", "Misc.");
  add("SIGMETs", weatherBase, "/data/products/sigmet/sigmet_all.gif", "Misc.");
  // Three kinds at five hours give fifteen entries; Tango at 3 is "AIRMET Tango 03HR" with the
  // file F03_gairmet_tango_us.gif.
  for (const auto& [kind, file] : {std::pair{"Tango", "tango"}, {"Sierra", "sierra"}, {"Zulu", "zulu-f"}}) {
    for (int h : {0, 3, 6, 9, 12}) {
      add(std::string("AIRMET ") + kind + " " + _two(h) + "HR", weatherBase,
          "/data/products/gairmet/F" + _two(h) + "_gairmet_" + file + "_us.gif",
          (std::string("AIRMET ") + kind).c_str());
    }
  }
  for (const auto& [kind, file] : {std::pair{"Surface Forecast", "sfc"}, {"Clouds Forecast", "clouds"}}) {
    for (int h : {3, 6, 9, 12, 15, 18}) {
      add(std::string(kind) + " " + _two(h) + "H", weatherBase,
          "/data/products/gfa/F" + _two(h) + "_gfa_" + file + "_us.png", kind);
    }
  }
  for (int h : {6, 12}) {
    for (int ft : {5000, 10000, 18000, 24000, 30000}) {
      // The file name carries the height in hundreds of feet: 5000 at hour 6 gives
      // F06_wind_050_b1.gif, and 30000 gives 300.
      add("Winds/Temp " + std::to_string(ft) + " " + _two(h) + "HR", weatherBase,
          "/data/products/fax/F" + _two(h) + "_wind_" + _three(ft / 100) + "_b1.gif", "Winds/Temp");
    }
  }
  return d;
}

std::vector<Document> Documents::make(std::vector<Document> builtIn, const std::string& dataDir,
                                      const std::vector<std::string>& files) {
  std::vector<Document> d = std::move(builtIn);
  d.push_back({kUserData, (fs::path(dataDir) / data::UserDatabaseHelper::kFileName).string(), kUserDocs});
  for (const auto& f : files) d.push_back({PathUtils::filename(f), f, kUserDocs});
  return d;
}

std::vector<std::string> Documents::groups(const std::vector<Document>& documents) {
  // The entry for all documents comes first, then each group once, in the order in which the
  // documents first mention it.
  std::vector<std::string> out{kAll};
  for (const auto& d : documents) {
    if (std::find(out.begin(), out.end(), d.group) == out.end()) out.push_back(d.group);
  }
  return out;
}

std::vector<Document> Documents::inGroup(const std::vector<Document>& documents, const std::string& group) {
  if (group == kAll) return documents;
  std::vector<Document> out;
  for (const auto& d : documents) {
    if (d.group == group) out.push_back(d);
  }
  return out;
}

// Import.

bool DocumentImport::isReserved(std::string_view name, const std::vector<std::string>& reserved) {
  for (const char* base : {"main.db", "weather.db", data::UserDatabaseHelper::kFileName, kBackupName, kCandidateName}) {
    // SQLite keeps its journal, write-ahead log and shared memory beside a database under these
    // suffixes. A file imported under such a name could be taken for part of a live database, so
    // the companions are reserved with the base names.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
      if (name == std::string(base) + suffix) return true;
    }
  }
  return std::find(reserved.begin(), reserved.end(), name) != reserved.end();
}

DocumentImport::Kind DocumentImport::kindOf(const std::string& chosenPath, const std::string& dataDir,
                                            const std::vector<std::string>& reserved) {
  const std::string name = PathUtils::filename(chosenPath);
  std::error_code ec;
  const fs::path destination = fs::path(dataDir) / name;
  // This test comes first so that a file already in the data folder is not imported over itself.
  // equivalent compares the files and not the spelling of the paths, so a link to the same file
  // counts too. With the error code, a failed lookup reads as false and does not throw.
  if (fs::exists(destination, ec) && fs::equivalent(chosenPath, destination, ec)) return Kind::Itself;
  // The user database's name is on the reserved list as well, so this line must precede the
  // refusal or no database could be imported.
  if (name == data::UserDatabaseHelper::kFileName) return Kind::UserDatabase;
  if (!PathUtils::isSafeComponent(name) || isReserved(name, reserved)) return Kind::Refused;
  return Kind::Copy;
}

namespace {

// Copies `from` to `to` through a temporary file in the same folder, then renames it over `to`.
void _copyReplacing(const std::string& from, const fs::path& to) {
  // Being in the same folder keeps the temporary file on the same file system as the target, so
  // the rename replaces it in one step and no half-copied file appears under the final name.
  std::string temporary = (to.parent_path() / ".import-XXXXXX").string();
  const int fd = g_mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error("cannot make a file in " + to.parent_path().string());
  ::close(fd);
  try {
    // g_mkstemp has already created the file, and copy_file would fail on an existing target
    // without overwrite_existing.
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, to);
  } catch (...) {
    // The error code keeps a failed clean-up from throwing in place of the original exception,
    // which is passed on.
    std::error_code ec;
    fs::remove(temporary, ec);
    throw;
  }
}

}  // namespace

platform::Task<void> DocumentImport::copyIn(std::string chosenPath, std::string dataDir) {
  auto job = [chosenPath = std::move(chosenPath), dataDir = std::move(dataDir)] {
    _copyReplacing(chosenPath, fs::path(dataDir) / PathUtils::filename(chosenPath));
  };
  auto copying = platform::WorkerPool::shared().run(std::move(job));
  co_await copying;
}

namespace {

// The tables of each schema version the program reads (1 to 3; an older file is upgraded on open).
std::vector<std::string> _tablesOf(int version) {
  std::vector<std::string> t{"settings", "recent", "plan", "wnb", "checklist", "aircraft"};
  // The sets build on each other: version 1 needs six tables, version 2 seven and version 3 eight.
  if (version >= 2) t.push_back("sketch");
  if (version >= 3) t.push_back("elevation");
  return t;
}

std::optional<std::string> _checkHeader(const std::string& path) {
  char header[16] = {};
  std::ifstream in(path, std::ios::binary);
  // The literal has 15 characters, and its closing zero is the 16th byte compared, as in the
  // SQLite format. A file shorter than 16 bytes fails the read; this also turns away an empty
  // file, which SQLite itself would open as an empty database.
  if (!in.read(header, sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0) {
    return "it is not a database";
  }
  return std::nullopt;
}

// Opened read-only and read on the database thread, like every other statement.
platform::Task<std::optional<std::string>> _checkOpened(std::string path) {
  // Declared outside the try block so that the connection is still at hand for the close at the
  // end.
  std::shared_ptr<platform::db::Database> db;
  try {
    auto opening = platform::db::Database::open(path, platform::db::OpenMode::ReadOnly);
    db = co_await opening;
  } catch (const std::exception&) {
    platform::log::exception("opening a user database to import", std::current_exception());
    co_return std::string("it cannot be opened");
  }
  std::optional<std::string> reason;
  try {
    auto check = db->withConnection([](platform::db::Connection& c) -> std::optional<std::string> {
      const auto integrity = c.query("PRAGMA integrity_check");
      // integrity_check answers a sound database with the single row "ok"; more rows, or another
      // text, describe damage.
      if (integrity.size() != 1 || platform::db::asText(integrity.front(), "integrity_check") != "ok") {
        return std::string("it is damaged");
      }
      const int version = c.userVersion();
      // The range is tested before the tables because _tablesOf only knows the versions in use. A
      // file whose version was never set reports 0 and is refused here, as is one from a newer
      // schema.
      if (version < 1 || version > data::UserDatabaseHelper::kVersion) {
        return "its version " + std::to_string(version) + " is not one this program reads";
      }
      std::set<std::string> tables;
      for (const auto& row : c.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
        if (auto name = platform::db::asText(row, "name")) tables.insert(*name);
      }
      for (const auto& t : _tablesOf(version)) {
        // Only missing tables lead to refusal; extra ones pass.
        if (!tables.count(t)) return "it has no table " + t;
      }
      return std::nullopt;
    });
    reason = co_await check;
  } catch (const std::exception&) {
    platform::log::exception("checking a user database to import", std::current_exception());
    // A query that throws becomes a reason instead of leaving the coroutine, so the close below is
    // still reached.
    reason = "it is damaged";
  }
  // The close stands after the handlers, since co_await is not allowed inside a catch block; both
  // outcomes pass through it.
  auto closing = db->close();
  co_await closing;
  co_return reason;
}

}  // namespace

platform::Task<std::optional<std::string>> DocumentImport::checkUserDatabase(std::string path) {
  // The path is copied into the job because it is needed again for the second check.
  auto job = [path] { return _checkHeader(path); };
  auto header = platform::WorkerPool::shared().run(std::move(job));
  auto reason = co_await header;
  // The cheap look at the header comes first, so a file that is plainly something else never
  // reaches the database layer.
  if (reason) co_return reason;
  auto opened = _checkOpened(std::move(path));
  co_return co_await opened;
}

platform::Task<std::optional<std::string>> DocumentImport::replaceUserDatabase(std::string chosenPath,
                                                                               std::string dataDir,
                                                                               data::UserDatabaseHelper& database) {
  const std::string candidate = (fs::path(dataDir) / kCandidateName).string();
  // The file is copied before it is checked, so the bytes examined are the ones swapped in, even
  // if the chosen file changes meanwhile.
  auto copy = [chosenPath, candidate] { _copyReplacing(chosenPath, candidate); };
  auto copying = platform::WorkerPool::shared().run(std::move(copy));
  co_await copying;
  auto checking = checkUserDatabase(candidate);
  const std::optional<std::string> reason = co_await checking;
  if (reason) {
    std::error_code ec;
    // A refused candidate is removed again; the user database has not been touched at this point.
    fs::remove(candidate, ec);
    co_return reason;
  }
  // The swap is left to the database helper, which gets the checked candidate and a backup path in
  // the same folder.
  auto swapping = database.replaceFile(candidate, (fs::path(dataDir) / kBackupName).string());
  co_await swapping;
  co_return std::nullopt;
}

}  // namespace brenmoor
