// Chart downloads against a real HTTP server on loopback, with ZIP archives made in the test: the
// download with its progress, a stop, failures of every step, updates, uninstalls, unsafe archives
// and several jobs at once, through the download manager as the download screen drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/charts/faa_dates.h"
#include "tests/brenmoor/download/download_support.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runUntil;
using namespace std::chrono_literals;
using ziptest::readFile;
using ziptest::writeFile;

using downloadtest::kNowMs;

// Runs install and uninstall jobs through the manager and compares what the item shows with what
// lies on disk. A test publishes a cycle and an archive on the loopback server, starts a job with
// download() or uninstall(), and gets control back once that item has no running job. It then
// checks the chart's subtitle, progress and enabled flag, the files in the data folder, and the
// harness's counters of chart checks and database releases. Progress values gather in a list per
// file name, which a test clears when it wants to look at one job alone.
class DownloadTest : public ::testing::Test, protected downloadtest::Harness {
 protected:
  void SetUp() override { ne_ = track(std::make_shared<Chart>("Northeast", "NE_SEC")); }

  // The item, with every progress value its row would see.
  std::shared_ptr<Chart> track(std::shared_ptr<Chart> chart) {
    // The listener captures a raw pointer, since a shared one would make the chart own itself
    // through its own progress notifier. The handle must be kept for as long as values are wanted;
    // listeners_ is declared after values and ne_, so it is destroyed before them.
    listeners_.push_back(
        chart->progress.addListener([this, c = chart.get()] { values[c->filename].push_back(c->progress.value()); }));
    return chart;
  }

  // The job asks for the cycle first and builds the archive's address from the answer, so both
  // replies have to name the same cycle.
  void serve(const std::string& cycle, const std::string& item, const std::string& zip) {
    http_.reply(Download::kVersionPath, 200, cycle);
    http_.reply(archivePath(cycle, item), 200, zip);
  }

  // True means that the job ended within 20 seconds, whether it succeeded or failed; the subtitle
  // tells which. The wait relies on the manager registering the job before download() returns, as
  // otherwise it would be over before the job began.
  bool download(const std::shared_ptr<Chart>& chart, bool nextCycle = false) {
    manager_->download(chart, nextCycle);
    return runUntil([&] { return !manager_->isRunning(*chart); }, 20s);
  }
  bool uninstall(const std::shared_ptr<Chart>& chart) {
    manager_->remove(chart);
    return runUntil([&] { return !manager_->isRunning(*chart); }, 20s);
  }

  // Everything in the data folder, as relative paths of files.
  std::vector<std::string> filesInData() const {
    // Directory iteration has no fixed order, so the list is sorted to be comparable with ==.
    // Folders are left out, which means that an empty folder left behind goes unnoticed here.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data_)) {
      if (!e.is_directory()) out.push_back(fs::relative(e.path(), data_).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<Chart> ne_;
  std::map<std::string, std::vector<int>> values;
  std::vector<platform::ListenerHandle> listeners_;
};

std::vector<std::pair<std::string, std::string>> tiles(int count, std::size_t size) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < count; ++i) {
    std::string data(size, static_cast<char>('a' + i % 26));
    // The fill letter repeats after 26 tiles, so the first byte carries the index: tiles 0 and 26
    // are both filled with 'a' but start with bytes 0 and 26. A mix-up between files therefore
    // shows. The size must be at least 1.
    data[0] = static_cast<char>(i);
    out.emplace_back("tiles/0/8/75/" + std::to_string(i) + ".webp", data);
  }
  return out;
}

TEST_F(DownloadTest, InstallsAnArchiveWithThinnedProgressAndLeavesNoArchiveBehind) {
  const auto files = tiles(30, 4000);
  const std::string zip = ziptest::itemZip("NE_SEC", current, files);
  http_.reply(Download::kVersionPath, 200, current);
  http_.slow(archivePath(current, "NE_SEC"), zip, zip.size() / 20 + 1, 5ms);
  ASSERT_TRUE(download(ne_));

  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  EXPECT_TRUE(ne_->enabled);
  EXPECT_EQ(ne_->progress.value(), 100);
  EXPECT_EQ(manager_->finishedNotifier.value(), 1);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(reopens, 0);
  EXPECT_EQ(ne_->download->cycle, current);

  // 0, the transfer in steps of a tenth of its half, 50 once stored, the unpacking, 100.
  const auto& v = values["NE_SEC"];
  ASSERT_GE(v.size(), 4u);
  EXPECT_EQ(v.front(), 0);
  EXPECT_EQ(v.back(), 100);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  // The archive comes in at most 20 pieces, each worth about 2.5 of the transfer's 50 points, yet
  // three to five values may come through. More would mean that the thinning is lost, fewer that
  // the bar hardly moves.
  const auto transfer = std::count_if(v.begin(), v.end(), [](int x) { return x > 0 && x < 50; });
  EXPECT_GE(transfer, 3);
  EXPECT_LE(transfer, 5);
  EXPECT_EQ(std::count(v.begin(), v.end(), 50), 1);
  // Unpacking handles 31 entries, 30 tiles and the manifest, and is thinned in the same way.
  EXPECT_LE(std::count_if(v.begin(), v.end(), [](int x) { return x > 50 && x < 100; }), 5);

  for (const auto& [name, data] : files) EXPECT_EQ(readFile(data_ / name), data) << name;
  EXPECT_EQ(ChartCatalogue::readInstalledCycle(data_.string(), "NE_SEC"), current);
  // Only what the archive holds: the archive itself and the staging folder are gone.
  EXPECT_EQ(filesInData().size(), files.size() + 1);
  EXPECT_FALSE(fs::exists(Download::stagingPath(data_.string(), "NE_SEC")));
  // The HEAD request supplies the length against which the transfer's progress is measured; the
  // GET then brings the body.
  ASSERT_EQ(http_.requestsTo(archivePath(current, "NE_SEC")).size(), 2u);
  EXPECT_EQ(http_.requestsTo(archivePath(current, "NE_SEC"))[0].method, "HEAD");
}

TEST_F(DownloadTest, WithoutALengthTheProgressJumpsToFiftyAndAnOverlongBodyStaysBelowIt) {
  const std::string zip = ziptest::itemZip("NE_SEC", current, tiles(10, 3000));
  http_.reply(Download::kVersionPath, 200, current);
  // No Content-Length at all: the HEAD answer is chunked too.
  http_.slow(archivePath(current, "NE_SEC"), zip, zip.size() / 10 + 1, 2ms, /*withLength=*/false);
  ASSERT_TRUE(download(ne_));
  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  EXPECT_EQ(std::count_if(values["NE_SEC"].begin(), values["NE_SEC"].end(), [](int x) { return x > 0 && x < 50; }), 0);

  // A HEAD that gives less than the GET then brings: the transfer's share stays below 50.
  values.clear();
  // HEAD announces a quarter of the real size, so a plain ratio would reach 4 × 50 = 200 by the
  // end of the body. The sorted check and the single 50 below prove that the share is held back
  // until the archive is stored.
  http_.route(archivePath(current, "NE_SEC"), [zip](const platform::http::testing::RecordedRequest& r) {
    return platform::http::testing::Reply{200, {}, r.method == "HEAD" ? zip.substr(0, zip.size() / 4) : zip};
  });
  ASSERT_TRUE(download(ne_));
  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  const auto& v = values["NE_SEC"];
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  EXPECT_EQ(std::count(v.begin(), v.end(), 50), 1);
}

TEST_F(DownloadTest, AStopEndsTheTransferKeepsThePartForTheNextDownloadWhichClearsIt) {
  const std::string zip = ziptest::itemZip("NE_SEC", current, tiles(20, 5000));
  http_.reply(Download::kVersionPath, 200, current);
  http_.slow(archivePath(current, "NE_SEC"), zip, zip.size() / 200 + 1, 10ms);
  bool stopped = false;
  // The stop comes from inside a progress notification, at a value from 1 to 49, which places it
  // in the middle of the transfer. The flag keeps later notifications from stopping again.
  auto stopper = ne_->progress.addListener([&] {
    if (!stopped && ne_->progress.value() >= 1 && ne_->progress.value() < 50) {
      stopped = true;
      ne_->download->stop();
    }
  });
  ASSERT_TRUE(download(ne_));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(ne_->subtitle, DownloadManager::kFailed);
  EXPECT_EQ(ne_->progress.value(), -1);
  EXPECT_TRUE(ne_->enabled);
  // The notifier counts successful jobs, so a stopped one leaves it at 0.
  EXPECT_EQ(manager_->finishedNotifier.value(), 0);
  const fs::path part = data_ / "NE_SEC.zip";
  ASSERT_TRUE(fs::exists(part));
  EXPECT_LT(fs::file_size(part), zip.size());
  EXPECT_EQ(ChartCatalogue::readInstalledCycle(data_.string(), "NE_SEC"), "");
  stopper.reset();

  // The next download begins anew: the flag is cleared and the part replaced by the whole.
  http_.reply(archivePath(current, "NE_SEC"), 200, zip);
  ASSERT_TRUE(download(ne_));
  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  // stop() sets this flag on the chart's own download object, which the second job uses again;
  // left set, it would end that job too.
  EXPECT_FALSE(ne_->download->cancel);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(ChartCatalogue::readInstalledCycle(data_.string(), "NE_SEC"), current);
}

TEST_F(DownloadTest, EveryFailureIsDownloadFailedAndLeavesTheInstalledDataAsItWas) {
  const std::string good = ziptest::itemZip("NE_SEC", current, tiles(3, 500));
  // Storing without compression keeps the run of 'q' readable in the archive, so it can be found
  // and one byte in its middle changed. The ZIP structure stays intact and the damage shows only
  // when the entry's contents are checked.
  std::string damaged = ziptest::makeZip({{"tiles/0/8/1/1.webp", std::string(2000, 'q')},
                                          {"NE_SEC", ziptest::manifest(current, {"tiles/0/8/1/1.webp"})}},
                                         /*store=*/true);
  damaged[damaged.find(std::string(2000, 'q')) + 1000] = 'X';  // the entry's check value no longer matches

  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool nextCycle = false;
  } cases[] = {
      {"the server is not set", [&] { server_ = {}; }},
      {"its address is refused", [&] { server_ = {"", "archives are fetched over https only"}; }},
      {"the cycle query fails", [&] { http_.reply(Download::kVersionPath, 500, current); }},
      {"the archive is not there",
       [&] {
         http_.reply(Download::kVersionPath, 200, current);
         http_.reply(archivePath(current, "NE_SEC"), 404, "<html>Not found</html>");
       }},
      {"an error page comes with success", [&] { serve(current, "NE_SEC", "<html>Sorry</html>"); }},
      {"the transfer breaks off",
       [&] {
         http_.reply(Download::kVersionPath, 200, current);
         http_.breakOff(archivePath(current, "NE_SEC"), good, good.size() / 2);
       }},
      {"the archive is truncated", [&] { serve(current, "NE_SEC", good.substr(0, good.size() - 30)); }},
      {"an entry is damaged", [&] { serve(current, "NE_SEC", damaged); }},
      {"the archive has no manifest",
       [&] { serve(current, "NE_SEC", ziptest::makeZip({{"tiles/0/8/1/1.webp", "tile"}})); }},
      {"its manifest names no cycle",
       [&] { serve(current, "NE_SEC", ziptest::makeZip({{"tiles/0/8/1/1.webp", "tile"}, {"NE_SEC", "\ntiles/0/8/1/1.webp\n"}})); }},
      // No known cycle follows the server's answer: "0000" is asked for, and not found.
      {"the next cycle is unknown",
       [&] {
         http_.reply(Download::kVersionPath, 200, "garbage");
         // A good archive waits under the server's literal answer, so a job that used that answer
         // as the cycle would succeed and be caught here.
         http_.reply(archivePath("garbage", "NE_SEC"), 200, good);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the same state: an older installation with one tile and a working
    // server. arrange() runs last so that it can overrule this, as the first two cases do with
    // server_. Routes stay from case to case, so a case has to set those it depends on.
    fs::remove_all(data_);
    install("NE_SEC", previous, {{"tiles/0/8/1/1.webp", "old tile"}});
    const auto before = filesInData();
    server_ = {http_.baseUrl(), ""};
    http_.clearRequests();
    values.clear();
    c.arrange();
    ASSERT_TRUE(download(ne_, c.nextCycle));
    EXPECT_EQ(values["NE_SEC"].back(), -1);
    EXPECT_EQ(ne_->subtitle, DownloadManager::kFailed);
    EXPECT_TRUE(ne_->enabled);
    // The listing would also show a leftover NE_SEC.zip, so after a failure the partial archive
    // has to be gone, unlike after a stop, which keeps it.
    EXPECT_EQ(filesInData(), before);
    EXPECT_EQ(readFile(data_ / "tiles/0/8/1/1.webp"), "old tile");
    EXPECT_EQ(ChartCatalogue::readInstalledCycle(data_.string(), "NE_SEC"), previous);
    EXPECT_FALSE(fs::exists(Download::stagingPath(data_.string(), "NE_SEC")));
  }
  EXPECT_EQ(manager_->finishedNotifier.value(), 0);
  EXPECT_EQ(checks, 0);
  // Requests are cleared before each case, so these two belong to the last one: the HEAD and the
  // GET are both sent, even though the HEAD already finds nothing.
  EXPECT_EQ(http_.requestsTo(archivePath("0000", "NE_SEC")).size(), 2u);
}

TEST_F(DownloadTest, AnUpdateReplacesTheFilesAndRemovesOnlyWhatNoInstalledItemStillLists) {
  install("NE_SEC", previous,
                {{"tiles/0/5/9/9.webp", "zoom 5"},
                 {"tiles/0/8/1/1.webp", "old 1"},
                 {"tiles/0/8/1/2.webp", "old 2"},
                 {"tiles/0/8/1/9.webp", "border"}});
  install("NC_SEC", current, {{"tiles/0/8/1/9.webp", "border"}});
  // An earlier manifest that lists the user's database does not take it away with the old files.
  writeFile(data_ / "user.db", "the user's own");
  writeFile(data_ / "NE_SEC", ziptest::manifest(previous, {"tiles/0/5/9/9.webp", "tiles/0/8/1/1.webp",
                                                           "tiles/0/8/1/2.webp", "tiles/0/8/1/9.webp", "user.db"}));
  serve(current, "NE_SEC",
        ziptest::itemZip("NE_SEC", current, {{"tiles/0/8/1/1.webp", "new 1"}, {"tiles/0/8/1/3.webp", "new 3"}}));
  ASSERT_TRUE(download(ne_));
  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  EXPECT_EQ(readFile(data_ / "tiles/0/8/1/1.webp"), "new 1");
  EXPECT_EQ(readFile(data_ / "tiles/0/8/1/3.webp"), "new 3");
  // None of the old files except 1.webp is in the new archive, and they fare differently: 2.webp
  // is listed by no item any more and goes, 9.webp stays because NC_SEC lists it, and the zoom 5
  // tile stays though no manifest names it.
  EXPECT_FALSE(fs::exists(data_ / "tiles/0/8/1/2.webp"));
  EXPECT_EQ(readFile(data_ / "tiles/0/8/1/9.webp"), "border") << "the other region still lists it";
  EXPECT_EQ(readFile(data_ / "tiles/0/5/9/9.webp"), "zoom 5") << "the small zooms stay";
  EXPECT_EQ(readFile(data_ / "user.db"), "the user's own");
  EXPECT_EQ(ChartCatalogue::readInstalledCycle(data_.string(), "NE_SEC"), current);
}

TEST_F(DownloadTest, TheNavigationDatabaseIsReplacedWholeAndReleasedSoItIsOpenedAnew) {
  auto db = track(std::make_shared<Chart>("DatabasesT", "databasest"));
  serve(current, "databasest", ziptest::itemZip("databasest", current, {{"main.db", "first"}}));
  ASSERT_TRUE(download(db));
  EXPECT_EQ(readFile(data_ / "main.db"), "first");
  EXPECT_EQ(reopens, 1);
  // The cycle is the one already installed, so this also shows that an item at the current cycle
  // is fetched again when asked for.
  serve(current, "databasest", ziptest::itemZip("databasest", current, {{"main.db", "second"}}));
  ASSERT_TRUE(download(db));
  EXPECT_EQ(readFile(data_ / "main.db"), "second");
  EXPECT_EQ(reopens, 2);
  ASSERT_TRUE(uninstall(db));
  EXPECT_FALSE(fs::exists(data_ / "main.db"));
  EXPECT_EQ(reopens, 3);
}

TEST_F(DownloadTest, AnArchiveEntryThatWouldLandOutsideTheDataFolderOrOnTheUsersDataOrIsALinkIsRefused) {
  // The two climbing entries and the absolute one all resolve to this path, one level above the
  // data folder, so a single check covers the three.
  const fs::path outside = root_ / "outside.txt";
  writeFile(data_ / "user.db", "the user's own");
  serve(current, "NE_SEC",
        ziptest::makeZip({
            {"user.db", "overwritten"},
            {"./user.db-journal", "a journal that would be rolled back into it"},
            {"user.db.bak", "overwritten backup"},
            {"../outside.txt", "escaped"},
            {"tiles/../../outside.txt", "escaped"},
            {outside.string(), "absolute"},
            {"tiles/0/8/link", (root_ / "target").string(), ziptest::Entry::link},
            {"tiles/0/8/", "", ziptest::Entry::folder},
            {"tiles/0/8/1/1.webp", "tile"},
            {"NE_SEC", ziptest::manifest(current, {"tiles/0/8/1/1.webp"})},
        }));
  ASSERT_TRUE(download(ne_));
  // Refused entries are skipped and do not fail the job; the one good tile is installed all the
  // same.
  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  EXPECT_EQ(readFile(data_ / "tiles/0/8/1/1.webp"), "tile");
  EXPECT_FALSE(fs::exists(outside));
  // The link's target does not exist, and a plain exists() follows links, so a dangling link would
  // pass for absent. symlink_status() looks at the link itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data_ / "tiles/0/8/link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "target")));
  EXPECT_EQ(readFile(data_ / "user.db"), "the user's own");
  EXPECT_EQ(filesInData(), (std::vector<std::string>{"NE_SEC", "tiles/0/8/1/1.webp", "user.db"}));
}

TEST_F(DownloadTest, AnUninstallDeletesOnlySafeListedPathsThatNoOtherItemNeeds) {
  writeFile(root_ / "outside.txt", "keep");
  writeFile(data_ / "user.db", "the user's own");
  writeFile(data_ / "user.db.bak", "the user's backup");
  install("NE_SEC", current,
                {{"tiles/0/5/1/1.webp", "zoom 5"},
                 {"tiles/0/8/1/1.webp", "ours"},
                 {"tiles/0/8/2/1.webp", "in a listed folder"},
                 {"tiles/0/9/1/1.webp", "border"}});
  install("NC_SEC", current, {{"tiles/0/9/1/1.webp", "border"}});
  // Lines that name nothing to delete: blank, outside, absolute, the data folder, the user's data,
  // already gone.
  writeFile(data_ / "NE_SEC",
            ziptest::manifest(current, {"tiles/0/5/1/1.webp", "tiles/0/8/1/1.webp", "", "../outside.txt",
                                        (root_ / "outside.txt").string(), ".", "user.db", "./user.db.bak",
                                        "tiles/0/8/2/", "gone.webp", "tiles/0/9/1/1.webp"}));
  ASSERT_TRUE(uninstall(ne_));
  EXPECT_EQ(values["NE_SEC"].back(), 100);
  EXPECT_TRUE(ne_->enabled);
  EXPECT_EQ(ne_->subtitle, DownloadManager::kUninstalling);
  EXPECT_EQ(manager_->finishedNotifier.value(), 1);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(readFile(root_ / "outside.txt"), "keep");
  // What is left, and why: the zoom 5 tile by the rule for small zooms, the border tile because
  // NC_SEC lists it, and the user's two files although the manifest named them. The file in
  // tiles/0/8/2 is gone because its folder was listed, and NE_SEC's own manifest went as well.
  EXPECT_EQ(filesInData(), (std::vector<std::string>{"NC_SEC", "tiles/0/5/1/1.webp", "tiles/0/9/1/1.webp",
                                                     "user.db", "user.db.bak"}));

  // Nothing installed: -1, the subtitle stays, the row is usable again.
  values.clear();
  ASSERT_TRUE(uninstall(ne_));
  EXPECT_EQ(values["NE_SEC"].back(), -1);
  EXPECT_EQ(ne_->subtitle, DownloadManager::kUninstalling);
  EXPECT_TRUE(ne_->enabled);
  EXPECT_EQ(manager_->finishedNotifier.value(), 1);
}

TEST_F(DownloadTest, OneJobPerItemAndSeveralItemsAtOnce) {
  auto nc = track(std::make_shared<Chart>("North Central", "NC_SEC"));
  const std::string neZip = ziptest::itemZip("NE_SEC", current, tiles(10, 2000));
  const std::string ncZip = ziptest::itemZip("NC_SEC", current, {{"tiles/0/8/60/1.webp", "nc"}});
  http_.reply(Download::kVersionPath, 200, current);
  http_.slow(archivePath(current, "NE_SEC"), neZip, neZip.size() / 20 + 1, 10ms);
  http_.slow(archivePath(current, "NC_SEC"), ncZip, ncZip.size() / 5 + 1, 10ms);

  manager_->download(ne_, false);
  EXPECT_FALSE(ne_->enabled);
  manager_->download(ne_, false);  // already downloading: nothing happens
  // This is a different Chart object with the same file name. Jobs are matched by that name and
  // not by object, so the removal is ignored while the download runs; the total of 2 below
  // confirms it.
  manager_->remove(std::make_shared<Chart>("Northeast again", "NE_SEC"));
  manager_->download(nc, false);
  EXPECT_EQ(manager_->total(), 2u);
  ASSERT_TRUE(runUntil([&] { return manager_->total() == 0; }, 20s));
  EXPECT_EQ(ne_->subtitle, DownloadManager::kSuccess);
  EXPECT_EQ(nc->subtitle, DownloadManager::kSuccess);
  EXPECT_EQ(manager_->finishedNotifier.value(), 2);
  EXPECT_EQ(http_.requestsTo(archivePath(current, "NE_SEC")).size(), 2u);  // one HEAD, one GET
  EXPECT_EQ(readFile(data_ / "tiles/0/8/60/1.webp"), "nc");
}

TEST(DownloadAddress, TheCycleIsOnePathComponent) {
  EXPECT_EQ(Download::archiveUrl("https://h", "2503", "NE_SEC"), "https://h/regions//2503/NE_SEC.zip");
  // The slash becomes %2F and the question mark %3F, so whatever a server answers as its cycle can
  // neither add a path component nor begin a query.
  EXPECT_EQ(Download::archiveUrl("https://h", "../x?y", "NE_SEC"), "https://h/regions//..%2Fx%3Fy/NE_SEC.zip");
}

TEST(DownloadExpiry, NotInstalledAndEarlierCyclesAreExpiredLaterOnesUpcoming) {
  const std::string current = FaaDates::getCurrentCycle(kNowMs);
  EXPECT_TRUE(Download::isExpired("", kNowMs));
  EXPECT_FALSE(Download::isExpired(current, kNowMs));
  // A cycle that has not begun yet counts as unexpired, so charts fetched ahead for the next cycle
  // are not reported as outdated.
  EXPECT_FALSE(Download::isExpired(FaaDates::getNextCycle(current), kNowMs));
  EXPECT_TRUE(Download::isExpired(FaaDates::getCurrentCycle(kNowMs - FaaDates::kCycleMs), kNowMs));
  // A name that is no known cycle is treated like a missing installation.
  EXPECT_TRUE(Download::isExpired("garbage", kNowMs));
}

}  // namespace
}  // namespace brenmoor
