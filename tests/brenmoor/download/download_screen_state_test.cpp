// The download screen's behaviour without its widgets: item states read from real manifest files,
// the marks a tap moves through, the colours, and Start handing marked items to a download manager
// that talks to a loopback server.

#include "brenmoor/download/download_screen_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/charts/faa_dates.h"
#include "tests/brenmoor/download/download_support.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runUntil;
using namespace std::chrono_literals;

using downloadtest::kNowMs;

// Combines a screen state with the manager, data folder and test server of the Harness. The
// catalogue holds the database and five charts, six items in all, and the state works on these
// same Chart objects, so tests can set marks directly on them.
class DownloadScreenStateTest : public ::testing::Test, protected downloadtest::Harness {
 protected:
  void SetUp() override {
    categories_ = smallCatalogue({"NE", "NC", "NW", "SE", "SC"});
    state_ = std::make_unique<DownloadScreenState>(*manager_, categories_);
    state_->onChartRead = [this](const Chart&) { ++reads; };
  }

  // Jobs are stopped while the state still exists, because a finishing job reports back to it.
  void TearDown() override {
    EXPECT_TRUE(stopAll());
    state_.reset();
  }

  // Returns the item itself, not a copy, so that changes reach the state. An unknown name throws,
  // which makes a typing error in a test visible.
  Chart& item(const std::string& filename) {
    for (const auto& c : categories_) {
      for (const auto& chart : c->charts) {
        if (chart->filename == filename) return *chart;
      }
    }
    throw std::out_of_range(filename);
  }
  // Reads every item's state and waits for all of the reads.
  bool readAll() {
    // The counter is never reset, so the reads are counted from its present value. The 6 must
    // follow the size of the catalogue made in SetUp.
    const int before = reads;
    state_->initState();
    return runUntil([&] { return reads - before == 6; });
  }

  DownloadScreenState::Categories categories_;
  std::unique_ptr<DownloadScreenState> state_;
  int reads = 0;
};

// States fall into three groups: 0 and 1 for an item not installed, 2 to 4 for a current one, 5 to
// 7 for an expired one. Taps cycle inside a group, so an installed item goes from 2 to the removal
// mark 4, then to the update mark 3, then back to 2.
TEST_F(DownloadScreenStateTest, TapsMoveEachStateThroughItsMarks) {
  struct Case {
    int from;
    std::vector<int> taps;  // the states after each tap
  } cases[] = {{0, {1, 0}}, {2, {4, 3, 2}}, {5, {7, 6, 5}}};
  for (const auto& c : cases) {
    Chart chart("x", "x");
    chart.state = c.from;
    for (int expected : c.taps) {
      DownloadScreenState::chartTouched(chart);
      EXPECT_EQ(chart.state, expected) << "from " << c.from;
    }
  }
  // The colour tells the group and the icon tells the mark, so both are needed to recognise a
  // state.
  struct Look {
    int state;
    ChartIcon icon;
    std::uint32_t color;
  } looks[] = {{0, ChartIcon::question, kChartGrey}, {1, ChartIcon::download, kChartGrey},
               {2, ChartIcon::check, kChartGreen},   {3, ChartIcon::download, kChartGreen},
               {4, ChartIcon::remove, kChartGreen},  {5, ChartIcon::check, kChartRed},
               {6, ChartIcon::download, kChartRed},  {7, ChartIcon::remove, kChartRed}};
  for (const auto& l : looks) {
    Chart chart("x", "x");
    chart.state = l.state;
    DownloadScreenState::updateChart(chart);
    EXPECT_EQ(chart.icon, l.icon) << l.state;
    EXPECT_EQ(chart.color, l.color) << l.state;
  }
  // A number outside the known states is left alone, colour included.
  Chart odd("x", "x");
  odd.state = 9;
  odd.color = kChartRed;
  DownloadScreenState::chartTouched(odd);
  EXPECT_EQ(odd.state, 9);
  EXPECT_EQ(odd.color, kChartRed);
}

// Each manifest is chosen to lead to a different outcome. The cycle decides between current and
// expired, and a cycle later than the present one counts as current.
TEST_F(DownloadScreenStateTest, TheStateIsReadFromTheManifestsAndDropsTheMarks) {
  install("databasest", current);
  install("NE_SEC", current);
  install("NC_SEC", previous);
  install("NW_SEC", next);  // fetched early: upcoming, not out of date
  ziptest::writeFile(data_ / "SC_SEC", "\ntiles/0/8/1/1.webp\n");  // no cycle: not installed
  for (const auto& c : categories_) {
    // Marking everything first proves that the read overwrites old states, since state 1 cannot
    // come from a manifest.
    for (const auto& chart : c->charts) chart->state = 1;  // marks made before
  }
  ASSERT_TRUE(readAll());
  EXPECT_EQ(item("databasest").state, 2);
  EXPECT_EQ(item("NE_SEC").state, 2);
  // The subtitle is the cycle followed by the range of dates it covers.
  EXPECT_EQ(item("NE_SEC").subtitle, current + " " + FaaDates::getVersionRange(current));
  EXPECT_EQ(item("NC_SEC").state, 5);
  EXPECT_EQ(item("NC_SEC").color, kChartRed);
  EXPECT_EQ(item("NW_SEC").state, 2);
  EXPECT_EQ(item("NW_SEC").subtitle, next + " " + FaaDates::getVersionRange(next));
  EXPECT_EQ(item("NW_SEC").color, kChartGreen);
  EXPECT_EQ(item("SE_SEC").state, 0);
  EXPECT_EQ(item("SE_SEC").subtitle, "");
  EXPECT_EQ(item("SC_SEC").state, 0);
  EXPECT_EQ(item("SC_SEC").icon, ChartIcon::question);
  EXPECT_EQ(categories_[0]->color, kChartGreen);
  EXPECT_EQ(categories_[1]->color, kChartRed) << "one item is out of date";

  // With the expired chart gone, two charts are current and three absent. The category turns
  // green, so absent items do not hold it back, and only a category with nothing installed is
  // grey.
  fs::remove(data_ / "NC_SEC");
  ASSERT_TRUE(readAll());
  EXPECT_EQ(categories_[1]->color, kChartGreen);
  for (const char* f : {"databasest", "NE_SEC", "NW_SEC"}) fs::remove(data_ / f);
  ASSERT_TRUE(readAll());
  EXPECT_EQ(categories_[1]->color, kChartGrey);
}

// Start either launches every eligible item or, while jobs are running, none. Its return value is
// the text shown to the user, so the tests compare that text along with the manager's jobs.
TEST_F(DownloadScreenStateTest, StartHandsTheMarkedItemsToTheManagerAndSaysWhatItDid) {
  http_.neverAnswer(Download::kVersionPath);  // jobs stay running until the test stops them
  install("databasest", current);
  install("NE_SEC", current);
  ASSERT_TRUE(readAll());
  // Both installed items are current and unmarked, so there is nothing to do and no job is
  // created.
  EXPECT_EQ(state_->start(), DownloadScreenState::kNothingMarked);
  EXPECT_EQ(manager_->total(), 0u);

  // An expired item is updated without a mark; a disabled one is skipped whatever its mark.
  install("NC_SEC", previous);
  ASSERT_TRUE(readAll());
  item("NW_SEC").state = 1;
  item("SE_SEC").state = 1;
  item("SE_SEC").enabled = false;
  item("NE_SEC").state = 4;  // its removal needs no server and may end at once
  // The three are NC_SEC, which is expired, NW_SEC, marked for download, and NE_SEC, marked for
  // removal.
  EXPECT_EQ(state_->start(), DownloadScreenState::starting(3));
  EXPECT_TRUE(manager_->isRunning(item("NC_SEC")));
  EXPECT_TRUE(manager_->isRunning(item("NW_SEC")));
  EXPECT_TRUE(manager_->isRunning(item("NE_SEC")));
  EXPECT_FALSE(manager_->isRunning(item("SE_SEC")));
  item("SE_SEC").enabled = true;

  // While jobs run, Start changes nothing.
  item("SC_SEC").state = 1;
  // At least two and not exactly three, because the removal may already be done while the other
  // two wait for the server.
  EXPECT_GE(manager_->total(), 2u);
  EXPECT_EQ(state_->start(), DownloadScreenState::pleaseWait(manager_->total()));
  EXPECT_FALSE(manager_->isRunning(item("SC_SEC")));
  EXPECT_EQ(DownloadScreenState::pleaseWait(2), "Please wait for 2 Downloads/Updates/Uninstalls to finish");
  EXPECT_EQ(DownloadScreenState::starting(1), "Downloading/Updating/Uninstalling 1 items");
}

// The database needs no mark: when it is absent, Start fetches it by itself. The test follows that
// one job to its end and watches what the finished job does to the other items.
TEST_F(DownloadScreenStateTest, AnAbsentDatabaseIsAlwaysFetchedAndAFinishedJobDropsOtherMarks) {
  const std::string zip = ziptest::itemZip("databasest", next, {{"main.db", "db"}});
  // The server names the current cycle, but the archive is offered only under the next one. The
  // download can therefore succeed only if nextCycle is honoured.
  http_.reply(Download::kVersionPath, 200, current);
  http_.reply(std::string(Download::kArchivePrefix) + next + "/databasest.zip", 200, zip);
  install("NE_SEC", current);
  ASSERT_TRUE(readAll());
  state_->nextCycle = true;
  EXPECT_EQ(state_->start(), DownloadScreenState::starting(1));
  // Start has set the download mark itself, as the item was at 0 before.
  EXPECT_EQ(item("databasest").state, 1);
  item("NE_SEC").state = 4;  // a mark made while the job runs
  // The finished job makes the screen read every item again.
  ASSERT_TRUE(runUntil([&] { return manager_->total() == 0 && item("databasest").state == 2; }, 10s));
  EXPECT_EQ(item("databasest").subtitle, next + " " + FaaDates::getVersionRange(next));
  EXPECT_EQ(item("databasest").color, kChartGreen);
  // Items are read one by one, so NE_SEC may still carry its mark when the database is done, and
  // it needs a wait of its own.
  EXPECT_TRUE(runUntil([&] { return item("NE_SEC").state == 2; }));
}

// The notice is empty when the server is usable, a fixed text when none is set, and otherwise
// includes the reason for the refusal.
TEST_F(DownloadScreenStateTest, AServerThatCannotBeUsedIsNamed) {
  EXPECT_EQ(state_->serverNotice(), "");
  DownloadManager unset(DownloadManager::Sources{
      [this] { return data_.string(); }, [] { return DownloadServer{}; }, [] { return kNowMs; }, {}, {}});
  // Declared after its manager, so it is destroyed first and does not outlive the manager it
  // refers to.
  DownloadScreenState none(unset, categories_);
  EXPECT_EQ(none.serverNotice(), DownloadScreenState::kServerNotSet);
  DownloadManager refused(DownloadManager::Sources{
      [this] { return data_.string(); }, [] { return DownloadServer{"", "archives are fetched over https only"}; },
      [] { return kNowMs; }, {}, {}});
  DownloadScreenState bad(refused, categories_);
  EXPECT_NE(bad.serverNotice().find("https only"), std::string::npos);
}

}  // namespace
}  // namespace brenmoor
