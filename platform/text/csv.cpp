/*
 * Splits comma-separated text in one pass and hands each row to a callback as it completes;
 * collecting every row is a thin wrapper on that. Unquoted fields go through a hand-written scan
 * that settles whether they are a whole number, a real or text before from_chars converts them.
 * Quoted fields skip that scan and stay text. Turning a field back into text goes through the
 * number formatting in number_text.
 */
#include "platform/text/csv.h"

#include <charconv>
#include <system_error>

#include "platform/text/number_text.h"

namespace platform::text {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The field's number, or its text when it does not look like one.
CsvField typed(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t intStart = i;
  while (i < n && isDigit(s[i])) ++i;
  const std::size_t intDigits = i - intStart;
  std::size_t fracDigits = 0;
  bool real = false;
  if (i < n && s[i] == '.') {
    real = true;
    ++i;
    const std::size_t fracStart = i;
    while (i < n && isDigit(s[i])) ++i;
    fracDigits = i - fracStart;
  }
  // No digit on either side of the point, as in "-", "." or "+.", means text. An empty field also
  // leaves here, which the reads of s[0] below rely on.
  if (intDigits == 0 && fracDigits == 0) return std::string(s);
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < n && isDigit(s[j])) ++j;
    // An exponent mark without digits, as in "2e" or "2e+", makes the whole field text.
    if (j == expStart) return std::string(s);
    real = true;
    i = j;
  }
  if (i != n) return std::string(s);

  // from_chars takes no leading '+'.
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  const char* last = s.data() + n;
  // A whole number outside 64 bits, such as 9223372036854775808, fails here and falls through to
  // be read as a real.
  if (!real) {
    std::int64_t whole = 0;
    const auto r = std::from_chars(first, last, whole);
    if (r.ec == std::errc() && r.ptr == last) return whole;
  }
  double value = 0;
  const auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == last) return value;
  return std::string(s);  // out of the range of a real
}

}  // namespace

void forEachCsvRow(std::string_view text, const std::function<void(const CsvRow& row)>& onRow) {
  CsvRow row;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    row.clear();
    bool onlyEmpty = true;  // one unquoted empty field so far: an empty line
    for (;;) {
      if (i < n && text[i] == '"') {
        std::string field;
        ++i;
        for (;;) {
          const std::size_t quote = text.find('"', i);
          if (quote == std::string_view::npos) {
            field.append(text.substr(i));
            i = n;
            break;
          }
          field.append(text.substr(i, quote - i));
          i = quote + 1;
          // A doubled quote stands for one and the field goes on: "a""b" is gathered as a, then a
          // quote, then b.
          if (i < n && text[i] == '"') {
            field.push_back('"');
            ++i;
            continue;
          }
          break;
        }
        while (i < n && text[i] != ',' && text[i] != '\n') field.push_back(text[i++]);
        // Stored without typed(), so "12" in quotes stays text.
        row.emplace_back(std::move(field));
        onlyEmpty = false;
      } else {
        const std::size_t start = i;
        while (i < n && text[i] != ',' && text[i] != '\n') ++i;
        if (i > start) onlyEmpty = false;
        row.push_back(typed(text.substr(start, i - start)));
      }
      // The end of the text closes the last row, so it needs no line feed. After a final comma the
      // loop has already come round once more and added an empty field: "a," gives two.
      if (i >= n) break;
      if (text[i] == ',') {
        ++i;
        onlyEmpty = false;
        continue;
      }
      ++i;  // the line feed
      break;
    }
    // A row of a single quoted empty field, or of a lone comma, still counts; only a line with
    // nothing on it is dropped.
    if (!onlyEmpty) onRow(row);
  }
}

std::vector<CsvRow> readCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  // Copies the row, since the same vector is cleared and refilled for the next one.
  forEachCsvRow(text, [&rows](const CsvRow& row) { rows.push_back(row); });
  return rows;
}

std::string csvFieldText(const CsvField& field) {
  if (const auto* s = std::get_if<std::string>(&field)) return *s;
  if (const auto* i = std::get_if<std::int64_t>(&field)) return intToText(*i);
  const double d = std::get<double>(field);
  // Whole reals print without the ".0" that the stored form adds, as they were written.
  std::string t = doubleToText(d);
  if (t.size() > 2 && t.ends_with(".0")) t.resize(t.size() - 2);
  return t;
}

}  // namespace platform::text
