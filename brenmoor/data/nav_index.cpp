#include "brenmoor/data/nav_index.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <string_view>

#include "brenmoor/data/main_database_statements.h"
#include "platform/log/log.h"

namespace brenmoor::data {

using platform::db::Connection;
using platform::db::DbError;

namespace {

constexpr const char* kTableNames[NavIndex::kTables] = {"airports", "nav", "fix"};

// A statement stepped by hand: the tables hold tens of thousands of rows, read once.
class Reader {
 public:
  Reader(Connection& c, const std::string& sql) : db_(c.handle()) {
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st_, nullptr) != SQLITE_OK || !st_) {
      throw DbError("indexing the navigation database: " + std::string(sqlite3_errmsg(db_)));
    }
  }
  ~Reader() { sqlite3_finalize(st_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool next() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) throw DbError("indexing the navigation database: " + std::string(sqlite3_errmsg(db_)));
    return false;
  }
  int type(int column) const { return sqlite3_column_type(st_, column); }
  std::int64_t integer(int column) const { return sqlite3_column_int64(st_, column); }
  double real(int column) const { return sqlite3_column_double(st_, column); }
  std::string_view text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(st_, column))) : std::string_view();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

enum class Affinity { Integer, Text, Blob, Real, Numeric };

// SQLite's affinity of a declared column type.
Affinity affinityOf(std::string type) {
  for (char& ch : type) ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
  if (has("INT")) return Affinity::Integer;
  if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
  if (has("BLOB") || type.empty()) return Affinity::Blob;
  if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
  return Affinity::Numeric;
}

// The declared affinities of the named columns of a table; throws when one is missing.
std::vector<Affinity> affinities(Connection& c, const std::string& table, const std::vector<std::string>& columns) {
  std::vector<std::optional<Affinity>> found(columns.size());
  Reader r(c, "PRAGMA table_info(" + table + ")");
  while (r.next()) {
    const std::string_view name = r.text(1);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] == name) found[i] = affinityOf(std::string(r.text(2)));
    }
  }
  std::vector<Affinity> out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!found[i]) throw DbError("indexing the navigation database: no column " + table + "." + columns[i]);
    out.push_back(*found[i]);
  }
  return out;
}

char folded(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch; }

bool plainAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

bool isNumber(int type) { return type == SQLITE_INTEGER || type == SQLITE_FLOAT; }

double measureOf(double lat, double lon, const Coordinate& p, double k) {
  // As the statements compute it, operation by operation.
  const double dl = lon - p.longitude, dp = lat - p.latitude;
  return dl * dl * k + dp * dp;
}

// A little more than `limit`, so that rounding never leaves out a row the statement keeps.
double loosened(double limit) { return limit * (1 + 1e-9) + 1e-12; }

}  // namespace

// One table's identifiers, in the order of their upper-case form; each with the rank of its row in
// the identifier order (rows alike in the order's columns share a rank).
struct NavIndex::Identifiers {
  struct Entry {
    std::uint32_t offset, length;
    std::uint32_t rank;
    std::int64_t rowid;
  };
  std::string raw, upper;  // the identifiers one after another, as written and upper-cased
  std::vector<Entry> entries;

  std::string_view upperOf(const Entry& e) const { return std::string_view(upper).substr(e.offset, e.length); }
  std::string_view rawOf(const Entry& e) const { return std::string_view(raw).substr(e.offset, e.length); }
};

// Points in cells of a regular grid over their bounding box, cell by cell.
struct NavIndex::Grid {
  struct Item {
    double lat, lon;
    std::int64_t rowid;
    std::int64_t length;  // the longest runway, for airports
    std::uint8_t table;
  };

  explicit Grid(std::vector<Item> all) {
    if (all.empty()) return;
    double minLat = INFINITY, maxLat = -INFINITY, minLon = INFINITY, maxLon = -INFINITY;
    for (const Item& i : all) {
      minLat = std::min(minLat, i.lat), maxLat = std::max(maxLat, i.lat);
      minLon = std::min(minLon, i.lon), maxLon = std::max(maxLon, i.lon);
    }
    constexpr double kPerCell = 8;
    constexpr int kMaxSide = 2048;
    const double spanLat = maxLat - minLat, spanLon = maxLon - minLon;
    cell = std::sqrt(std::max(spanLat, 1e-3) * std::max(spanLon, 1e-3) * kPerCell / double(all.size()));
    cell = std::max({cell, 1e-3, spanLat / (kMaxSide - 1), spanLon / (kMaxSide - 1)});
    lat0 = minLat, lon0 = minLon;
    cols = int(spanLon / cell) + 1, rows = int(spanLat / cell) + 1;
    start.assign(std::size_t(cols) * rows + 1, 0);
    for (const Item& i : all) ++start[cellOf(i.lat, i.lon) + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    items.resize(all.size());
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (const Item& i : all) items[fill[cellOf(i.lat, i.lon)]++] = i;
  }

  int colOf(double lon) const { return int(std::clamp(std::floor((lon - lon0) / cell), 0.0, double(cols - 1))); }
  int rowOf(double lat) const { return int(std::clamp(std::floor((lat - lat0) / cell), 0.0, double(rows - 1))); }
  std::size_t cellOf(double lat, double lon) const { return std::size_t(rowOf(lat)) * cols + colOf(lon); }

  template <typename F>
  void visitCell(int col, int row, F& f) const {
    const std::size_t c = std::size_t(row) * cols + col;
    for (std::uint32_t k = start[c]; k < start[c + 1]; ++k) f(items[k]);
  }

  // Every item in the cells that meet the box.
  template <typename F>
  void visitBox(double latLo, double latHi, double lonLo, double lonHi, F f) const {
    if (items.empty() || !(latLo <= latHi) || !(lonLo <= lonHi)) return;
    const int c0 = colOf(lonLo), c1 = colOf(lonHi), r0 = rowOf(latLo), r1 = rowOf(latHi);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) visitCell(c, r, f);
    }
  }

  // The count-th smallest measure from p among the items that `keep` accepts; +inf when fewer.
  template <typename Keep>
  double nthNearest(const Coordinate& p, double k, std::size_t count, Keep keep) const {
    if (items.empty() || count == 0) return INFINITY;
    std::priority_queue<double> best;  // the nearest so far, the farthest of them on top
    auto take = [&](const Item& i) {
      if (!keep(i)) return;
      const double d = measureOf(i.lat, i.lon, p, k);
      if (best.size() < count) {
        best.push(d);
      } else if (d < best.top()) {
        best.pop();
        best.push(d);
      }
    };
    const int qc = colOf(p.longitude), qr = rowOf(p.latitude);
    for (int ring = 0;; ++ring) {
      const int c0 = qc - ring, c1 = qc + ring, r0 = qr - ring, r1 = qr + ring;
      // The cells at this ring's distance, inside the grid.
      for (int r = std::max(r0, 0); r <= std::min(r1, rows - 1); ++r) {
        const bool edgeRow = r == r0 || r == r1;
        for (int c = std::max(c0, 0); c <= std::min(c1, cols - 1); ++c) {
          if (edgeRow || c == c0 || c == c1) {
            visitCell(c, r, take);
          } else {
            c = c1 - 1;  // the inside was visited by the rings before
          }
        }
      }
      const bool west = c0 > 0, east = c1 < cols - 1, south = r0 > 0, north = r1 < rows - 1;
      if (!west && !east && !south && !north) break;  // the whole grid
      if (best.size() == count) {
        // No item outside the rings visited is nearer than the rings' edges.
        double bound = INFINITY;
        auto lonBound = [&](double edge) { return (edge - p.longitude) * (edge - p.longitude) * k; };
        auto latBound = [&](double edge) { return (edge - p.latitude) * (edge - p.latitude); };
        if (west) bound = std::min(bound, lonBound(lon0 + c0 * cell));
        if (east) bound = std::min(bound, lonBound(lon0 + (c1 + 1) * cell));
        if (south) bound = std::min(bound, latBound(lat0 + r0 * cell));
        if (north) bound = std::min(bound, latBound(lat0 + (r1 + 1) * cell));
        if (best.top() <= bound) break;
      }
    }
    return best.size() == count ? best.top() : INFINITY;
  }

  double lat0 = 0, lon0 = 0, cell = 1;
  int cols = 0, rows = 0;
  std::vector<std::uint32_t> start;
  std::vector<Item> items;
};

NavIndex::NavIndex() = default;
NavIndex::~NavIndex() = default;

const char* NavIndex::tableName(Table t) { return kTableNames[t]; }

namespace {

std::unique_ptr<NavIndex::Identifiers> buildIdentifiers(Connection& c, const std::string& table) {
  // An identifier column of another affinity would compare with the typed text by other rules.
  if (affinities(c, table, {"LocationID"})[0] != Affinity::Text) {
    platform::log::debug("the identifiers of " + table + " are not text: searched without an index");
    return nullptr;
  }
  auto ids = std::make_unique<NavIndex::Identifiers>();
  // SQLite ranks the rows itself, so that the order is exactly the search statement's.
  Reader r(c, "SELECT rowid, LocationID, DENSE_RANK() OVER (ORDER BY Type COLLATE BINARY, LocationID COLLATE BINARY, "
              "FacilityName COLLATE BINARY, ARPLongitude, ARPLatitude) FROM " + table);
  while (r.next()) {
    const int type = r.type(1);
    if (type == SQLITE_NULL) continue;  // never found
    if (type != SQLITE_TEXT) {
      platform::log::debug("an identifier of " + table + " is not text: searched without an index");
      return nullptr;
    }
    const std::string_view id = r.text(1);
    if (ids->raw.size() + id.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    const auto offset = std::uint32_t(ids->raw.size());
    ids->raw += id;
    for (char ch : id) ids->upper += folded(ch);
    ids->entries.push_back({offset, std::uint32_t(id.size()), std::uint32_t(r.integer(2)), r.integer(0)});
  }
  std::sort(ids->entries.begin(), ids->entries.end(), [&](const auto& a, const auto& b) {
    const int cmp = ids->upperOf(a).compare(ids->upperOf(b));
    return cmp != 0 ? cmp < 0 : a.rank < b.rank;
  });
  return ids;
}

// The positions of a table's rows that the near statements can find: numbers both, finite. A
// coordinate column of text affinity compares as text there; then the table is not indexed.
bool readPoints(Connection& c, NavIndex::Table t, std::vector<NavIndex::Grid::Item>& out) {
  const std::string table = kTableNames[t];
  for (Affinity a : affinities(c, table, {"ARPLatitude", "ARPLongitude"})) {
    if (a == Affinity::Text) {
      platform::log::debug("the positions of " + table + " are text: searched without an index");
      return false;
    }
  }
  Reader r(c, "SELECT rowid, ARPLatitude, ARPLongitude FROM " + table);
  while (r.next()) {
    if (!isNumber(r.type(1)) || !isNumber(r.type(2))) continue;
    const double lat = r.real(1), lon = r.real(2);
    if (!std::isfinite(lat) || !std::isfinite(lon)) continue;
    out.push_back({lat, lon, r.integer(0), 0, std::uint8_t(t)});
  }
  return true;
}

}  // namespace

std::shared_ptr<const NavIndex> NavIndex::build(Connection& c) {
  auto index = std::make_shared<NavIndex>();
  for (std::size_t t = 0; t < kTables; ++t) {
    try {
      index->identifiers_[t] = buildIdentifiers(c, kTableNames[t]);
    } catch (const DbError&) {
      platform::log::exception("indexing the identifiers of " + std::string(kTableNames[t]), std::current_exception());
    }
  }
  try {
    std::vector<Grid::Item> points;
    bool all = true;
    for (std::size_t t = 0; t < kTables && all; ++t) all = readPoints(c, Table(t), points);
    if (all) index->points_ = std::make_unique<Grid>(std::move(points));
  } catch (const DbError&) {
    platform::log::exception("indexing the positions in the navigation database", std::current_exception());
  }
  try {
    // Each airport with its longest runway, as the nearest-airports join compares lengths.
    Reader r(c,
             "SELECT a.rowid, a.ARPLatitude, a.ARPLongitude, m.len FROM airports a JOIN (SELECT DLID, "
             "MAX(CAST(Length AS INTEGER)) AS len FROM airportrunways GROUP BY DLID) m ON m.DLID = a.DLID "
             "WHERE a.Type = 'AIRPORT'");
    std::vector<Grid::Item> placed;
    while (r.next()) {
      const std::int64_t length = r.integer(3);
      const double lat = r.real(1), lon = r.real(2);
      if (isNumber(r.type(1)) && isNumber(r.type(2)) && std::isfinite(lat) && std::isfinite(lon)) {
        placed.push_back({lat, lon, r.integer(0), length, 0});
      } else {
        index->unplacedAirports_.push_back(r.integer(0));
        index->unplacedLengths_.push_back(length);
      }
    }
    index->airports_ = std::make_unique<Grid>(std::move(placed));
  } catch (const DbError&) {
    platform::log::exception("indexing the airports with runways", std::current_exception());
    index->unplacedAirports_.clear();
    index->unplacedLengths_.clear();
  }
  return index;
}

std::optional<NavIndex::RowIds> NavIndex::identifierRows(Table table, const std::string& text, bool exact,
                                                         std::size_t cap) const {
  const Identifiers* ids = identifiers_[table].get();
  if (!ids || !plainAscii(text)) return std::nullopt;
  std::string key;
  for (char ch : text) key += folded(ch);
  const auto& e = ids->entries;
  // The entries whose upper-case identifier begins with the key lie together.
  auto lo = std::partition_point(e.begin(), e.end(), [&](const auto& x) {
    return ids->upperOf(x).substr(0, key.size()) < key;
  });
  auto hi = std::partition_point(lo, e.end(), [&](const auto& x) {
    return ids->upperOf(x).substr(0, key.size()) == key;
  });
  // The best `cap` ranks, one row each, the worst of them on top.
  struct Pick {
    std::uint32_t rank;
    std::int64_t rowid;
    bool operator<(const Pick& o) const { return rank < o.rank; }
  };
  std::vector<Pick> best;
  auto known = [&](std::uint32_t rank) {
    return std::any_of(best.begin(), best.end(), [&](const Pick& p) { return p.rank == rank; });
  };
  for (auto it = lo; it != hi; ++it) {
    if (exact && ids->rawOf(*it) != text) continue;
    if (best.size() == cap && !(it->rank < best.front().rank)) continue;
    if (known(it->rank)) continue;
    if (best.size() == cap) {
      std::pop_heap(best.begin(), best.end());
      best.pop_back();
    }
    best.push_back({it->rank, it->rowid});
    std::push_heap(best.begin(), best.end());
  }
  std::sort(best.begin(), best.end());
  RowIds out;
  for (const Pick& p : best) out.push_back(p.rowid);
  return out;
}

std::optional<std::array<NavIndex::RowIds, NavIndex::kTables>> NavIndex::nearRows(const Coordinate& p, double limit,
                                                                               std::size_t most) const {
  if (!points_ || !std::isfinite(p.latitude) || !std::isfinite(p.longitude)) return std::nullopt;
  std::array<RowIds, kTables> out;
  if (!(limit > 0)) return out;  // the statement's band is empty
  const double reach = loosened(limit);
  const double k = statements::measureFactor(p.latitude);
  const double dLat = std::sqrt(reach);
  const double dLon = k > 1e-12 ? std::sqrt(reach / k) : INFINITY;
  std::size_t named = 0;
  points_->visitBox(p.latitude - dLat, p.latitude + dLat, std::max(p.longitude - dLon, -1e300),
                    std::min(p.longitude + dLon, 1e300), [&](const Grid::Item& i) {
                      if (measureOf(i.lat, i.lon, p, k) > reach) return;
                      out[i.table].push_back(i.rowid);
                      ++named;
                    });
  if (named > most) return std::nullopt;
  return out;
}

std::optional<NavIndex::RowIds> NavIndex::nearestAirports(const Coordinate& p, std::int64_t minimumLength,
                                                          std::size_t count, std::size_t most) const {
  // Where every measure is unknown, the statement's order is its own.
  if (!airports_ || !std::isfinite(p.latitude) || !std::isfinite(p.longitude)) return std::nullopt;
  RowIds out;
  for (std::size_t i = 0; i < unplacedAirports_.size(); ++i) {
    if (unplacedLengths_[i] >= minimumLength) out.push_back(unplacedAirports_[i]);
  }
  const double k = statements::measureFactor(p.latitude);
  auto keep = [&](const Grid::Item& i) { return i.length >= minimumLength; };
  const double nth = airports_->nthNearest(p, k, count, keep);
  if (std::isinf(nth)) {
    for (const Grid::Item& i : airports_->items) {
      if (keep(i)) out.push_back(i.rowid);
    }
  } else {
    // The nearest `count` and any tied with the last of them.
    const double reach = loosened(nth);
    const double dLat = std::sqrt(reach), dLon = k > 1e-12 ? std::sqrt(reach / k) : INFINITY;
    airports_->visitBox(p.latitude - dLat, p.latitude + dLat, std::max(p.longitude - dLon, -1e300),
                        std::min(p.longitude + dLon, 1e300), [&](const Grid::Item& i) {
                          if (keep(i) && measureOf(i.lat, i.lon, p, k) <= reach) out.push_back(i.rowid);
                        });
  }
  if (out.size() > most) return std::nullopt;
  return out;
}

}  // namespace brenmoor::data
