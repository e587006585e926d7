/*
 * Runs one read as two awaited steps, recent airports before plates, because the airport whose
 * plates are listed may come from the recent ones. sourcesOf captures the storage by reference, so
 * the storage must outlive the sources and the reads made with them. getAll fills a copy and
 * returns it, leaving the object it was called on unchanged.
 */
#include "brenmoor/plates/plates_future.h"

#include <set>
#include <utility>

#include "brenmoor/core/path_utils.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/user_database_helper.h"
#include "platform/db/database.h"

namespace brenmoor {

namespace {

platform::Task<std::vector<std::string>> recentAirportIds(data::UserDatabaseHelper& database) {
  auto query = database.getRecentAirports();
  auto rows = co_await query;
  std::vector<std::string> ids;
  for (const auto& row : rows) {
    // A row that gives no text here is skipped, so there can be fewer ids than rows.
    if (auto id = platform::db::asText(row, "LocationID")) ids.push_back(std::move(*id));
  }
  co_return ids;
}

}  // namespace

PlatesFuture::Sources PlatesFuture::sourcesOf(Storage& storage) {
  return Sources{
      [&storage] { return recentAirportIds(storage.userDatabase()); },
      [&storage](std::string airport) { return PathUtils::getPlatesAndCSupSorted(storage.dataDir, std::move(airport)); },
  };
}

PlatesFuture::PlatesFuture(std::string a) : airport(std::move(a)) {}

platform::Task<PlatesFuture> PlatesFuture::getAll(Sources sources) const {
  PlatesFuture read = *this;
  auto recent = sources.recentAirports();
  std::vector<std::string> ids = co_await recent;
  // The current plate airport first; without one, the newest recent airport becomes it.
  if (!read.airport.empty()) {
    ids.insert(ids.begin(), read.airport);
  } else if (!ids.empty()) {
    read.airport = ids.front();
  }
  std::set<std::string> seen;
  read.airports.clear();
  // The first occurrence keeps its place: current B with recents A, B becomes B, A, B and ends as
  // B, A.
  for (auto& id : ids) {
    if (seen.insert(id).second) read.airports.push_back(std::move(id));
  }
  // This also runs with an empty name, when there is neither a current nor a recent airport.
  auto listing = sources.plates(read.airport);
  read.plates = co_await listing;
  co_return read;
}

std::uint32_t _getPlateColor(std::string_view name) {
  struct Kind {
    std::string_view prefix;
    std::uint32_t color;
  };
  static constexpr Kind kKinds[] = {
      {"APD", 0xFF4CAF50},   // green
      {"CSUP", 0xFF2196F3},  // blue
      {"DP", 0xFFFF4081},    // pink accent
      {"IAP", 0xFFE040FB},   // purple accent
      {"STAR", 0xFF00BCD4},  // cyan
      {"MIN", 0xFF795548},   // brown
      {"HOT", 0xFFF44336},   // red
      {"LAH", 0xFFF44336},   // red
  };
  // No prefix here begins another one, so the order of the table does not affect the result.
  for (const auto& kind : kKinds) {
    if (name.starts_with(kind.prefix)) return kind.color;
  }
  return 0xFF9E9E9E;  // grey
}

}  // namespace brenmoor
