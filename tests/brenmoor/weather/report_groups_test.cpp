/*
 * Checks the hand-written scans for a TAF's valid period, the start of its change groups and
 * surface wind groups against regular expressions that state the same rules. Tables of hand-worked
 * cases go through both the scan and the pattern, so a mistake in either shows up. Two further
 * tests then build random text from the fragments the rules turn on and require equal answers for
 * every piece. A change to a rule therefore has to be made in the scan and its pattern together.
 */
#include "brenmoor/weather/report_groups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <utility>

namespace brenmoor::report_groups {
namespace {

// The readers' rules written as regular expressions: the scans must find what these find.
std::optional<ValidPeriod> periodByPattern(const std::string& line) {
  // Anchored at the start only, so text may follow the period. Backtracking matters: in "TAF AMDK
  // 0101/0202" the optional AMD first matches and leaves a lone K, then is given up so that AMDK
  // can be the station.
  static const std::regex header(R"(^(TAF)?[\s.]*(AMD|COR)?\s*([A-Z]{4})\s*(\d{6}Z)?\s*(\d{2})(\d{2})/(\d{2})(\d{2}))");
  std::smatch m;
  if (!std::regex_search(line, m, header)) return std::nullopt;
  const auto two = [&](int i) { return std::stoi(m[i].str()); };
  // Groups 5 to 8 are the four digit pairs. Their ranges are not checked, so "2724" gives day 27,
  // hour 24, the end of that day.
  return ValidPeriod{{two(5), two(6)}, {two(7), two(8)}};
}

std::optional<DayHour> changeByPattern(const std::string& line) {
  // Unlike the valid period, the day must be 01 to 31 and the hour 00 to 23. "FM2724" therefore
  // gives nothing, while "FM270000" matches on 2700 and ignores the minutes.
  static const std::regex change(R"(^(TEMPO|BECMG|FM)\s*(0[1-9]|[12][0-9]|3[01])([0-1]\d|2[0-3]))");
  std::smatch m;
  if (!std::regex_search(line, m, change)) return std::nullopt;
  return DayHour{std::stoi(m[2].str()), std::stoi(m[3].str())};
}

std::optional<std::pair<std::string, std::string>> windByPattern(const std::string& word) {
  // The direction is three digits ending in 0, at most 360 by its first two: 370 and 275 both
  // fail. The P before a speed stays outside group 3, so "090P99GP120KT" gives "090" and "99", and
  // the gust is checked but not returned.
  static const std::regex wind("^(([0-2][0-9]|3[0-6])0|///|VRB)P?([0-9]{2,3}|//|///)(G(P)?([0-9]{2,3}))?(KT|MPS)$");
  std::smatch m;
  if (!std::regex_match(word, m, wind)) return std::nullopt;
  return std::pair{m[1].str(), m[3].str()};
}

std::optional<std::pair<std::string, std::string>> windOf(const std::string& word) {
  const auto w = readWindGroup(word);
  if (!w) return std::nullopt;
  // Reduced to the same pair of strings as windByPattern, so the two results compare directly.
  return std::pair{std::string(w->direction), std::string(w->speed)};
}

TEST(ReportGroupsTest, ReadsSurfaceWindGroups) {
  using Wind = std::pair<std::string, std::string>;
  struct Case {
    const char* word;
    std::optional<Wind> wind;
  };
  const Case cases[] = {
      {"27010KT", Wind{"270", "10"}},       {"36005MPS", Wind{"360", "05"}},   {"VRB03KT", Wind{"VRB", "03"}},
      {"27015G25KT", Wind{"270", "15"}},   {"090P99GP120KT", Wind{"090", "99"}}, {"///10KT", Wind{"///", "10"}},
      {"270///KT", Wind{"270", "///"}},    {"270//KT", Wind{"270", "//"}},   {"000100KT", Wind{"000", "100"}},
      {"37010KT", std::nullopt},           {"27510KT", std::nullopt},        {"2701KT", std::nullopt},
      {"2701000KT", std::nullopt},         {"27010G5KT", std::nullopt},      {"27010KTS", std::nullopt},
      {"270////KT", std::nullopt},         {"27010/KT", std::nullopt},       {"27010", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windOf(c.word), c.wind) << c.word;
    // Holding the pattern to the same table shows that it states the intended rule before the
    // random test relies on it.
    EXPECT_EQ(windByPattern(c.word), c.wind) << c.word << " (the pattern)";
  }
}

TEST(ReportGroupsTest, ReadsTheValidPeriodOfFirstLines) {
  struct Case {
    const char* line;
    std::optional<ValidPeriod> period;
  };
  const Case cases[] = {
      {"TAF KBOS 261720Z 2618/2724 27010KT P6SM SKC", ValidPeriod{{26, 18}, {27, 24}}},
      {"TAF AMD KBOS 261720Z 2618/2724", ValidPeriod{{26, 18}, {27, 24}}},
      {"TAF. COR  KJFK 2618/2718", ValidPeriod{{26, 18}, {27, 18}}},
      {"KBOS 2618/2718", ValidPeriod{{26, 18}, {27, 18}}},
      {"TAFKBOS2618/2718", ValidPeriod{{26, 18}, {27, 18}}},
      {"TAF AMDK 0101/0202", ValidPeriod{{1, 1}, {2, 2}}},  // the station may begin like "AMD"
      {"TAF KBOS 261720Z", std::nullopt},
      {"TAF KBOS 2618 2718", std::nullopt},
      {"TAF KBO 2618/2718", std::nullopt},
      {"XKBOS 2618/2718", std::nullopt},
      {" TAF KBOS 2618/2718", std::nullopt},  // "TAF" only at the very start
      {"TAF kbos 2618/2718", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readValidPeriod(c.line), c.period) << c.line;
    EXPECT_EQ(periodByPattern(c.line), c.period) << c.line << " (the pattern)";
  }
  // A first line of a thousand blanks and dots: the pattern above takes many seconds on it (the
  // map would stop while it ran); the scan reads it at once.
  const std::string blanks = std::string(400, '\t') + "." + std::string(600, '\f');
  // Tabs and form feeds count as blanks, and no station follows, so the scan must go through them
  // all and then give up. The pattern is not run on this line.
  EXPECT_EQ(readValidPeriod("TAF" + blanks), std::nullopt);
  const std::string spaces(1000, ' ');
  // The same blanks now lead to a valid header with a thousand spaces in each gap, so long runs
  // must be skipped and not merely refused.
  EXPECT_EQ(readValidPeriod("TAF" + blanks + "KBOS" + spaces + "261720Z" + spaces + "2618/2718"),
            (ValidPeriod{{26, 18}, {27, 18}}));
}

TEST(ReportGroupsTest, ReadsTheStartOfChangeGroups) {
  struct Case {
    const char* line;
    std::optional<DayHour> start;
  };
  const Case cases[] = {
      {"FM270000 30012KT 3SM BR OVC008", DayHour{27, 0}},
      {"TEMPO 2702/2706 2SM", DayHour{27, 2}},
      {"BECMG\t3123", DayHour{31, 23}},
      {"FM3224", std::nullopt},
      {"FM0012", std::nullopt},
      {"FM2724", std::nullopt},
      {"FM 27", std::nullopt},
      {"PROB30 2702/2706", std::nullopt},
      {" FM270000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readChangeStart(c.line), c.start) << c.line;
    EXPECT_EQ(changeByPattern(c.line), c.start) << c.line << " (the pattern)";
  }
}

// Lines made of the characters the rules turn on, in runs, against the patterns.
TEST(ReportGroupsTest, AgreesWithThePatternsOnMadeUpLines) {
  const std::string pieces[] = {"TAF", "AMD", "COR", "TEMPO", "BECMG", "FM", "KBOS", "K", "B", " ", "  ", "\t", ".",
                                "\r", "0", "1", "2", "3", "9", "26", "18", "261720", "Z", "/", "2618/2724", "x", "\xC3\xA9"};
  // The fixed seed and the plain remainder in place of a library distribution give the same lines
  // on every run, so a failure can be repeated.
  std::mt19937 random(29);
  int periods = 0;
  int changes = 0;
  for (int i = 0; i < 100000; ++i) {
    std::string line;
    // Zero to eight pieces, so empty lines are among them.
    const int count = static_cast<int>(random() % 9);
    for (int k = 0; k < count; ++k) line += pieces[random() % std::size(pieces)];
    // ASSERT stops at the first disagreement and prints the line between quotes, which makes
    // blanks at its ends visible.
    ASSERT_EQ(readValidPeriod(line), periodByPattern(line)) << '"' << line << '"';
    ASSERT_EQ(readChangeStart(line), changeByPattern(line)) << '"' << line << '"';
    periods += readValidPeriod(line).has_value();
    changes += readChangeStart(line).has_value();
  }
  // The made-up lines must reach both answers often enough to compare them.
  EXPECT_GT(periods, 50);
  EXPECT_GT(changes, 50);
  std::printf("%d valid periods and %d change starts among the made-up lines\n", periods, changes);
}

TEST(ReportGroupsTest, AgreesWithTheWindPatternOnMadeUpWords) {
  // The units appear whole and as single letters, so near misses such as "KTS" or "MP" plus a
  // stray letter turn up beside valid groups.
  const std::string pieces[] = {"0", "1", "2", "3", "6", "7", "9", "27", "36", "/", "//", "VRB", "P", "G", "KT", "MPS", "K", "T", "M", "S"};
  std::mt19937 random(30);
  int winds = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string word;
    // Up to seven pieces are enough for a full group: "27", "0", "1", "0", "KT" makes 27010KT from
    // five.
    const int count = static_cast<int>(random() % 8);
    for (int k = 0; k < count; ++k) word += pieces[random() % std::size(pieces)];
    ASSERT_EQ(windOf(word), windByPattern(word)) << '"' << word << '"';
    winds += windOf(word).has_value();
  }
  // Without this floor the test could pass with both sides refusing nearly every word.
  EXPECT_GT(winds, 50);
  std::printf("%d wind groups among the made-up words\n", winds);
}

}  // namespace
}  // namespace brenmoor::report_groups
