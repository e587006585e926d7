/*
 * Reads the columns of a database row as text, real or whole numbers, and throws RowValueError
 * naming the column when it is missing or of the wrong kind. parseTextNumber() is the lenient one
 * and answers with an empty optional instead.
 */
#include "brenmoor/destination/row_values.h"

#include "platform/text/number_text.h"

namespace brenmoor {

std::string readText(const platform::db::Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) throw RowValueError("missing column " + column);
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  if (std::holds_alternative<std::monostate>(it->second)) return {};
  throw RowValueError("column " + column + " is not text");
}

double readReal(const platform::db::Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) throw RowValueError("missing column " + column);
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  // Integers beyond 2^53 in magnitude may lose their last digits in a double.
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
  throw RowValueError("column " + column + " is not a number");
}

std::int64_t readWhole(const platform::db::Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) throw RowValueError("missing column " + column);
  // Nothing is converted here: a value held as the double 3.0 throws, though readReal() accepts
  // both kinds.
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  throw RowValueError("column " + column + " is not a whole number");
}

std::optional<double> parseTextNumber(const platform::db::Row& row, const std::string& column) {
  auto text = platform::db::asText(row, column);
  if (!text) return std::nullopt;
  return platform::text::parseDouble(*text);
}

}  // namespace brenmoor
