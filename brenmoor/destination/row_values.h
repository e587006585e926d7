#pragma once
// Typed reads of navigation-database rows for the destination readers.
//
// The readers require their columns: a missing column or one of another kind throws RowValueError,
// which ends the database operation that read the row. A NULL in a text column reads as the empty
// text (the downloaded database leaves many text columns NULL).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/db/database.h"

namespace brenmoor {

class RowValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text of `column`; NULL gives "". Throws RowValueError when missing or not text.
std::string readText(const platform::db::Row& row, const std::string& column);
// Real of `column` (an integer value converts). Throws RowValueError when missing, NULL or not a number.
double readReal(const platform::db::Row& row, const std::string& column);
// Whole number of `column`. Throws RowValueError when missing or not a whole number.
std::int64_t readWhole(const platform::db::Row& row, const std::string& column);
// The column's text parsed as a strict decimal number; nullopt when missing, not text or not a number.
std::optional<double> parseTextNumber(const platform::db::Row& row, const std::string& column);

}  // namespace brenmoor
