/*
 * Builds the SQL text and the bound values of searches in the navigation database, and orders
 * values read from it; nothing here runs a statement. Text and values are made together: the
 * helpers that take an argument list append to it and return a condition naming those places by
 * number, so the order of appending must match the numbers. Several conditions come in two layers,
 * a plain range on the bare column that an index can serve, and an exact test that decides which
 * rows count.
 */
#include "brenmoor/data/main_database_statements.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace brenmoor::data::statements {

using platform::db::Args;
using platform::db::Value;

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr int kMaxFoldedLetters = 4;  // at most 16 ranges

// The typed text's "%", "_" and the escape itself are plain characters of a LIKE pattern.
constexpr char kLikeEscape = '\\';
// SQLite's LIKE has no escape character by default, so each pattern made by likePrefix needs this
// clause beside it.
const std::string kLikeEscapeClause = "ESCAPE '\\'";

// Integers and doubles share a rank, so that compareValues sets them against each other by value.
int valueRank(const Value& v) {
  switch (v.index()) {
    case 0:
      return 0;
    case 1:
    case 2:
      return 1;
    case 3:
      return 2;
    default:
      return 3;
  }
}

}  // namespace

// Squared distance in degrees, with the longitude part scaled by ?3. It relies on ?1 to ?3 being
// bound as nearArgs and positionArgs lay them out.
std::string measure(const std::string& lat, const std::string& lon) {
  return "((" + lon + " - ?2) * (" + lon + " - ?2) * ?3 + (" + lat + " - ?1) * (" + lat + " - ?1))";
}

// A degree of longitude shrinks with the cosine of the latitude, squared here because the measure
// is squared: at 60 degrees the factor is 0.25, so two degrees of longitude count as one of
// latitude.
double measureFactor(double latitude) {
  const double c = std::cos(latitude * M_PI / 180);
  return c * c;
}

Args nearArgs(const Coordinate& p, double limit) {
  // A limit of 0.001 gives a band of about 0.0316 degrees to each side. The slight widening keeps
  // rounding from cutting off a row that the measure accepts. A limit of zero or less gives an
  // empty band, as both comparisons are strict.
  double band = limit > 0 ? std::sqrt(limit) * (1 + 1e-9) + 1e-12 : 0;
  return {p.latitude, p.longitude, measureFactor(p.latitude), limit, p.latitude - band, p.latitude + band};
}

Args positionArgs(const Coordinate& p) { return {p.latitude, p.longitude, measureFactor(p.latitude)}; }

// The latitude band follows from the measure and is there to narrow the rows cheaply; the measure
// then cuts the band down to the circle.
std::string nearWhere(const std::string& lat, const std::string& lon) {
  return lat + " > ?5 AND " + lat + " < ?6 AND " + measure(lat, lon) + " < ?4";
}

// Ranges that cover every case variant of a prefix, for use beside a LIKE test, which still has to
// decide. The list must already hold first - 1 values. "k1" with first = 2 gives "k1" to "k2" as
// ?2 and ?3, then "K1" to "K2" as ?4 and ?5.
std::string caseRanges(const std::string& column, const std::string& literal, int first, Args& args) {
  // The head that narrows, and where its letters stand: case is expanded at those places only, each
  // variant built once from the head, so the work is the head's length times the variants.
  std::string head;
  std::vector<std::size_t> letters;
  for (char c : literal) {
    if (static_cast<unsigned char>(c) >= 0x80) break;  // LIKE reads UTF-8 characters there: no byte ranges
    if (isAsciiLetter(c)) {
      // Stopping at the fifth letter only makes the ranges wider: "abcde" is narrowed by "abcd".
      if (static_cast<int>(letters.size()) == kMaxFoldedLetters) break;
      letters.push_back(head.size());
    }
    head += c;
  }
  // Empty text, or text that begins with a non-ASCII byte, gives no condition and leaves the
  // arguments untouched.
  if (head.empty()) return {};
  const std::size_t count = std::size_t{1} << letters.size();
  std::string sql = "(";
  for (std::size_t i = 0; i < count; ++i) {
    std::string variant = head;
    for (std::size_t k = 0; k < letters.size(); ++k) {
      char& c = variant[letters[k]];
      // Bit k of i picks the case of letter k; ASCII upper and lower case differ only in 0x20.
      c = static_cast<char>((i >> k) & 1 ? (c & ~0x20) : (c | 0x20));
    }
    // Every text that begins with the variant lies in [variant, variant with its last byte + 1):
    // the head is ASCII, so the last byte is below 0x7F and does not overflow.
    std::string high = variant;
    high.back() = static_cast<char>(high.back() + 1);
    int low = first + static_cast<int>(2 * i);
    if (i) sql += " OR ";
    sql += "(" + column + " >= ?" + std::to_string(low) + " AND " + column + " < ?" + std::to_string(low + 1) + ")";
    args.emplace_back(std::in_place_type<std::string>, std::move(variant));
    args.emplace_back(std::in_place_type<std::string>, std::move(high));
  }
  return sql + ")";
}

std::string likePrefix(const std::string& text) {
  std::string pattern;
  pattern.reserve(text.size() + 1);
  for (char c : text) {
    if (c == kLikeEscape || c == '%' || c == '_') pattern += kLikeEscape;
    pattern += c;
  }
  return pattern + '%';
}

// Lets through more than its name says: the value with anything after it that sorts below "!", and
// every text that begins with a blank, since leading blanks hide where the value would sort. The
// caller must add the TRIM comparison, as procedureTriples does. The two values must land at
// places first and first + 1.
std::string trimmedEquals(const std::string& column, const std::string& value, int first, Args& args) {
  std::string high = value + '!';  // '!' is the byte after the blank
  args.push_back(value);
  args.push_back(std::move(high));
  std::string a = "?" + std::to_string(first), b = "?" + std::to_string(first + 1);
  return "((" + column + " >= " + a + " AND " + column + " < " + b + ") OR (" + column + " >= ' ' AND " + column +
         " < '!'))";
}

// Numbers the places from the current end of the arguments, so it can follow other conditions.
// With no values it returns the empty text and binds nothing.
std::string boundList(const std::vector<std::int64_t>& values, Args& args) {
  std::string out;
  for (std::int64_t v : values) {
    args.emplace_back(std::in_place_type<std::int64_t>, v);
    if (!out.empty()) out += ", ";
    out += "?" + std::to_string(args.size());
  }
  return out;
}

// The last placeholder, the LIMIT, is left unbound: the caller must append the row cap as the
// final argument. For an inexact "KBOS" the pattern is ?1, the 16 ranges take ?2 to ?33 and the
// cap is ?34. The table name goes into the SQL text itself, since names cannot be bound.
Statement identifierRows(const std::string& table, const std::string& text, bool exact) {
  Statement s{"", {exact ? text : likePrefix(text)}};
  std::string where = exact ? "LocationID = ?1" : "LocationID LIKE ?1 " + kLikeEscapeClause;
  if (!exact) {
    // Takes the raw text, not the escaped pattern, because the ranges compare plain bytes.
    auto narrow = caseRanges("LocationID", text, 2, s.args);
    if (!narrow.empty()) where = narrow + " AND " + where;
  }
  s.text = "SELECT LocationID, FacilityName, Type, ARPLongitude, ARPLatitude FROM " + table + " WHERE " + where +
           " ORDER BY Type COLLATE BINARY, LocationID COLLATE BINARY, FacilityName COLLATE BINARY, "
           "ARPLongitude, ARPLatitude LIMIT ?" +
           std::to_string(s.args.size() + 1);
  return s;
}

// The parts are airport, procedure and transition; at least one is required, as at(0) throws on an
// empty list, and those after the third are ignored. The airport alone lists all its procedures.
Statement procedureTriples(const std::vector<std::string>& parts, bool exact) {
  const std::string& airport = parts.at(0);
  // ?1 to ?3 the airport and its parts, ?4 and ?5 the index-friendly form of the airport's test.
  Statement s{"", {airport, Value{}, Value{}}};
  s.text = "SELECT DISTINCT TRIM(airport_identifier) AS a, IFNULL(TRIM(sid_star_approach_identifier), '') AS p, "
           "IFNULL(TRIM(transition_identifier), '') AS t FROM cifp_sid_star_app WHERE " +
           trimmedEquals("airport_identifier", airport, 4, s.args) + " AND TRIM(airport_identifier) = ?1";
  if (parts.size() == 2) {
    if (exact) {
      // An exact search without a transition finds only rows that have none, while the prefix form
      // below accepts any transition.
      s.text += " AND IFNULL(TRIM(sid_star_approach_identifier), '') = ?2 AND IFNULL(TRIM(transition_identifier), '') = ''";
      s.args[1] = parts[1];
    } else {
      s.text += " AND IFNULL(TRIM(sid_star_approach_identifier), '') LIKE ?2 " + kLikeEscapeClause;
      s.args[1] = likePrefix(parts[1]);
    }
  } else if (parts.size() >= 3) {
    if (exact) {
      s.text += " AND IFNULL(TRIM(sid_star_approach_identifier), '') = ?2 AND IFNULL(TRIM(transition_identifier), '') = ?3";
      s.args[1] = parts[1];
      s.args[2] = parts[2];
    } else {
      s.text += " AND IFNULL(TRIM(sid_star_approach_identifier), '') LIKE ?2 " + kLikeEscapeClause +
                " AND IFNULL(TRIM(transition_identifier), '') LIKE ?3 " + kLikeEscapeClause;
      s.args[1] = likePrefix(parts[1]);
      s.args[2] = likePrefix(parts[2]);
    }
  }
  return s;
}

// Follows SQLite's own ordering under BINARY collation: null, then numbers, then text and blobs by
// their bytes. Two nulls count as equal here, unlike with SQL's = operator.
int compareValues(const Value& a, const Value& b) {
  int ra = valueRank(a), rb = valueRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (ra) {
    case 1: {
      if (a.index() == 1 && b.index() == 1) {
        auto x = std::get<std::int64_t>(a), y = std::get<std::int64_t>(b);
        return x < y ? -1 : x > y;
      }
      // long double holds every 64-bit integer exactly.
      auto num = [](const Value& v) {
        return v.index() == 1 ? static_cast<long double>(std::get<std::int64_t>(v))
                              : static_cast<long double>(std::get<double>(v));
      };
      long double x = num(a), y = num(b);
      return x < y ? -1 : x > y;
    }
    case 2: {
      int c = std::get<std::string>(a).compare(std::get<std::string>(b));
      return c < 0 ? -1 : c > 0;
    }
    case 3: {
      const auto& x = std::get<platform::db::Blob>(a).bytes;
      const auto& y = std::get<platform::db::Blob>(b).bytes;
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    default:
      return 0;
  }
}

}  // namespace brenmoor::data::statements
