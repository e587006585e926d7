#pragma once
// The data service's weather files: gzip-packed comma-separated text, read row by row.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/csv.h"

namespace brenmoor {

// Unpacks the body (gzip only, at most 64 MB unpacked), decodes it as UTF-8 with malformed
// sequences replaced, and calls onRow for each row. Throws platform::http::GzipError as
// platform::http::unpackGzip does. Returns the number of unpacked bytes.
std::size_t forEachWeatherFileRow(std::string_view body,
                                  const std::function<void(const platform::text::CsvRow& row)>& onRow);

// The field at `index` when it is a text.
const std::string* textAt(const platform::text::CsvRow& row, std::size_t index);
// The field at `index` when it is a number (whole or real).
std::optional<double> numberAt(const platform::text::CsvRow& row, std::size_t index);
// The field at `index` written as text and read as a number.
std::optional<double> numberInTextAt(const platform::text::CsvRow& row, std::size_t index);

}  // namespace brenmoor
