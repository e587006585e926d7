/*
 * Checks aircraft profiles from single strings up to a real user database. Text is upper-cased on
 * its way into an Aircraft and again on its way out to a row, and a row that lacks a text is
 * refused with an exception. The last test depends on that refusal, since the database's list
 * reader takes Aircraft::fromMap as its converter. The form's table and the choice of the shown
 * profile are tested without a database.
 */
#include "brenmoor/tools/aircraft.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "brenmoor/data/user_database_helper.h"
#include "platform/async/testing/run_loop.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;

TEST(AircraftTest, UpperCaseUsesTheFullCaseMapping) {
  // A hex escape takes in every hex digit after it, so a literal is broken off before a letter
  // such as e: "\x9Fe" in one piece would be read as a single, too large value.
  const std::pair<const char*, const char*> cases[] = {
      {"n172ef", "N172EF"},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE"},  // ß becomes two letters
      {"\xEF\xAC\x81"
       "eld",
       "FIELD"},  // the ligature ﬁ
      {"\xC5\x89",
       "\xCA\xBC"
       "N"},                                   // ŉ
      {"caf\xC3\xA9 w/b", "CAF\xC3\x89 W/B"},  // é, and signs left alone
      {"i\xC4\xB1"
       "i",
       "III"},                                                   // dotless ı upper-cases to I
      {"\xCE\xB1\xCE\xB2\xCE\xB3", "\xCE\x91\xCE\x92\xCE\x93"},  // Greek
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(upperCase(in), out) << in;
  // Bytes that are not text are kept rather than lost.
  EXPECT_EQ(upperCase("a\xFF"
                      "b"),
            "A\xFF"
            "B");
}

TEST(AircraftTest, RowsAreUpperCasedBothWaysAndNeedEveryText) {
  const Aircraft fresh = Aircraft::empty();
  EXPECT_EQ(fresh.wake, "LIGHT");
  EXPECT_EQ(fresh.equipment, "S");
  EXPECT_EQ(fresh.surveillance, "N");
  EXPECT_EQ(fresh.tail + fresh.type + fresh.icao + fresh.other + fresh.pic, "");

  data::Row typed;
  // Each field gets a text made from its own name, so a value that lands in the wrong column shows
  // up; fuelEndurance, for instance, must come back as X-FUELENDURANCE.
  for (const char* f : Aircraft::kFields) typed[f] = std::string("x-") + f;
  typed["tail"] = std::string("n172ef");
  typed["pic"] = std::string(
      "J\xC3\xBCrgen Stra\xC3\x9F"
      "er");
  const Aircraft a = Aircraft::fromMap(typed);
  EXPECT_EQ(a.tail, "N172EF");
  EXPECT_EQ(a.pic, "J\xC3\x9CRGEN STRASSER");
  EXPECT_EQ(a.fuelEndurance, "X-FUELENDURANCE");
  const auto row = a.toMap();
  ASSERT_EQ(row.size(), 15u);
  EXPECT_EQ(platform::db::asText(row, "sinkRate"), "X-SINKRATE");
  // Holds because upper-casing text already in capitals changes nothing.
  EXPECT_EQ(Aircraft::fromMap(row), a);

  // toMap upper-cases a profile built by hand too.
  Aircraft lower = Aircraft::empty();
  lower.base = "kbvy";
  EXPECT_EQ(platform::db::asText(lower.toMap(), "base"), "KBVY");

  // Each bad row differs from the complete one in a single column, so that column alone must cause
  // the exception: one text is absent, the other is an integer, which is not converted to "110".
  auto missing = typed;
  missing.erase("other");
  auto number = typed;
  number["cruiseTas"] = std::int64_t{110};
  for (const auto& bad : {missing, number}) EXPECT_THROW(Aircraft::fromMap(bad), std::invalid_argument);
}

TEST(AircraftTest, TheFormRowsAndTheirHelpTexts) {
  const auto& rows = aircraftEntries();
  ASSERT_EQ(rows.size(), 15u);
  const char* labels[] = {"Tail Number",
                          "Type",
                          "Color & Markings",
                          "PIC",
                          "PIC Information",
                          "Home Base",
                          "Mode S Code",
                          "Cruise Speed",
                          "Fuel Endurance",
                          "Fuel Burn Rate",
                          "Sink Rate",
                          "Wake Turbulence",
                          "Navigation, Communications, Approach Aid",
                          "Surveillance",
                          "Other Information"};
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_STREQ(rows[i].label, labels[i]);
    columns.push_back(rows[i].column);
  }
  std::vector<std::string> fields(Aircraft::kFields.begin(), Aircraft::kFields.end());
  // Form and field list may differ in order, so both are sorted first. Comparing them whole
  // catches a column used twice as well as one left out.
  std::sort(columns.begin(), columns.end());
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(columns, fields) << "every field has one row";

  // Splits at each line feed and keeps whatever follows the last one, so a text ending in a break
  // yields a final empty entry: "a\nb\n" gives "a", "b" and "". The counts below rely on this.
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      out.push_back(text.substr(start, nl - start));
    }
    out.push_back(text.substr(start));
    return out;
  };
  const auto colours = lines(rows[2].tooltip);
  ASSERT_EQ(colours.size(), 22u) << "a first line, twenty colours and the final line break";
  EXPECT_EQ(colours[1], "A  = Amber");
  EXPECT_EQ(colours[2], "B  = Blue");
  EXPECT_EQ(colours[3], "BE = Beige");
  EXPECT_EQ(colours[11], "OD = Olive Drab");
  EXPECT_EQ(colours.back(), "");

  const auto equipment = lines(rows[12].tooltip);
  ASSERT_EQ(equipment.size(), 14u);
  EXPECT_EQ(equipment.back(), "W: RVSM (Reduced Vertical Separation Minimum)");
  const auto surveillance = lines(rows[13].tooltip);
  ASSERT_EQ(surveillance.size(), 18u);
  EXPECT_EQ(surveillance[11], "B2: 1090 MHz \u201Cout\u201D and \u201Cin\u201D");
  const auto other = lines(rows[14].tooltip);
  ASSERT_EQ(other.size(), 23u);
  EXPECT_EQ(other[2], "NAV/ Other Navigation Capability ");
  EXPECT_EQ(other.back(), "RMK/ Remarks");
}

Aircraft profile(const std::string& tail, const std::string& type = "C172") {
  Aircraft a = Aircraft::empty();
  a.tail = tail;
  a.type = type;
  return a;
}

TEST(AircraftTest, TheShownProfile) {
  const std::optional<std::vector<Aircraft>> list = std::vector<Aircraft>{profile("N2"), profile("N1")};
  struct Case {
    std::optional<std::vector<Aircraft>> list;
    std::string stored;
    std::optional<std::string> current;
    std::optional<std::string> selected;
  };
  // A stored tail wins if the list holds it; otherwise the first entry does, even when current
  // names a listed profile, as N1 does in the third case. With no list at all there is no choice.
  const Case cases[] = {
      {list, "N1", std::nullopt, "N1"},
      {list, "", std::nullopt, "N2"},
      {list, "N9", "N1", "N2"},          // a stored tail that names none: the newest
      {list, "n1", std::nullopt, "N2"},  // exact comparison
      {std::vector<Aircraft>{}, "N1", "N1", "N1"},
      {std::nullopt, "", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(selectAircraft(c.list, c.stored, c.current), c.selected) << c.stored;
  EXPECT_EQ(shownAircraft(list, "N1"), profile("N1"));
  EXPECT_EQ(shownAircraft(list, std::nullopt), Aircraft::empty());
  EXPECT_EQ(shownAircraft(std::nullopt, "N1"), Aircraft::empty());
}

TEST(AircraftTest, ProfilesAreKeptByTailNewestFirstAndABadRowHidesNoOther) {
  // The process id keeps test programs running at the same time out of each other's folder;
  // leftovers under a reused id are cleared first.
  const auto dir = std::filesystem::temp_directory_path() / ("aircraft-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    data::UserDatabaseHelper db(dir.string());
    runTask(db.addAircraft(profile("N1", "C150").toMap()));
    runTask(db.addAircraft(profile("N2").toMap()));
    runTask(db.addAircraft(profile("N1", "C152").toMap()));
    auto handle = runTask(db.database());
    // Written as plain SQL because toMap would fill each column. The reader is expected to leave
    // out this row, which fromMap cannot turn into a profile, and still return the other two.
    runTask(handle->execute("INSERT INTO aircraft (tail, type) VALUES ('N3', 'PA28')"));  // other fields null
    const auto list = runTask(db.getAllAircraft(&Aircraft::fromMap));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], profile("N1", "C152")) << "the second save wins and comes first";
    EXPECT_EQ(list[1], profile("N2"));
    platform::db::DbWorker::drain();
  }
  // The helper went out of scope with the block above, before its folder is deleted.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenmoor
