// The plates screen's read of its lists, over sources that answer from a table, and the colours of
// the plate kinds.

#include "brenmoor/plates/plates_future.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/async/testing/run_loop.h"

using namespace brenmoor;
using platform::Task;
using platform::testing::runTask;

namespace {

// Answers both reads from memory with tasks that are already complete, and logs in asked the
// airport of each plate request, so a test can check which airport was requested and how often.
struct Folders {
  std::vector<std::string> recent;
  std::map<std::string, std::vector<std::string>> plates;
  std::vector<std::string> asked;

  // The lambdas capture this and read the members when called, so the Folders object must stay
  // alive and in place until the read is done.
  PlatesFuture::Sources sources() {
    return {[this] { return Task<std::vector<std::string>>::ready(recent); },
            [this](std::string airport) {
              asked.push_back(airport);
              // An airport missing from the map gets an empty list, not an error.
              return Task<std::vector<std::string>>::ready(plates[airport]);
            }};
  }
};

}  // namespace

TEST(PlatesFuture, TheCurrentAirportComesFirstAndEveryAirportOnce) {
  struct Case {
    const char* name;
    std::string current;
    std::vector<std::string> recent;
    // Expected order: current airport first, then the recent ones in order without repeats.
    // Current KBED with recent KBOS, KBED gives KBED, KBOS.
    std::vector<std::string> airports;
    std::string airport;
  } cases[] = {
      {"nothing known", "", {}, {}, ""},
      {"only recent airports", "", {"KBOS", "KBED"}, {"KBOS", "KBED"}, "KBOS"},
      {"current and recent", "KSLN", {"KBOS", "KBED"}, {"KSLN", "KBOS", "KBED"}, "KSLN"},
      {"current also recent", "KBED", {"KBOS", "KBED"}, {"KBED", "KBOS"}, "KBED"},
      {"repeated recent airports", "", {"KBOS", "KBED", "KBOS", "KBED"}, {"KBOS", "KBED"}, "KBOS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Folders folders;
    folders.recent = c.recent;
    // Plates are filed only under the expected airport, so a read that asks for another one gets
    // an empty list and fails the check below. With nothing known the key is the empty string,
    // which is still asked for once.
    folders.plates[c.airport] = {"APD-AIRPORT DIAGRAM", "IAP-ILS 17"};
    const PlatesFuture read = runTask(PlatesFuture(c.current).getAll(folders.sources()));
    EXPECT_EQ(read.airports, c.airports);
    EXPECT_EQ(read.airport, c.airport);
    EXPECT_EQ(folders.asked, std::vector<std::string>{c.airport}) << "the plates of the chosen airport";
    EXPECT_EQ(read.plates, (std::vector<std::string>{"APD-AIRPORT DIAGRAM", "IAP-ILS 17"}));
  }
}

TEST(PlatesFuture, AFailingSourceFailsTheRead) {
  // The first source throws when called, before it has returned a task; the error must still end
  // up in the task from getAll.
  PlatesFuture::Sources sources{
      []() -> Task<std::vector<std::string>> { throw std::runtime_error("no user database"); },
      [](std::string) { return Task<std::vector<std::string>>::ready({}); }};
  auto read = PlatesFuture("KSLN").getAll(sources);
  ASSERT_TRUE(platform::testing::runUntil([&] { return read.done(); }));
  EXPECT_TRUE(read.failed());
}

TEST(PlatesFuture, PlateColoursGoByTheBeginningOfTheName) {
  // The last four rows share the fallback colour: matching is case-sensitive, AP is shorter than
  // the APD prefix, and ODP has DP only after its first letter.
  struct Case {
    const char* name;
    std::uint32_t color;
  } cases[] = {
      {"APD-AIRPORT DIAGRAM", 0xFF4CAF50}, {"CSUP-SLN", 0xFF2196F3},  {"DP-SALINA ONE", 0xFFFF4081},
      {"IAP-RNAV (GPS) RWY 17", 0xFFE040FB}, {"STAR-WICHITA", 0xFF00BCD4}, {"MIN-TAKEOFF", 0xFF795548},
      {"HOT-SPOT", 0xFFF44336},            {"LAHSO", 0xFFF44336},     {"apd lower case", 0xFF9E9E9E},
      {"", 0xFF9E9E9E},                     {"AP", 0xFF9E9E9E},        {"ODP", 0xFF9E9E9E},
  };
  for (const auto& c : cases) EXPECT_EQ(_getPlateColor(c.name), c.color) << c.name;
}
