/*
 * Exercises PathUtils on real files in a temporary data folder that comes with a navigation
 * database. Plate lookups go from an airport identifier through the database to a folder name,
 * then to files under plates/ and afd/; the tests follow that path for known, unknown and unusable
 * names. The asynchronous calls are run to their end by runTask, which also brings their failures
 * out as exceptions. The checks of file kinds and protected tile paths work on strings alone and
 * need no folder. The track test changes the time zone of the whole process and has to put it
 * back.
 */
#include "brenmoor/core/path_utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/brenmoor/destination/navdb_fixture.h"
#include "platform/async/testing/run_loop.h"
#include "platform/time/clock.h"
#include "platform/time/date_time.h"

using namespace brenmoor;
using platform::testing::runTask;

namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, because an ofstream makes only the file and would fail
// silently without them.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// The navigation database of the fixture plus airports whose FAA identifiers are no folder names.
const char kUnsafeAirports[] =
    "INSERT INTO airports (LocationID, FacilityName, Type, ARPLatitude, ARPLongitude, FaaID) VALUES "
    "('KEVL', 'EVIL', 'AIRPORT', 1, 1, '../../etc'), ('KSLH', 'SLASH', 'AIRPORT', 1, 1, 'a/b');";

// nav must stay declared before data, whose initialiser asks it for the folder.
class PathUtilsTest : public ::testing::Test {
 protected:
  brenmoor::testing::TempNavDb nav{kUnsafeAirports};
  fs::path data = nav.dir();
};

}  // namespace

// The list merges both folders and drops one extension per entry. A.png exists in both but appears
// once, and CSUP-1.png.png becomes "CSUP-1.png", distinct from the "CSUP-1" of the afd folder.
TEST_F(PathUtilsTest, PlatesAndSupplementPagesSorted) {
  // KBOS's folder is its FAA identifier, BOS.
  for (const char* name : {"B.png", "A.png", "lower.png", "ILS 04R.png", "CSUP-1.png.png"}) touch(data / "plates/BOS" / name);
  // A directory is listed like a file, with its extension removed, so this one appears as
  // "FOLDER".
  fs::create_directories(data / "plates/BOS/FOLDER.d");
  for (const char* name : {"CSUP-1.png", "A.png"}) touch(data / "afd/BOS" / name);
  touch(data / "plates/KBOS/WRONG.png");  // the airport's identifier is not its folder
  auto names = runTask(PathUtils::getPlatesAndCSupSorted(data.string(), "KBOS"));
  // The order is by character code, which puts "lower" after all the names that start with a
  // capital.
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "CSUP-1", "CSUP-1.png", "FOLDER", "ILS 04R", "lower"}));

  // An unknown airport is its own folder; a missing folder lists nothing.
  touch(data / "plates/XYZ/P.png");
  EXPECT_EQ(runTask(PathUtils::getPlatesAndCSupSorted(data.string(), "XYZ")), (std::vector<std::string>{"P"}));
  EXPECT_TRUE(runTask(PathUtils::getPlatesAndCSupSorted(data.string(), "KBED")).empty());
}

// The test creates none of these files: a path is composed from the names without the file having
// to exist. A plate name starting with "CSUP" leads to afd/, while "xCSUP", which only contains
// it, stays under plates/.
TEST_F(PathUtilsTest, PlatePaths) {
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KBOS", "ILS 04R")), (data / "plates/BOS/ILS 04R.png").string());
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KBOS", "CSUP-1")), (data / "afd/BOS/CSUP-1.png").string());
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KBOS", "xCSUP")), (data / "plates/BOS/xCSUP.png").string());
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KSLN", "A")), (data / "plates/SLN/A.png").string());
}

TEST_F(PathUtilsTest, NamesThatAreNoFolderNameNameNoFile) {
  // Folder names from the database and plate names are single components, never a way out.
  touch(data / "etc/passwd.png");
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KEVL", "A")), "");
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KSLH", "A")), "");
  // Joined as it stands, this name would lead from plates/BOS to etc/passwd.png in the data
  // folder, the file created above. The empty answer therefore comes from refusing the name, not
  // from a missing file.
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KBOS", "../../etc/passwd")), "");
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "KBOS", "")), "");
  // An unknown airport serves as its own folder name, so the identifier itself has to pass the
  // same check as a name from the database.
  EXPECT_EQ(runTask(PathUtils::getPlatePath(data.string(), "..", "A")), "");
  EXPECT_TRUE(runTask(PathUtils::getPlatesAndCSupSorted(data.string(), "KEVL")).empty());
  EXPECT_TRUE(runTask(PathUtils::getPlatesAndCSupSorted(data.string(), "KSLH")).empty());
  EXPECT_FALSE(runTask(PathUtils::getAirportDiagram(data.string(), "KEVL")));
}

TEST_F(PathUtilsTest, AirportDiagramIsOnlyTheFirstName) {
  touch(data / "plates/BOS/AIRPORT DIAGRAM.png");
  touch(data / "plates/BOS/ILS 04R.png");
  EXPECT_EQ(runTask(PathUtils::getAirportDiagram(data.string(), "KBOS")),
            (data / "plates/BOS/AIRPORT DIAGRAM.png").string());
  // The new page is in afd/, yet it counts, because the diagram is looked for in the merged,
  // sorted list. "AAA NOTES" now comes first, and the answer is empty although the diagram is
  // still on disk.
  touch(data / "afd/BOS/AAA NOTES.png");  // sorts before the diagram
  EXPECT_FALSE(runTask(PathUtils::getAirportDiagram(data.string(), "KBOS")));
  EXPECT_FALSE(runTask(PathUtils::getAirportDiagram(data.string(), "KBED")));
}

// The last extension decides, in either case: "p.png.txt" is text and not a picture. A name
// without a dot, or one that is only ".png", has no extension and belongs to no kind.
TEST(PathUtils, FileKinds) {
  struct Case {
    const char* path;
    bool json, pdf, text, picture;
  } cases[] = {
      {"/d/a.geojson", true, false, false, false}, {"/d/a.GeoJSON", true, false, false, false},
      {"/d/a.pdf", false, true, false, false},     {"/d/notes.TXT", false, false, true, false},
      {"/d/p.PNG", false, false, false, true},     {"/d/p.jpeg", false, false, false, true},
      {"/d/p.webp", false, false, false, true},    {"/d/p.gif", false, false, false, true},
      {"/d/p.bmp", false, false, false, true},     {"/d/p.jpg", false, false, false, true},
      {"/d/p.png.txt", false, false, true, false}, {"/d/png", false, false, false, false},
      {"/d/.png", false, false, false, false},     {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathUtils::isJSONFile(c.path), c.json) << c.path;
    EXPECT_EQ(PathUtils::isPdfFile(c.path), c.pdf) << c.path;
    EXPECT_EQ(PathUtils::isTextFile(c.path), c.text) << c.path;
    EXPECT_EQ(PathUtils::isPictureFile(c.path), c.picture) << c.path;
  }
  EXPECT_EQ(PathUtils::filename("/a/b/c.kml"), "c.kml");
  EXPECT_EQ(PathUtils::filename("c.kml"), "c.kml");
  EXPECT_EQ(PathUtils::getLocalFilePath("/data", "NE_SEC"), "/data/NE_SEC.zip");
  // The third component is what counts here: a single digit up to 7 is protected, 8 is not, and 10
  // is not either although it starts with a low digit.
  EXPECT_TRUE(PathUtils::isNoDeletePath("tiles/0/7/12/34.webp"));
  EXPECT_TRUE(PathUtils::isNoDeletePath("tiles/13/0/0/0.webp"));
  EXPECT_FALSE(PathUtils::isNoDeletePath("tiles/0/8/12/34.webp"));
  EXPECT_FALSE(PathUtils::isNoDeletePath("tiles/0/10/1/1.webp"));
  EXPECT_FALSE(PathUtils::isNoDeletePath("x/tiles/0/5/1/1.webp"));
  // The second component may be empty but not a letter, and a slash must follow the third, which
  // is why "tiles/0/3" fails.
  EXPECT_TRUE(PathUtils::isNoDeletePath("tiles//3/"));
  EXPECT_FALSE(PathUtils::isNoDeletePath("tiles/0/3"));
  EXPECT_FALSE(PathUtils::isNoDeletePath("tiles/a/3/1.webp"));
  EXPECT_TRUE(PathUtils::isNoDeletePath("tiles/12/0/x"));
  EXPECT_TRUE(PathUtils::isNoDeletePath("tiles/1/2/a\nb"));
  EXPECT_FALSE(PathUtils::isNoDeletePath("Tiles/1/2/"));
}

// PDF and zip files and names without an extension are left out. The names are sorted before
// comparing, so the test relies on no listing order.
TEST_F(PathUtilsTest, DocumentsOfAFolder) {
  for (const char* name : {"a.txt", "b.PNG", "track_x.kml", "layer.geojson", "c.pdf", "d.zip", "NE_SEC"}) touch(data / name);
  auto docs = runTask(PathUtils::getDocumentsNames(data.string()));
  std::vector<std::string> names;
  for (const auto& d : docs) names.push_back(PathUtils::filename(d));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.PNG", "layer.geojson", "track_x.kml"}));
  // rfind with position 0 can match only at the start, so a result of 0 means the path begins with
  // the data folder.
  EXPECT_EQ(docs.front().rfind(data.string(), 0), 0u);  // full paths
  EXPECT_TRUE(runTask(PathUtils::getDocumentsNames((data / "missing").string())).empty());
}

TEST_F(PathUtilsTest, DeleteFileReportsFailure) {
  touch(data / "gone.txt");
  runTask(PathUtils::deleteFile((data / "gone.txt").string()));
  EXPECT_FALSE(fs::exists(data / "gone.txt"));
  // The file is already gone, and deleting it again must throw instead of passing as success.
  EXPECT_THROW(runTask(PathUtils::deleteFile((data / "gone.txt").string())), std::exception);
}

TEST_F(PathUtilsTest, TrackFiles) {
  const char* old = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv; after that, old
  // only tells whether TZ was set at all.
  std::string saved = old ? old : "";
  setenv("TZ", "Pacific/Honolulu", 1);
  tzset();
  platform::refreshLocalTimeZone();
  // 2024-03-05 00:07:09 UTC is 14:07:09 on the 4th in Honolulu; the hour runs 1 to 24.
  platform::FakeClock clock(platform::DateTime::fromUtcFields(2024, 3, 5, 0, 7, 9)->ms());
  EXPECT_EQ(PathUtils::trackFileName(clock), "track_2024_March_04@14_07_09.kml");
  platform::FakeClock midnight(platform::DateTime::fromUtcFields(2024, 3, 5, 10, 0, 1)->ms());
  // Honolulu is ten hours behind UTC, so 10:00:01 becomes one second past midnight on the 5th. The
  // hour is written as 24, but the date is already the new day's.
  EXPECT_EQ(PathUtils::trackFileName(midnight), "track_2024_March_05@24_00_01.kml");

  runTask(PathUtils::writeTrack(data.string(), "<kml/>", clock));
  std::ifstream in(data / "track_2024_March_04@14_07_09.kml");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "<kml/>");
  // A folder that is not there: the failure reaches the caller.
  EXPECT_THROW(runTask(PathUtils::writeTrack((data / "missing").string(), "<kml/>", clock)), std::exception);

  // An unset TZ is removed again and not stored as an empty string, which would mean something
  // else. Both refreshes follow, so that later tests in this process see the former zone.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  platform::refreshLocalTimeZone();
}
