/*
 * Feeds whole texts to the CSV reader and compares the typed rows that come out. An unquoted field
 * that is a number from end to end becomes an integer or a real; any other field stays text. The
 * table drives readCsv, while forEachCsvRow is checked for handing rows to its callback in text
 * order and csvFieldText for turning a field back into text.
 */
#include "platform/text/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::text {
namespace {

using Rows = std::vector<CsvRow>;
CsvField t(const char* s) { return std::string(s); }
CsvField i(std::int64_t v) { return v; }
CsvField d(double v) { return v; }

TEST(CsvTest, ReadsRowsQuotesAndNumbers) {
  struct Case {
    const char* name;
    std::string text;
    Rows rows;
  };
  // Type follows from spelling and quoting: 40 is an integer, "40" in quotes is text, and
  // 99999999999999999999 exceeds 64 bits, so it becomes the real 1e20.
  const std::vector<Case> cases = {
      {"plain rows", "a,b\nc,d\n", {{t("a"), t("b")}, {t("c"), t("d")}}},
      {"no final line feed", "a,b", {{t("a"), t("b")}}},
      {"empty fields stay", "a,,b,\n,", {{t("a"), t(""), t("b"), t("")}, {t(""), t("")}}},
      {"empty lines give no row", "\na\n\n\nb\n\n", {{t("a")}, {t("b")}}},
      {"a carriage return stays in the field", "a\r\n", {{t("a\r")}}},
      {"quoted comma, line feed and quote", "\"x, \"\"y\"\"\nz\",2\n", {{t("x, \"y\"\nz"), i(2)}}},
      {"quoted numbers stay texts", "\"40\",\"\"", {{t("40"), t("")}}},
      {"an unclosed quote takes the rest", "a,\"b,c\nd", {{t("a"), t("b,c\nd")}}},
      {"text after a closing quote is kept", "\"ab\"cd,e", {{t("abcd"), t("e")}}},
      {"whole numbers", "40,-100,+7,0123", {{i(40), i(-100), i(7), i(123)}}},
      {"reals", "40.64,-73.5,.5,5.,1e3,-2.5E-2", {{d(40.64), d(-73.5), d(0.5), d(5.0), d(1000.0), d(-0.025)}}},
      {"too large for 64 bits", "99999999999999999999", {{d(1e20)}}},
      {"not numbers", "-,.,1e,1e+,0x1F,NaN, 1,1 ,2024-01-25,12:30,1.2.3",
       {{t("-"), t("."), t("1e"), t("1e+"), t("0x1F"), t("NaN"), t(" 1"), t("1 "), t("2024-01-25"), t("12:30"),
         t("1.2.3")}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readCsv(c.text), c.rows) << c.name;
  }
}

TEST(CsvTest, RowsArriveInOrderOneAtATime) {
  std::vector<std::size_t> sizes;
  forEachCsvRow("a,b,c\n\nd\ne,f\n", [&](const CsvRow& row) { sizes.push_back(row.size()); });
  // The blank line makes no callback, hence three sizes for four lines.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 2}));
}

TEST(CsvTest, FieldsAsText) {
  EXPECT_EQ(csvFieldText(t("KBOS")), "KBOS");
  EXPECT_EQ(csvFieldText(i(-100)), "-100");
  EXPECT_EQ(csvFieldText(d(40.64)), "40.64");
  // A whole real drops its fraction here.
  EXPECT_EQ(csvFieldText(d(40.0)), "40");
}

}  // namespace
}  // namespace platform::text
