/*
 * Checks that a Saa record is read from a database row and laid out as a table of labelled values,
 * and how its description is shortened for display. Both tests start from saaRow(), which supplies
 * a complete valid row.
 */
#include "brenmoor/destination/saa.h"

#include <gtest/gtest.h>

#include "brenmoor/destination/row_values.h"

using brenmoor::Saa;
using platform::db::Row;

namespace {

// The argument goes into the column named day, which holds the description.
Row saaRow(const std::string& description) {
  return {{"designator", std::string("R-4102A")}, {"name", std::string("CAPE")},     {"FreqTx", std::string("126.1")},
          {"FreqRx", std::monostate{}},          {"upperlimit", std::string("5000")}, {"lowerlimit", std::string("SFC")},
          {"begintime", std::string("0800")},    {"endtime", std::string("1700")},  {"beginday", std::string("MON")},
          {"endday", std::string("FRI")},        {"day", description},              {"lat", 42.3},
          {"lon", -70.5}};
}

TEST(SaaRecord, ReadsTheRowAndBuildsTheTable) {
  auto s = Saa::fromMap(saaRow("Times and altitudes. By NOTAM"));
  EXPECT_EQ(s.freqRx, "");  // NULL reads as empty
  auto rows = s.toRows();
  // The row has 13 columns, but latitude and longitude are not shown, which leaves 11. The checks
  // by index below rely on this order.
  ASSERT_EQ(rows.size(), 11u);
  std::vector<std::string> labels;
  for (const auto& r : rows) labels.push_back(r.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Designator", "Name", "Freq. TX", "Freq. RX", "Top", "Bottom",
                                              "Begin Hour", "End Hour", "Begin Day", "End Day", "Description"}));
  EXPECT_TRUE(rows[0].bold);
  EXPECT_FALSE(rows[1].bold);
  EXPECT_EQ(rows[0].value, "R-4102A");
  EXPECT_EQ(rows[4].value, "5000");
  EXPECT_EQ(rows[5].value, "SFC");
  EXPECT_EQ(rows[10].value, "By NOTAM");

  Row noLat = saaRow("x");
  noLat["lat"] = std::string("42.3");
  EXPECT_THROW(Saa::fromMap(noLat), brenmoor::RowValueError);
}

// Text up to and including the first "altitudes. " is dropped, whatever its case. The blank is
// part of the match, and a match at the very start leaves the text whole.
TEST(SaaRecord, DescriptionShortening) {
  struct Case {
    std::string description, shown;
  };
  const Case cases[] = {
      {"Times and altitudes. By NOTAM", "By NOTAM"},
      {"TIMES AND ALTITUDES. BY NOTAM", "BY NOTAM"},
      {"altitudes. Always", "altitudes. Always"},  // at the start: whole
      {"Sunrise to sunset", "Sunrise to sunset"},
      {"Times and altitudes.No blank", "Times and altitudes.No blank"},
      {"A altitudes. B altitudes. C", "B altitudes. C"},  // after the first only
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Saa::fromMap(saaRow(c.description)).shownDescription(), c.shown) << c.description;
}

}  // namespace
