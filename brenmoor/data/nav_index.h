#pragma once
// NavIndex: small in-memory indexes over the navigation database, which is read-only and cannot be
// given indexes of its own. Built on the database worker when the file is opened, and dropped with
// the file (a replaced file is opened, and indexed, afresh).
//
// The indexes only narrow: each answer is a set of row ids that holds every row the query's own
// statement could return, and the statement, run over those rows alone, decides what is returned
// and in what order. Where an index cannot answer (a table missing, values of a kind it does not
// hold, too many rows), it says so and the statement runs over the whole table.
//
// Immutable once built; safe to read from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/db/database.h"

namespace brenmoor::data {

class NavIndex {
 public:
  // The tables of points, in this order.
  enum Table { kAirports = 0, kNav = 1, kFix = 2 };
  static constexpr std::size_t kTables = 3;
  static const char* tableName(Table t);

  using RowIds = std::vector<std::int64_t>;

  // Reads the tables through the connection; parts it cannot build are left out (and logged).
  static std::shared_ptr<const NavIndex> build(platform::db::Connection& c);

  // The row ids of the first `cap` distinct rows of the table in the identifier order (Type,
  // LocationID, FacilityName, ARPLongitude, ARPLatitude) whose LocationID equals `text` (exact) or
  // begins with it in any ASCII letter case; one row id for rows that are alike in all five.
  // nullopt when the table is not indexed or the text is not plain ASCII.
  std::optional<RowIds> identifierRows(Table table, const std::string& text, bool exact, std::size_t cap) const;

  // Per table, the rows with a numeric position whose near measure from `p` may be under `limit`
  // (a little more than those that are); nullopt when a table is not indexed or more than `most`
  // rows would be named.
  std::optional<std::array<RowIds, kTables>> nearRows(const Coordinate& p, double limit, std::size_t most) const;

  // The airports of type AIRPORT with a runway of at least `minimumLength` (its length as an
  // integer) that the nearest-airports join needs: every such airport without a numeric position
  // (it sorts first), and the `count` nearest others with any as near as the last of them. nullopt
  // when not indexed or more than `most` would be named.
  std::optional<RowIds> nearestAirports(const Coordinate& p, std::int64_t minimumLength, std::size_t count,
                                        std::size_t most) const;

  struct Identifiers;
  struct Grid;
  ~NavIndex();
  NavIndex();

 private:
  std::array<std::unique_ptr<Identifiers>, kTables> identifiers_;
  std::unique_ptr<Grid> points_;    // airports, navaids and fixes
  std::unique_ptr<Grid> airports_;  // airports of type AIRPORT with runways, with their longest
  RowIds unplacedAirports_;         // such airports without a numeric position
  std::vector<std::int64_t> unplacedLengths_;
};

}  // namespace brenmoor::data
