/*
 * Turns a downloaded weather file into CSV rows and reads typed fields from them. The field
 * readers answer an index past the row's end, or a field of an unsuitable type, with nothing
 * instead of failing, so short rows need no check by the caller.
 */
#include "brenmoor/weather/weather_file.h"

#include "platform/http/gzip_body.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace brenmoor {

std::size_t forEachWeatherFileRow(std::string_view body,
                                  const std::function<void(const platform::text::CsvRow& row)>& onRow) {
  std::string text = platform::http::unpackGzip(body);
  // Counted before the repair, which can change the length.
  const std::size_t unpacked = text.size();
  if (!platform::text::isValidUtf8(text)) text = platform::text::makeValidUtf8(text);
  platform::text::forEachCsvRow(text, onRow);
  return unpacked;
}

// The pointer leads into the row and is good only as long as the row is.
const std::string* textAt(const platform::text::CsvRow& row, std::size_t index) {
  return index < row.size() ? std::get_if<std::string>(&row[index]) : nullptr;
}

std::optional<double> numberAt(const platform::text::CsvRow& row, std::size_t index) {
  if (index >= row.size()) return std::nullopt;
  if (const auto* d = std::get_if<double>(&row[index])) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&row[index])) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<double> numberInTextAt(const platform::text::CsvRow& row, std::size_t index) {
  if (index >= row.size()) return std::nullopt;
  // A field already held as a number falls through to numberAt.
  if (const auto* s = std::get_if<std::string>(&row[index])) return platform::text::parseDouble(*s);
  return numberAt(row, index);
}

}  // namespace brenmoor
