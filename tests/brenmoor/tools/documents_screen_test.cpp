// The documents screen used as a pilot would: the built-in charts fetched from a loopback server
// through the picture cache, own files shown by kind, a picture opened full screen, a text file read,
// GeoJSON files loaded into the map's layer (and a broken one refused), a file swiped away, and
// imports: a text file, a refused name, a damaged and a good user database.

#include "brenmoor/tools/documents_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "brenmoor/data/user_database_helper.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "tests/platform/map/map_test_support.h"
#include "tests/brenmoor/tools/tool_screen_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;
namespace fs = std::filesystem;

// A small PNG picture.
std::string pngBytes() { return maptest::solidPng(40, 20, 0xFF3366CC); }

// The file cache's folder goes when the test program ends.
struct RemovedAtExit {
  fs::path path;
  ~RemovedAtExit() {
    if (path.empty()) return;
    std::error_code error;
    fs::remove_all(path, error);
    if (error) std::fprintf(stderr, "could not remove %s: %s\n", path.c_str(), error.message().c_str());
  }
} cacheDir;

class DocumentsScreenTest : public tooltest::ToolScreenTest {
 protected:
  static void SetUpTestSuite() {
    ToolScreenTest::SetUpTestSuite();
    if (!FileCacheManager::hasInstance()) {
      char* dir = g_dir_make_tmp("documents-cache-XXXXXX", nullptr);
      FileCacheManager::setup(dir);
      cacheDir.path = dir;
      g_free(dir);
    }
  }

  void SetUp() override {
    ToolScreenTest::SetUp();
    server_.reply("/data/products/progs/F000_wpc_sfc.gif", 200, pngBytes(), {{"Content-Type", "image/png"}});
  }

  void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

  DocumentsScreen* open() {
    runTask(storage_->settings.setServiceHost(Service::AviationWeather, server_.baseUrl()));
    auto* s = openFromDrawer<DocumentsScreen>("Documents");
    if (s == nullptr || !runUntil([&] { return s->listingsDone() > 0; })) return nullptr;
    s->setFilePicker([this](Gtk::Widget&, const platform::ui::FileChoice&) {
      return platform::Task<std::optional<std::string>>::ready(chosen.empty() ? std::nullopt
                                                                              : std::optional<std::string>(chosen));
    });
    return s;
  }

  std::vector<std::string> names(DocumentsScreen& s) {
    std::vector<std::string> out;
    for (const auto& t : s.tiles()) out.push_back(t->document.name);
    return out;
  }

  bool chooseGroup(DocumentsScreen& s, const std::string& group) {
    const int before = s.listingsDone();
    const auto groups = Documents::groups(s.documents());
    const auto it = std::find(groups.begin(), groups.end(), group);
    if (it == groups.end()) return false;
    s.groupSelector().choose(static_cast<int>(it - groups.begin()));
    return runUntil([&] { return s.listingsDone() > before; });
  }

  bool importChosen(DocumentsScreen& s, const std::string& path) {
    chosen = path;
    const int imports = s.importsDone();
    const int listings = s.listingsDone();
    return tooltest::tap(s.importButton()) && runUntil([&] { return s.importsDone() > imports; }) &&
           runUntil([&] { return s.listingsDone() > listings; });
  }

  bool toastSays(const std::string& text) {
    return runUntil([&] { return app_->toasts().showing() && app_->toasts().text() == text; });
  }

  platform::http::testing::TestServer server_;
  std::string chosen;
};

TEST_F(DocumentsScreenTest, BuiltInChartsOwnFilesPicturesTextGeoJsonAndDeleting) {
  start();
  const fs::path d = dataDir();
  write(d / "notes.JPG", pngBytes());
  write(d / "manual.pdf", "%PDF-1.4");
  write(d / "plan.txt", "Hello \xE9t\xE9\n");
  write(d / "shapes.geojson",
        R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"name":"Field"},)"
        R"("geometry":{"type":"Point","coordinates":[-97.5,38.5]}}]})");
  write(d / "broken.geojson", "{ not json");

  DocumentsScreen* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->groupSelector().get_active_text(), "All Documents");
  EXPECT_EQ(s->importButton().get_tooltip_text(), DocumentsScreen::kImportTooltip);
  ASSERT_EQ(s->tiles().size(), 57u + 1 + 4) << "manual.pdf is not listed";
  EXPECT_EQ(s->tiles().front()->document.name, "WPC Surface Analysis");
  // The first chart's picture comes from the configured host through the picture cache.
  ASSERT_TRUE(runUntil([&] { return s->tiles().front()->picture->hasPicture(); }));
  EXPECT_EQ(server_.requestsTo("/data/products/progs/F000_wpc_sfc.gif").size(), 1u);
  EXPECT_FALSE(s->tiles()[1]->picture->hasPicture()) << "a picture the server lacks stays empty";

  ASSERT_TRUE(chooseGroup(*s, "User Docs"));
  EXPECT_EQ(storage_->settings.getDocumentPage(), "User Docs");
  auto shown = names(*s);
  std::sort(shown.begin() + 1, shown.end());
  EXPECT_EQ(shown,
            (std::vector<std::string>{"User Data", "broken.geojson", "notes.JPG", "plan.txt", "shapes.geojson"}));
  EXPECT_EQ(s->tile("User Data")->remove, nullptr) << "the user database cannot be swiped away";
  ASSERT_NE(s->tile("notes.JPG")->picture, nullptr) << "a picture by its extension, in any letter case";
  ASSERT_NE(s->tile("notes.JPG")->remove, nullptr);
  ASSERT_NE(s->tile("plan.txt")->icon, nullptr);

  // A picture opens full screen; back returns to the grid.
  auto* picture = s->tile("notes.JPG")->picture.get();
  ASSERT_TRUE(runUntil([&] { return picture->hasPicture(); }));
  ASSERT_TRUE(tooltest::tap(*picture));
  ASSERT_TRUE(runUntil([&] { return s->page() == "picture"; }));
  EXPECT_TRUE(s->fullPicture().hasPicture());
  // It zooms with the wheel, up to four times.
  ASSERT_TRUE(uitest::placeSettled(s->fullPicture()));
  for (int i = 0; i < 10; ++i) uitest::wheel(s->fullPicture(), 50, 50, GDK_SCROLL_UP);
  EXPECT_DOUBLE_EQ(s->fullPicture().transform().scale, 4);
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  ASSERT_TRUE(runUntil([&] { return s->page() == "grid"; }));
  ASSERT_EQ(app_->navigator().top(), s) << "back from the picture stays on the screen";

  // A text file is shown one character per byte.
  ASSERT_TRUE(tooltest::tap(*s->tile("plan.txt")->icon));
  ASSERT_TRUE(runUntil([&] { return s->page() == "text" && !s->textBody().get_text().empty(); }));
  EXPECT_EQ(s->textTitle().get_text(), "plan.txt");
  EXPECT_EQ(s->textBody().get_text(), "Hello \xC3\xA9t\xC3\xA9\n");
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  ASSERT_TRUE(runUntil([&] { return s->page() == "grid"; }));

  // GeoJSON goes into the map's layer; a broken file says so.
  const auto before = storage_->geoJsonParser.change.value();
  ASSERT_TRUE(tooltest::tap(*s->tile("shapes.geojson")->icon));
  ASSERT_TRUE(runUntil([&] { return s->geoJsonDone() == 1; }));
  EXPECT_TRUE(toastSays("GeoJSON file read. Shapes will appear on the map when GeoJSON layer is On."));
  EXPECT_EQ(storage_->geoJsonParser.change.value(), before + 1);
  ASSERT_EQ(storage_->geoJsonParser.markers.size(), 1u);
  ASSERT_TRUE(tooltest::tap(*s->tile("broken.geojson")->icon));
  ASSERT_TRUE(runUntil([&] { return s->geoJsonDone() == 2; }));
  EXPECT_TRUE(toastSays("Error reading the GeoJSON file."));

  // Swiped away: the tile and the file go.
  const int listings = s->listingsDone();
  ASSERT_TRUE(tooltest::swipeAway(*s->tile("plan.txt")->remove, [&] { return s->listingsDone() > listings; }));
  EXPECT_EQ(s->tile("plan.txt"), nullptr);
  EXPECT_FALSE(fs::exists(d / "plan.txt"));
}

TEST_F(DocumentsScreenTest, ImportsOfFilesAndOfTheUserDatabase) {
  start();
  DocumentsScreen* s = open();
  ASSERT_NE(s, nullptr);

  // Closing the dialog still shows the own files, "User Data" alone.
  chosen.clear();
  ASSERT_TRUE(importChosen(*s, ""));
  EXPECT_EQ(s->groupSelector().get_active_text(), "User Docs");
  EXPECT_EQ(names(*s), std::vector<std::string>{"User Data"});

  const fs::path outside = root_ / "outside";
  fs::create_directories(outside);
  write(outside / "Before Takeoff.txt", "Before Takeoff\nFlaps\n");
  ASSERT_TRUE(importChosen(*s, (outside / "Before Takeoff.txt").string()));
  EXPECT_NE(s->tile("Before Takeoff.txt"), nullptr);
  // Onto itself: nothing happens to it.
  ASSERT_TRUE(importChosen(*s, (dataDir() / "Before Takeoff.txt").string()));
  std::ifstream again(dataDir() / "Before Takeoff.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "Before Takeoff\nFlaps\n");

  // The program's own files are not written over.
  write(outside / "weather.db", "junk");
  ASSERT_TRUE(importChosen(*s, (outside / "weather.db").string()));
  EXPECT_TRUE(toastSays("weather.db is one of this program's own files and cannot be imported."));
  EXPECT_FALSE(fs::exists(dataDir() / "weather.db") && fs::file_size(dataDir() / "weather.db") == 4);

  // A damaged user database is refused, the user's data untouched.
  runTask(storage_->settings.setWnb("Mine"));
  fs::create_directories(outside / "good");
  {
    test::keepServicesOffline(outside / "good");  // the settings that come with it too
    data::UserDatabaseHelper other((outside / "good").string());
    runTask(other.insertSetting("key-user-wnb", "Theirs"));
    runTask(other.insertSetting("key-units", "Imperial"));
    runTask(other.insertSetting("key-light-mode", "true"));
    runTask(other.addChecklist(data::ChecklistRow{"Imported", "", {"a", "b"}}));
    runTask(runTask(other.database())->close());
  }
  std::ifstream goodFile(outside / "good" / "user.db", std::ios::binary);
  std::string damaged(std::istreambuf_iterator<char>(goodFile), {});
  for (std::size_t i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(0x5A);
  fs::create_directories(outside / "damaged");
  write(outside / "damaged" / "user.db", damaged);
  ASSERT_TRUE(importChosen(*s, (outside / "damaged" / "user.db").string()));
  EXPECT_TRUE(toastSays("The user data was not imported: it is damaged."));
  EXPECT_EQ(storage_->settings.getWnb(), "Mine");
  EXPECT_FALSE(fs::exists(dataDir() / DocumentImport::kBackupName));

  // A good one takes the place of the user database, its settings with it.
  ASSERT_TRUE(importChosen(*s, (outside / "good" / "user.db").string()));
  EXPECT_TRUE(toastSays("User data imported."));
  EXPECT_EQ(storage_->settings.getWnb(), "Theirs");
  EXPECT_EQ(storage_->settings.unitSystem, "Imperial");
  EXPECT_EQ(storage_->units->metersToDistance, UnitConversion("Imperial").metersToDistance);
  EXPECT_EQ(storage_->themeNotifier->value(), AppTheme::light);
  const auto lists = runTask(storage_->userDatabase().getAllChecklist());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].name, "Imported");
  EXPECT_TRUE(fs::exists(dataDir() / DocumentImport::kBackupName));
  // Settings written now go to the new database.
  runTask(storage_->settings.setAircraft("N1"));
  platform::testing::runUntilDatabaseQuiet();
  bool found = false;
  const auto rows = runTask(storage_->userDatabase().getAllSettings());
  for (const auto& row : rows) found = found || platform::db::asText(row, "key") == std::string("key-user-aircraft");
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace brenmoor
