// TAF records: the change groups on their own lines, the segments of the clock pie (their times,
// months and colours) for forecasts made here and for real ones, and the database row.

#include "brenmoor/weather/taf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "brenmoor/destination/row_values.h"
#include "platform/time/date_time.h"

namespace brenmoor {
namespace {

using platform::DateTime;

constexpr std::uint32_t kGreen = Taf::kVfrColor;
constexpr std::uint32_t kBlue = Taf::kMvfrColor;
constexpr std::uint32_t kRed = Taf::kIfrColor;
constexpr std::uint32_t kPink = Taf::kLifrColor;
constexpr std::uint32_t kBlack = Taf::kNoSegmentColor;

// The directory comes from the build as a macro; the test that reads this file is skipped when the
// file is not there.
const std::filesystem::path kReports = std::filesystem::path(BRENMOOR_SHARED_DATA) / "metar" / "reports.txt";

// The fields must form a real date, since the result is dereferenced without a check.
DateTime utc(int year, int month, int day, int hour) { return *DateTime::fromUtcFields(year, month, day, hour); }

// Joins one entry of segmentStarts with the entry of segmentColors at the same index, so that a
// whole forecast compares as one list.
struct Segment {
  DateTime start;
  std::uint32_t color;
  bool operator==(const Segment&) const = default;
};

// Lets a failed comparison print times and hex colours. The stream is set back to decimal because
// std::hex would otherwise stay in force for later output.
std::ostream& operator<<(std::ostream& os, const Segment& s) {
  return os << platform::formatDateTime(s.start, "yyyy-MM-dd HH:mm") << " " << std::hex << s.color << std::dec;
}

// Parses the raw text as it stands, so change groups must already be on their own lines. The time
// now is passed to parseSegments because the text gives days without a month.
std::vector<Segment> segmentsOf(const std::string& raw, const DateTime& now) {
  Taf taf("KXYZ", now.ms(), raw, {});
  taf.parseSegments(now.ms());
  EXPECT_TRUE(taf.parsed);
  // The two lists must run in step, as the loop below pairs them by index.
  EXPECT_EQ(taf.segmentStarts.size(), taf.segmentColors.size());
  std::vector<Segment> out;
  for (std::size_t i = 0; i < taf.segmentStarts.size(); ++i) out.push_back({taf.segmentStarts[i], taf.segmentColors[i]});
  return out;
}

TEST(TafTest, SegmentsOfForecasts) {
  struct Case {
    const char* name;
    DateTime now;
    std::string raw;
    std::vector<Segment> segments;
  };
  // Each line with a readable condition gives a segment at its start, and the end of the valid
  // period adds one more in the last colour. In the first case 1218/1324 runs from the 12th 18:00
  // to hour 24 of the 13th, which is the 14th 00:00; the FM line at 06:00 turns red, so the end is
  // red too. Days take the month nearest to now: read on 1 August, day 31 is 31 July.
  const std::vector<Case> cases = {
      {"a header to hour 24 and one FM group", utc(2024, 3, 12, 12),
       "TAF KXYZ 121130Z 1218/1324 27010KT P6SM SKC\nFM130600 27015KT 2SM BR OVC008",
       {{utc(2024, 3, 12, 18), kGreen}, {utc(2024, 3, 13, 6), kRed}, {utc(2024, 3, 14, 0), kRed}}},
      {"issued on the 30th for the 1st", utc(2024, 4, 30, 18),
       "TAF KXYZ 301730Z 3018/0124 27010KT P6SM SKC\nFM010600 00000KT 1/2SM FG VV002",
       {{utc(2024, 4, 30, 18), kGreen}, {utc(2024, 5, 1, 6), kPink}, {utc(2024, 5, 2, 0), kPink}}},
      {"over the turn of the year", utc(2024, 12, 31, 20),
       "TAF KXYZ 311730Z 3118/0124 27010KT P6SM SKC\nFM010600 27010KT 4SM BR BKN015",
       {{utc(2024, 12, 31, 18), kGreen}, {utc(2025, 1, 1, 6), kBlue}, {utc(2025, 1, 2, 0), kBlue}}},
      {"read on the 1st, begun on the 31st", utc(2024, 8, 1, 2),
       "TAF KXYZ 311730Z 3118/0124 27010KT P6SM SKC\nFM010000 27010KT 3SM BR BKN020",
       {{utc(2024, 7, 31, 18), kGreen}, {utc(2024, 8, 1, 0), kBlue}, {utc(2024, 8, 2, 0), kBlue}}},
      {"a line without sky condition gives no segment", utc(2024, 3, 12, 12),
       "TAF KXYZ 121130Z 1212/1312 27010KT P6SM SKC\nTEMPO 1214/1216 1SM\nFM131000 27010KT P6SM BKN008",
       {{utc(2024, 3, 12, 12), kGreen}, {utc(2024, 3, 13, 10), kRed}, {utc(2024, 3, 13, 12), kRed}}},
      {"the lowest broken layer is the ceiling", utc(2024, 3, 12, 12),
       "TAF KXYZ 121130Z 1212/1312 27010KT 4SM FEW008 BKN015 OVC030\nBECMG 1218/1220 CAVOK\n"
       "FM130000 P6SM SKC PROB30 1/4SM FG VV001",
       {{utc(2024, 3, 12, 12), kBlue}, {utc(2024, 3, 12, 18), kGreen}, {utc(2024, 3, 13, 0), kGreen},
        {utc(2024, 3, 13, 12), kGreen}}},
      {"only the end", utc(2024, 3, 12, 12), "TAF KXYZ 121130Z 1212/1312 27010KT\nFM121800 27015KT",
       {{utc(2024, 3, 13, 12), kBlack}}},
      {"no valid period", utc(2024, 3, 12, 12), "KXYZ NIL\nFM121800 27015KT P6SM SKC", {{utc(2024, 3, 12, 18), kGreen}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(segmentsOf(c.raw, c.now), c.segments) << c.name;
  }
}

TEST(TafTest, SegmentsAreWorkedOutOnce) {
  Taf taf("KXYZ", 0, "TAF KXYZ 121130Z 1212/1312 27010KT P6SM SKC", {});
  taf.parseSegments(utc(2024, 3, 12, 12).ms());
  const auto first = taf.segmentStarts;
  // Worked out again with a now in May, the starts would move to May; the first result has to
  // stand.
  taf.parseSegments(utc(2024, 5, 12, 12).ms());
  EXPECT_EQ(taf.segmentStarts, first);
  // One segment for the header line and one for the end. A second run that appended would make
  // four.
  EXPECT_EQ(taf.segmentColors.size(), 2u);
}

TEST(TafTest, SegmentsOfRealForecasts) {
  if (!std::filesystem::exists(kReports)) GTEST_SKIP() << "no shared reports at " << kReports;
  std::ifstream in(kReports);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The cases below pick their reports by line number, so a file of another length stops the test
  // before it indexes the list.
  ASSERT_EQ(lines.size(), 50u);
  struct Case {
    // Counted from 1, as an editor shows it; the loop takes off 1 for the index.
    int line;
    DateTime now;
    std::vector<Segment> segments;
  };
  // The 4000 m case comes to about 2.5 statute miles, below the 3SM that the made-up forecasts
  // above expect in kMvfrColor, hence red.
  const std::vector<Case> cases = {
      // Received without an issue time; the BECMG groups state no visibility.
      {18, utc(2024, 1, 24, 4), {{utc(2024, 1, 23, 23), kGreen}, {utc(2024, 1, 24, 23), kGreen}}},
      {19, utc(2024, 1, 24, 4),
       {{utc(2024, 1, 24, 0), kGreen}, {utc(2024, 1, 24, 2), kGreen}, {utc(2024, 1, 24, 6), kGreen},
        {utc(2024, 1, 24, 18), kGreen}, {utc(2024, 1, 25, 0), kGreen}}},
      {20, utc(2024, 1, 24, 4),
       {{utc(2024, 1, 24, 0), kGreen}, {utc(2024, 1, 24, 7), kPink}, {utc(2024, 1, 24, 17), kGreen},
        {utc(2024, 1, 25, 0), kGreen}}},
      // An amended forecast written "TAF.AMD"; its TEMPO groups give wind only.
      {21, utc(2024, 1, 24, 4),
       {{utc(2024, 1, 24, 3), kGreen}, {utc(2024, 1, 24, 14), kGreen}, {utc(2024, 1, 24, 22), kGreen},
        {utc(2024, 1, 25, 6), kGreen}}},
      {48, utc(2024, 1, 15, 0), {{utc(2024, 1, 15, 0), kGreen}, {utc(2024, 1, 16, 0), kGreen}}},
      // 4000 m under no significant cloud is IFR; the probability groups after it are not read.
      {49, utc(2024, 3, 29, 21),
       {{utc(2024, 3, 29, 21), kGreen}, {utc(2024, 3, 30, 1), kRed}, {utc(2024, 3, 30, 6), kGreen},
        {utc(2024, 3, 31, 3), kGreen}}},
      {50, utc(2024, 1, 12, 7),
       {{utc(2024, 1, 12, 7), kGreen}, {utc(2024, 1, 12, 17), kGreen}, {utc(2024, 1, 13, 3), kGreen},
        {utc(2024, 1, 13, 13), kGreen}}},
  };
  for (const auto& c : cases) {
    const std::string& line = lines[static_cast<std::size_t>(c.line - 1)];
    // The reports are single lines, so the change groups are broken apart before the segments are
    // parsed.
    EXPECT_EQ(segmentsOf(Taf::breakChangeGroups(line), c.now), c.segments) << "line " << c.line << ": " << line;
  }
}

TEST(TafTest, ChangeGroupsOnTheirOwnLines) {
  // The break takes the place of the blank before FM, TEMPO and BECMG. PROB30 starts no line of
  // its own: in PROB30 TEMPO the break falls between the two words, and PROB30 stays at the end of
  // the line before.
  EXPECT_EQ(Taf::breakChangeGroups("TAF KXYZ 1212/1312 P6SM SKC FM121800 3SM BR PROB30 TEMPO 1220/1224 1SM BECMG "
                                   "1302/1304 OVC010"),
            "TAF KXYZ 1212/1312 P6SM SKC\nFM121800 3SM BR PROB30\nTEMPO 1220/1224 1SM\nBECMG 1302/1304 OVC010");
  EXPECT_EQ(Taf::breakChangeGroups("no groups"), "no groups");
}

TEST(TafTest, Rows) {
  Taf taf("KSFO", 1706173200000, "TAF KSFO 250520Z 2506/2612 29012KT P6SM FEW008\nFM251800 30015KT", {37.62, -122.37});
  const auto row = taf.toMap();
  // The row leaves out the category.
  EXPECT_EQ(row.count("category"), 0u);
  const auto back = Taf::fromMap(row);
  EXPECT_EQ(back->station, "KSFO");
  EXPECT_EQ(back->expiresMs, 1706173200000);
  EXPECT_EQ(back->raw, taf.raw);
  EXPECT_EQ(back->location, taf.location);
  // The parsed state is not stored either, so a record read back needs parseSegments before it has
  // segments.
  EXPECT_FALSE(back->parsed);
  for (const char* required : {"station", "utcMs", "raw"}) {
    // A fresh copy for each column, so that exactly one is missing and the error can be put down
    // to it.
    auto partial = row;
    partial.erase(required);
    EXPECT_THROW(Taf::fromMap(partial), RowValueError) << required;
  }
}

}  // namespace
}  // namespace brenmoor
