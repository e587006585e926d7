#pragma once
// The pieces of SQL that the navigation database's queries are built from, with the arguments they
// bind. Column names come from the program's own text only; every outside value is bound.

#include <cstdint>
#include <string>
#include <vector>

#include "brenmoor/geo/coordinate.h"
#include "platform/db/database.h"

namespace brenmoor::data::statements {

// The near measure in squared degrees, (lon - λ)² · k + (lat - φ)², with φ bound as ?1, λ as ?2 and
// k = cos²(φ) as ?3.
std::string measure(const std::string& lat, const std::string& lon);

// k = cos²(φ), the weight of the longitude difference in the near measure.
double measureFactor(double latitude);

// ?1 φ, ?2 λ, ?3 k, ?4 the measure's limit, ?5 and ?6 the latitude band that holds every row under
// the limit (|Δφ|² <= measure), so that an index on the latitude can narrow the scan.
platform::db::Args nearArgs(const Coordinate& p, double limit);
// ?1 φ, ?2 λ, ?3 k of the measure.
platform::db::Args positionArgs(const Coordinate& p);
// The rows under the measure's limit, with the arguments of nearArgs.
std::string nearWhere(const std::string& lat, const std::string& lon);

// The downloaded file's indexes are not ours to choose: at most plain (binary) indexes on the
// identifiers can be counted on. SQLite uses those neither for a case-blind LIKE nor for
// COLLATE NOCASE, so a search would read whole tables. caseRanges() gives a condition that such an
// index can serve: the rows whose `column` begins with one of the letter-case variants of
// `literal` (the text the pattern begins with). It is a superset of the true matches
// (letters past the fourth and bytes past the first non-ASCII one are not narrowed), so the query
// keeps its exact condition beside it. Bound from ?`first` on; the empty text when nothing narrows.
std::string caseRanges(const std::string& column, const std::string& literal, int first, platform::db::Args& args);

// The LIKE pattern of the texts that begin with `text`, its "%" and "_" taken as plain characters;
// the statement adds ESCAPE '\' after the LIKE.
std::string likePrefix(const std::string& text);

// TRIM(column) = ?`first` in a form that a plain index on the column can serve: a text whose trimmed
// form is the value either begins with it followed only by blanks, or begins with a blank. Binds
// ?`first` and the next one.
std::string trimmedEquals(const std::string& column, const std::string& value, int first, platform::db::Args& args);

// "?n, ?n+1, ..." for the row ids, bound after the arguments already in `args`.
std::string boundList(const std::vector<std::int64_t>& values, platform::db::Args& args);

// A statement with its arguments.
struct Statement {
  std::string text;
  platform::db::Args args;
};

// The identifier search in one table: LocationID, FacilityName, Type, ARPLongitude and ARPLatitude
// of the rows whose LocationID equals the text (exact) or begins with it in any ASCII letter case
// ("%" and "_" are plain characters),
// in the identifier order (Type, then the other columns). The last argument, the most rows, is left
// for the caller to bind.
Statement identifierRows(const std::string& table, const std::string& text, bool exact);

// The general search's procedures: the distinct trimmed (airport, procedure, transition) triples of
// cifp_sid_star_app, as "a", "p" and "t", whose airport is the first of `parts` and whose procedure
// and transition equal (exact) or begin with the second and third. `parts`: the search text's
// dotted parts, upper-cased; parts after the third are ignored.
Statement procedureTriples(const std::vector<std::string>& parts, bool exact);

// SQLite's own order of values under the binary collation: NULL, then numbers by value, then text
// and blobs byte by byte; -1, 0 or 1.
int compareValues(const platform::db::Value& a, const platform::db::Value& b);

}  // namespace brenmoor::data::statements
