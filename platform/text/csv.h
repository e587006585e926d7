#pragma once
// A reader of comma-separated text as data services write it: fields separated by a comma, a field
// may be enclosed in double quotes (inside them a comma or a line feed is part of the field and two
// quotes stand for one), and rows end at a line feed.
//
// Unquoted fields that look like numbers are numbers: [+-]digits is a whole number (a real when it
// does not fit 64 bits), [+-]digits[.digits] or [+-].digits with an optional exponent is a real,
// read without the locale. Quoted fields and everything else are texts, the empty field included.
//
// Malformed input never fails: a quote that is never closed takes the rest of the text into its
// field, and characters between a closing quote and the next separator are kept in the field.
// Empty lines give no row.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::text {

using CsvField = std::variant<std::string, std::int64_t, double>;
using CsvRow = std::vector<CsvField>;

// Calls onRow once per row, in order. The row is only valid during the call.
void forEachCsvRow(std::string_view text, const std::function<void(const CsvRow& row)>& onRow);

// Every row at once.
std::vector<CsvRow> readCsv(std::string_view text);

// A field as text: a text as it is, a number in its shortest form ("40", "-71.5").
std::string csvFieldText(const CsvField& field);

}  // namespace platform::text
