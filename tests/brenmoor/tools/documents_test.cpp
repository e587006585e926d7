/*
 * Checks the list of built-in charts joined with the user's own files, and the import of outside
 * files into a data folder. The list test works on plain values; the import tests use a temporary
 * folder, with `data` as the destination and `outside` for most of the files offered. runTask
 * drives each asynchronous call to its end, so a step sees what the one before it left on disk.
 * For a user database, nullopt means accepted and a text is the reason for refusal; a refused file
 * must leave the live database as it was.
 */
#include "brenmoor/tools/documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "brenmoor/data/user_database_helper.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/database.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;

TEST(DocumentsTest, TheBuiltInChartsInTheirGroups) {
  // Several of the indexes sit on group borders: 9 is the last WPC chart and 10 the first SigWx
  // one, 34 ends the AIRMETs and 35 begins the surface forecasts. A chart added, dropped or moved
  // shifts those after it.
  const auto d = Documents::builtIn("https://wx.test", "https://radar.test");
  ASSERT_EQ(d.size(), 57u);
  EXPECT_EQ(d[0], (Document{"WPC Surface Analysis", "https://wx.test/data/products/progs/F000_wpc_sfc.gif", "WPC"}));
  EXPECT_EQ(d[1].url, "https://wx.test/data/products/progs/F006_wpc_prog.gif");
  EXPECT_EQ(d[9].name, "WPC 72HR Prognostic");
  EXPECT_EQ(d[10], (Document{"SigWx Low Level 00HR", "https://wx.test/data/products/swl/00_sigwx_lo_us.gif", "SigWx"}));
  EXPECT_EQ(d[17].url, "https://wx.test/data/products/swm/18_sigwx_mid_nat.gif");
  EXPECT_EQ(d[18], (Document{"Radar", "https://radar.test/ridge/standard/CONUS_loop.gif", "Misc."}));
  EXPECT_EQ(d[19].name, "SIGMETs");
  EXPECT_EQ(d[21], (Document{"AIRMET Tango 03HR", "https://wx.test/data/products/gairmet/F03_gairmet_tango_us.gif",
                             "AIRMET Tango"}));
  EXPECT_EQ(d[34].url, "https://wx.test/data/products/gairmet/F12_gairmet_zulu-f_us.gif");
  EXPECT_EQ(d[35], (Document{"Surface Forecast 03H", "https://wx.test/data/products/gfa/F03_gfa_sfc_us.png",
                             "Surface Forecast"}));
  EXPECT_EQ(d[46].name, "Clouds Forecast 18H");
  EXPECT_EQ(d[47],
            (Document{"Winds/Temp 5000 06HR", "https://wx.test/data/products/fax/F06_wind_050_b1.gif", "Winds/Temp"}));
  EXPECT_EQ(d[56].url, "https://wx.test/data/products/fax/F12_wind_300_b1.gif");

  const auto all = Documents::make(d, "/data", {"/data/notes.JPG", "/data/route.geojson"});
  // The 57 charts come first, then the entry for user.db, which make adds itself, then the two
  // files in the order given: 57 + 1 + 2 = 60.
  ASSERT_EQ(all.size(), 60u);
  EXPECT_EQ(all[57], (Document{"User Data", "/data/user.db", "User Docs"}));
  EXPECT_EQ(all[58], (Document{"notes.JPG", "/data/notes.JPG", "User Docs"}));
  // Groups come in the order of their first document, behind an "All Documents" entry that inGroup
  // answers with the whole list.
  EXPECT_EQ(Documents::groups(all), (std::vector<std::string>{"All Documents", "WPC", "SigWx", "Misc.", "AIRMET Tango",
                                                              "AIRMET Sierra", "AIRMET Zulu", "Surface Forecast",
                                                              "Clouds Forecast", "Winds/Temp", "User Docs"}));
  EXPECT_EQ(Documents::inGroup(all, "User Docs").size(), 3u);
  EXPECT_EQ(Documents::inGroup(all, "All Documents").size(), 60u);
  // Sharing the User Docs group does not make an entry deletable: user.db is kept while notes.JPG
  // may go.
  EXPECT_FALSE(Documents::isDeletable(all[57]));
  EXPECT_TRUE(Documents::isDeletable(all[58]));
  EXPECT_FALSE(Documents::isDeletable(all[0]));
}

class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folder; the
    // removal clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("import-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "outside");
  }
  void TearDown() override {
    // Drained first, so that database work still queued does not run into a folder that is being
    // deleted.
    platform::db::DbWorker::drain();
    fs::remove_all(dir_);
  }
  std::string data() const { return (dir_ / "data").string(); }
  std::string outside(const std::string& name, const std::string& bytes) {
    const auto p = (dir_ / "outside" / name).string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // A user database made by this program in `folder`, with one setting.
  static void makeUserDatabase(const fs::path& folder, const std::string& units) {
    data::UserDatabaseHelper db(folder.string());
    auto handle = runTask(db.database());
    runTask(handle->execute("INSERT INTO settings (key, value) VALUES ('key-units', ?)", {units}));
    runTask(handle->close());
  }

  fs::path dir_;
};

TEST_F(ImportTest, ReservedNamesAreRefusedAndAFileOntoItselfDoesNothing) {
  const std::vector<std::string> manifests{"NE_SEC", "databasest"};
  struct Case {
    std::string path;
    DocumentImport::Kind kind;
  };
  const auto own = outside("checklist.txt", "x");
  std::ofstream(fs::path(data()) / "mine.txt") << "x";
  // Reserved names are matched whole: NE_SEC is a manifest and refused, while NE_SEC.txt is an
  // ordinary copy. Files beside a database (journal, write-ahead log, backup) are refused like
  // main.db, and user.db alone is routed to the replacement path.
  const Case cases[] = {
      {own, DocumentImport::Kind::Copy},
      {outside("user.db", "x"), DocumentImport::Kind::UserDatabase},
      {outside("main.db", "x"), DocumentImport::Kind::Refused},
      {outside("weather.db-journal", "x"), DocumentImport::Kind::Refused},
      {outside("user.db-wal", "x"), DocumentImport::Kind::Refused},
      {outside("user.db.bak", "x"), DocumentImport::Kind::Refused},
      {outside("NE_SEC", "x"), DocumentImport::Kind::Refused},
      {outside("NE_SEC.txt", "x"), DocumentImport::Kind::Copy},
      {(fs::path(data()) / "mine.txt").string(), DocumentImport::Kind::Itself},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentImport::kindOf(c.path, data(), manifests), c.kind) << c.path;

  runTask(DocumentImport::copyIn(own, data()));
  EXPECT_EQ(read(fs::path(data()) / "checklist.txt"), "x");
  std::ofstream(own) << "newer";
  runTask(DocumentImport::copyIn(own, data()));
  EXPECT_EQ(read(fs::path(data()) / "checklist.txt"), "newer") << "a file of that name is replaced";
  EXPECT_ANY_THROW(runTask(DocumentImport::copyIn((dir_ / "missing.txt").string(), data())));
  // Runs after a first copy, a replacement and a failed copy, so it covers the clean-up of all
  // three. rfind with position 0 matches at the start of the name and nowhere else.
  for (const auto& e : fs::directory_iterator(data())) {
    EXPECT_EQ(e.path().filename().string().rfind(".import-", 0), std::string::npos) << "no temporary file is left";
  }
}

TEST_F(ImportTest, AUserDatabaseIsCheckedOnACopy) {
  fs::create_directories(dir_ / "good");
  makeUserDatabase(dir_ / "good", "Imperial");
  const std::string good = (dir_ / "good" / "user.db").string();
  EXPECT_EQ(runTask(DocumentImport::checkUserDatabase(good)), std::nullopt);

  const std::string bytes = read(good);
  struct Case {
    const char* what;
    std::string contents;
    std::string reason;
  };
  std::string damaged = bytes;
  // The first 4096 bytes, with the SQLite header in them, stay intact. The file therefore still
  // passes as a database, and the damage has to be found in the pages behind.
  for (std::size_t i = 4096; i < damaged.size(); ++i) damaged[i] = static_cast<char>(0xA5);
  // SQLite opens a file of no bytes as a new, empty database, so the check has to turn that case
  // down itself.
  const Case cases[] = {
      {"text", "Title\nstep\n", "it is not a database"},
      {"empty", "", "it is not a database"},
      {"truncated header", bytes.substr(0, 10), "it is not a database"},
      {"damaged pages", damaged, "it is damaged"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runTask(DocumentImport::checkUserDatabase(outside(std::string(c.what) + ".db", c.contents))), c.reason)
        << c.what;
  }

  // A database of another program, or of a version this one does not read.
  const auto other = (dir_ / "outside" / "other.db").string();
  {
    auto db = runTask(platform::db::Database::open(other, platform::db::OpenMode::ReadWriteCreate));
    runTask(db->execute("CREATE TABLE settings (key TEXT, value TEXT)"));
    runTask(db->withConnection([](platform::db::Connection& c) { c.setUserVersion(3); }));
    runTask(db->close());
  }
  EXPECT_EQ(runTask(DocumentImport::checkUserDatabase(other)), "it has no table recent");
  {
    // The tables are the program's own and were accepted above; the version number is all that
    // changes, so it must be the reason given.
    auto db = runTask(platform::db::Database::open(good, platform::db::OpenMode::ReadWrite));
    runTask(db->withConnection([](platform::db::Connection& c) { c.setUserVersion(9); }));
    runTask(db->close());
  }
  EXPECT_EQ(runTask(DocumentImport::checkUserDatabase(good)), "its version 9 is not one this program reads");
}

TEST_F(ImportTest, AGoodUserDatabaseIsSwappedInAndTheOldOneKept) {
  makeUserDatabase(data(), "Maritime");
  data::UserDatabaseHelper live(data());
  runTask(live.addChecklist(data::ChecklistRow{"Old", "", {"a"}}));

  // Refused: the live database is untouched.
  const auto text = outside("user.db", "not a database");
  EXPECT_EQ(runTask(DocumentImport::replaceUserDatabase(text, data(), live)), "it is not a database");
  EXPECT_EQ(runTask(live.getAllChecklist()).size(), 1u);
  EXPECT_FALSE(fs::exists(fs::path(data()) / "user.db.import"));

  fs::create_directories(dir_ / "other");
  makeUserDatabase(dir_ / "other", "Imperial");
  const auto chosen = (dir_ / "other" / "user.db").string();
  // A statement issued before the swap runs on the old file.
  auto before = live.addChecklist(data::ChecklistRow{"Before", "", {"b"}});
  EXPECT_EQ(runTask(DocumentImport::replaceUserDatabase(chosen, data(), live)), std::nullopt);
  // Awaited after the swap although issued before it. Its row must show up in the backup, next to
  // "Old", and not in the new database.
  runTask(before);
  const auto settings = runTask(live.getAllSettings());
  // The same helper object now reads the new file: one setting, Imperial in place of Maritime, and
  // no checklists.
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(platform::db::asText(settings[0], "value"), "Imperial");
  EXPECT_TRUE(runTask(live.getAllChecklist()).empty());
  EXPECT_TRUE(fs::exists(chosen)) << "the chosen file is copied, not moved";

  // The helper is built before its folder exists, so the file has to be in place before the first
  // query. The backup is copied under the name user.db because that is the file the helper looks
  // for in its folder.
  data::UserDatabaseHelper backup((dir_ / "backup").string());
  fs::create_directories(dir_ / "backup");
  fs::copy_file(fs::path(data()) / "user.db.bak", dir_ / "backup" / "user.db");
  EXPECT_EQ(runTask(backup.getAllChecklist()).size(), 2u) << "the old database, with every statement issued before";
}

}  // namespace
}  // namespace brenmoor
