// METAR records: flight categories (by hand-worked cases and a table of real reports), the surface
// wind, the category colours and the database row.

#include "brenmoor/weather/metar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brenmoor/destination/row_values.h"
#include "brenmoor/weather/flight_category.h"

namespace brenmoor {
namespace {

const std::filesystem::path kReports = std::filesystem::path(BRENMOOR_SHARED_DATA) / "metar" / "reports.txt";

std::string categoryOf(const std::string& body) { return Metar::getCategory("KXYZ 251853Z 27010KT " + body); }

TEST(MetarTest, CategoriesFollowThePublishedLimits) {
  struct Case {
    const char* body;
    const char* category;
  };
  for (const Case& c : {
           // Visibility alone, the ceiling unlimited.
           Case{"10SM CLR", "VFR"}, Case{"P6SM SKC", "VFR"}, Case{"6SM SCT010", "VFR"},
           Case{"5SM CLR", "MVFR"}, Case{"3SM CLR", "MVFR"}, Case{"2 3/4SM CLR", "IFR"},
           Case{"2SM SCT008", "IFR"}, Case{"1SM CLR", "IFR"}, Case{"1 1/2SM CLR", "IFR"},
           Case{"15/16SM CLR", "LIFR"}, Case{"3/4SM CLR", "LIFR"}, Case{"1/2SM FG", "LIFR"},
           Case{"M1/4SM FG", "LIFR"}, Case{"1_1/4SM BR", "IFR"},
           // Metres and kilometres.
           Case{"9999 FEW030", "VFR"}, Case{"8000 SCT030", "MVFR"}, Case{"3000 BR", "IFR"},
           Case{"0800 FG", "LIFR"}, Case{"20KM FEW040", "VFR"}, Case{"////", "VFR"},
           Case{"CAVOK", "VFR"}, Case{"9999NDV BKN020", "MVFR"}, Case{"8000 2000SW CLR", "MVFR"},
           // The ceiling: the lowest broken, overcast or vertical-visibility layer.
           Case{"10SM BKN031", "VFR"}, Case{"10SM OVC030", "MVFR"}, Case{"10SM BKN010", "MVFR"},
           Case{"10SM OVC009", "IFR"}, Case{"10SM BKN005", "IFR"}, Case{"10SM OVC004", "LIFR"},
           Case{"10SM VV002", "LIFR"}, Case{"10SM SCT004 BKN050", "VFR"},
           Case{"10SM FEW008 BKN015 OVC030", "MVFR"}, Case{"10SM OVC050 BKN008", "IFR"},
           Case{"10SM BKN/// OVC060", "VFR"}, Case{"10SM BKN020CB", "MVFR"},
           // The trend and the remarks are not the observation.
           Case{"10SM SCT040 TEMPO 1/2SM FG OVC002", "VFR"}, Case{"9999 SCT040 BECMG 0800 FG", "VFR"},
           Case{"10SM CLR RMK VIS 3/4 OVC003", "VFR"}, Case{"1/2SM FG VV001=", "LIFR"},
           // No visibility group: six miles.
           Case{"BKN050", "VFR"}, Case{"", "VFR"}}) {
    EXPECT_EQ(categoryOf(c.body), c.category) << c.body;
  }
}

// Real reports, one a line; the expected categories worked out by hand from the published limits.
TEST(MetarTest, CategoriesOfRealReports) {
  if (!std::filesystem::exists(kReports)) GTEST_SKIP() << "no shared reports at " << kReports;
  std::ifstream in(kReports);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 50u);

  // Line number (from 1), station, category. Lines 18 to 24 and 48 to 50 are TAFs.
  struct Expected {
    int line;
    const char* station;
    const char* category;
  };
  const std::vector<Expected> expected = {
      {1, "KMER", "LIFR"},  // 1 3/4 SM, overcast at 200 ft
      {2, "KHAF", "LIFR"},  // broken at 200 ft
      {3, "KMHR", "LIFR"},  // 1/4 SM
      {4, "KMAE", "IFR"},   // 2 1/2 SM, overcast at 500 ft
      {5, "KPTV", "IFR"},   // overcast at 800 ft
      {6, "KSAC", "IFR"},   // 2 1/2 SM, clear
      {7, "KSCK", "IFR"},   // overcast at 600 ft
      {8, "KSUU", "MVFR"},  // 4 SM
      {9, "KVCB", "MVFR"},  // 5 SM
      {10, "KSMF", "MVFR"},  // 3 SM
      {11, "KCEC", "MVFR"},  // 4 SM, a few clouds
      {12, "KCXP", "VFR"},  {13, "KONT", "VFR"}, {14, "KPAO", "VFR"}, {15, "KGXA", "VFR"},
      {16, "KMWS", "VFR"},  // neither visibility nor sky reported
      {17, "KBAN", "VFR"},
      {25, "KEWR", "IFR"},  // 2 SM under a broken layer at 4,000 ft
      {26, "WSSS", "LIFR"},  // 600 m
      {27, "KABI", "VFR"},   // 6 SM, overcast at 3,600 ft
      {28, "LOXZ", "VFR"},   // 20 km
      {29, "FSIA", "VFR"},   // 9999, sky not measured
      {30, "KPIT", "LIFR"},  // 3/4 SM
      {31, "KDOV", "IFR"},   // 1 1/2 SM, overcast at 600 ft
      {32, "KCOF", "VFR"},   // 7 SM
      {33, "VEIM", "MVFR"},  // 7000 m (4.3 SM)
      {34, "KTTN", "LIFR"},  // broken at 300 ft
      {35, "LFPG", "LIFR"},  // 350 m
      {36, "CYWG", "LIFR"},  // 3/4 SM
      {37, "LFBG", "VFR"},   // broken at 7,200 ft; the TEMPO layer at 5,000 ft is not observed
      {38, "LFRM", "VFR"},  {39, "LFLL", "LIFR"},  // 350 m, vertical visibility 200 ft
      {40, "LSZL", "VFR"},   // broken at 6,000 ft
      {41, "LFPG", "VFR"},   // CAVOK
      {42, "AGGH", "VFR"},  {43, "UNAA", "VFR"},
      {44, "EGLL", "IFR"},   // 2000 m, broken at 800 ft
      {45, "SUMU", "MVFR"},  // 8000 m (4.97 SM), broken at 2,600 ft
      {46, "EKVG", "VFR"},   // broken at 3,700 ft
      {47, "CYVM", "IFR"},   // 1 SM, overcast at 800 ft
  };
  for (const auto& e : expected) {
    const std::string& line = lines[static_cast<std::size_t>(e.line - 1)];
    ASSERT_NE(line.find(e.station), std::string::npos) << "line " << e.line;
    EXPECT_EQ(Metar::getCategory(line), e.category) << "line " << e.line << ": " << line;
  }
}

TEST(MetarTest, VisibilityGroupsReadExactly) {
  struct Case {
    const char* word;
    const char* previous;
    double miles;
  };
  for (const Case& c : {Case{"1/2SM", "2", 2.5}, Case{"3/4SM", "1", 1.75}, Case{"3/4SM", "10010KT", 0.75},
                        Case{"M1/4SM", "", 0.25}, Case{"P6SM", "", 6}, Case{"1/16SM", "", 0.0625},
                        Case{"9999", "", 6.21309}, Case{"0350", "", 0.21748}, Case{"5KM", "", 3.10686},
                        Case{"CAVOK", "", 6.21371}}) {
    const auto v = readVisibility(c.word, c.previous);
    ASSERT_TRUE(v) << c.word;
    EXPECT_NEAR(*v, c.miles, 1e-4) << c.word;
  }
  for (const char* notVisibility : {"1", "10", "08/08", "M02/M14", "A3012", "////", "1/0SM", "SM", "R28L/2600FT",
                                    "2.00", "100SM", "1/2U"}) {
    EXPECT_FALSE(readVisibility(notVisibility, "")) << notVisibility;
  }
}

TEST(MetarTest, SurfaceWind) {
  struct Case {
    const char* raw;
    std::optional<std::string> direction;
    std::optional<std::string> speed;
    std::optional<int> degrees;
  };
  for (const Case& c : {Case{"KPAO 240347Z VRB03KT 10SM", "VRB", "03", std::nullopt},
                        Case{"KONT 240353Z 08016G28KT 10SM", "080", "16", 80},
                        Case{"UNAA 240830Z 34002MPS CAVOK", "340", "02", 340},
                        Case{"KXYZ 240353Z 360105KT", "360", "105", 360},
                        Case{"KXYZ 240353Z /////KT", "///", "//", std::nullopt},
                        Case{"KXYZ 240353Z 37010KT 10SM", std::nullopt, std::nullopt, std::nullopt},
                        Case{"KMWS 240345Z", std::nullopt, std::nullopt, std::nullopt}}) {
    const auto [direction, speed] = Metar::getWind(c.raw);
    EXPECT_EQ(direction, c.direction) << c.raw;
    EXPECT_EQ(speed, c.speed) << c.raw;
    Metar m;
    m.raw = c.raw;
    EXPECT_EQ(m.getWindDirection(), c.degrees) << c.raw;
  }
}

TEST(MetarTest, ColoursAndRows) {
  Metar m("KBOS", 1706173200000, "KBOS 250854Z 28012KT 10SM FEW250", "VFR", {42.36, -71.01});
  for (const auto& [category, color] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"VFR", 0xFF00FF00}, {"MVFR", 0xFF0000FF}, {"IFR", 0xFFFF0000}, {"LIFR", 0xFF673AB7},
           {"", 0xAAFFFFFF}, {"vfr", 0xAAFFFFFF}}) {
    m.category = category;
    EXPECT_EQ(m.getColor(), color) << category;
  }
  m.category = "MVFR";
  const auto back = Metar::fromMap(m.toMap());
  EXPECT_EQ(back->station, "KBOS");
  EXPECT_EQ(back->expiresMs, 1706173200000);
  EXPECT_EQ(back->raw, m.raw);
  EXPECT_EQ(back->category, "MVFR");
  EXPECT_EQ(back->location, m.location);

  auto row = m.toMap();
  row["ARPLatitude"] = std::string("north");
  EXPECT_EQ(Metar::fromMap(row)->location, (Coordinate{0, 0})) << "an unreadable position is 0, 0";
  row.erase("ARPLongitude");
  EXPECT_EQ(Metar::fromMap(row)->location, (Coordinate{0, 0}));
  for (const char* required : {"station", "utcMs", "raw", "category"}) {
    auto partial = m.toMap();
    partial.erase(required);
    EXPECT_THROW(Metar::fromMap(partial), RowValueError) << required;
  }
}

}  // namespace
}  // namespace brenmoor
