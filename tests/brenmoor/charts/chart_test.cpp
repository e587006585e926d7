#include "brenmoor/charts/chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <unistd.h>

#include "brenmoor/charts/chart_catalogue.h"
#include "platform/async/testing/run_loop.h"
#include "platform/time/date_time.h"

using namespace brenmoor;
using platform::testing::runTask;

namespace {

// The tile whose north-west corner lies nearest to (lat, lon) from the north-west, at zoom z.
struct Tile {
  int x, y, z;
};
Tile tileAt(double lat, double lon, int z) {
  const double n = std::pow(2.0, z);
  const double r = lat * std::numbers::pi / 180;
  int x = static_cast<int>(std::floor((lon + 180) / 360 * n));
  int y = static_cast<int>(std::floor((1 - std::log(std::tan(r) + 1 / std::cos(r)) / std::numbers::pi) / 2 * n));
  return {x, y, z};
}

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("core3-chart-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string str() const { return path_.string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path path_;
};

std::int64_t utcMs(int y, int mo, int d, int h) { return platform::DateTime::fromUtcFields(y, mo, d, h)->ms(); }

}  // namespace

TEST(ChartCategory, ChartTypeTables) {
  struct Case {
    const char* type;
    const char* index;
    int zoom;
  } cases[] = {
      {"Sectional", "0", 10}, {"TAC", "1", 11},        {"IFR Low", "3", 10}, {"IFR High", "4", 9},
      {"IFR Area", "5", 11},  {"Helicopter", "9", 12}, {"Flyway", "13", 11}, {"Plates", "", 5},
      {"CSUP", "", 5},        {"Databases", "", 5},    {"sectional", "", 5}, {"", "", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChartCategory::chartTypeToIndex(c.type), c.index) << c.type;
    EXPECT_EQ(ChartCategory::chartTypeToZoom(c.type), c.zoom) << c.type;
  }
}

TEST(Chart, RegionOfATile) {
  // Exact corners: at zoom 0..n the corner longitudes are multiples of 360/2^z; the latitude of a
  // row is whatever Web Mercator gives. The cases pick tiles whose corner lies where named.
  struct Case {
    double lat, lon;
    const char* region;
  } cases[] = {
      {45, -104, "nw"},     // nw and nc overlap: nw comes first
      {45, -92, "nc"},      // nc and ec overlap: nc first
      {45, -85, "ec"},
      {30, -105, "sw"},     // sw and sc overlap: sw first
      {30, -95, "sc"},
      {42, -72, "ne"},
      {30, -82, "se"},
      {62, -150, "ak"},
      {21.5, -158, "pac"},
      {35, -40, ""},        // the open Atlantic
      {-33, 151, ""},
  };
  for (const auto& c : cases) {
    Tile t = tileAt(c.lat, c.lon, 12);
    EXPECT_EQ(Chart::getChartRegion(t.x, t.y, t.z), c.region) << c.lat << "," << c.lon;
  }
  // Edges belong to the box: tile (4, 6) at zoom 4 has its corner exactly on longitude -90 (at
  // latitude 40.98), the east edge of nc, which is tested before ec and sc.
  EXPECT_EQ(Chart::getChartRegion(4, 6, 4), "nc");
  EXPECT_EQ(Chart::getChartRegion(0, 0, 0), "");     // -180, 85.05
}

TEST(ChartCatalogue, TheCatalogue) {
  const auto& all = ChartCatalogue::allCharts();
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(all[0]->name, "Databases");
  ASSERT_EQ(all[0]->charts.size(), 1u);
  EXPECT_EQ(all[0]->charts[0]->name, "DatabasesT");
  EXPECT_EQ(all[0]->charts[0]->filename, "databasest");
  std::size_t items = 0;
  std::set<std::string> filenames;
  for (const auto& c : all) {
    for (const auto& chart : c->charts) {
      ++items;
      filenames.insert(chart->filename);
      EXPECT_EQ(chart->state, 0);
      EXPECT_TRUE(chart->enabled);
      EXPECT_EQ(chart->progress.value(), 0);
      EXPECT_EQ(chart->icon, ChartIcon::question);
      EXPECT_EQ(chart->color, kChartGrey);
      EXPECT_TRUE(chart->subtitle.empty());
    }
  }
  EXPECT_EQ(items, 82u);
  EXPECT_EQ(filenames.size(), 82u);
  EXPECT_EQ(all[1]->charts[0]->filename, "NE_SEC");
  EXPECT_EQ(all[1]->charts[0]->name, "Northeast");
  EXPECT_EQ(all[8]->charts[8]->filename, "PAC_TPP");
  EXPECT_EQ(all[9]->charts[7]->filename, "AK_CSUP");
  EXPECT_EQ(all[3]->charts[2]->filename, "NW_ENR_L");
  EXPECT_EQ(all[3]->charts[2]->name, "Northwest");
  // The same objects on every call.
  EXPECT_EQ(ChartCatalogue::allCharts()[3]->charts[4].get(), all[3]->charts[4].get());
  EXPECT_EQ(ChartCatalogue::getCategories(),
            (std::vector<std::string>{"Sectional", "TAC", "IFR Low", "IFR High", "IFR Area", "Helicopter", "Flyway"}));
}

TEST(ChartCatalogue, InstalledCycleIsTheManifestsFirstLine) {
  TempDir dir;
  dir.write("NE_SEC", "2501\ntiles/0/5/1/2.webp\n");
  dir.write("NC_SEC", "2502\r\ntiles/0/5/1/2.webp\r\n");
  dir.write("NW_SEC", "2503\rtiles");
  dir.write("SE_SEC", "");
  dir.write("SC_SEC", "\nlater lines do not count\n");
  dir.write("SW_SEC", "2504");
  dir.write("AK_TAC", "25\xff\xfe" "01\n");
  std::filesystem::create_directory(std::filesystem::path(dir.str()) / "EC_SEC");  // a folder, unreadable
  // The first line is capped: at the cap it is read, past it the manifest cannot be read.
  const std::string atCap(ChartCatalogue::kMaxCycleLineBytes, '7');
  dir.write("NE_TAC", atCap);
  dir.write("NC_TAC", atCap + "\ntiles/0/5/1/2.webp\n");
  dir.write("NW_TAC", atCap + "7");
  dir.write("SE_TAC", atCap + "7\n2501\n");
  dir.write("SC_TAC", "2505\n" + std::string(1 << 20, 't'));
  // 200 MB without a line end (sparse: it costs no disk), as a damaged download may leave it.
  dir.write("SW_TAC", "");
  std::filesystem::resize_file(std::filesystem::path(dir.str()) / "SW_TAC", 200u << 20);
  struct Case {
    const char* file;
    std::string cycle;
  } cases[] = {{"NE_SEC", "2501"}, {"NC_SEC", "2502"}, {"NW_SEC", "2503"}, {"SE_SEC", ""},
               {"SC_SEC", ""},     {"SW_SEC", "2504"}, {"EC_SEC", ""},     {"AK_SEC", ""},
               {"AK_TAC", ""},     {"NE_TAC", atCap},  {"NC_TAC", atCap},  {"NW_TAC", ""},
               {"SE_TAC", ""},     {"SC_TAC", "2505"}, {"SW_TAC", ""}};
  for (const auto& c : cases) {
    const auto cycle = ChartCatalogue::readInstalledCycle(dir.str(), c.file);
    EXPECT_EQ(cycle.size(), c.cycle.size()) << c.file;
    EXPECT_TRUE(cycle == c.cycle) << c.file;
  }
}

TEST(ChartCatalogue, PresenceAndExpiryFlags) {
  const std::int64_t in2501 = utcMs(2025, 2, 1, 12);
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> manifests;
    bool missing, expired;
  } cases[] = {
      {"nothing installed", {}, true, false},
      {"empty manifests only", {{"NE_SEC", ""}, {"databasest", "\n"}}, true, false},
      {"current", {{"NE_SEC", "2501\n"}, {"databasest", "2501"}}, false, false},
      {"one old item last in the catalogue", {{"NE_SEC", "2501"}, {"PAC_CSUP", "2413\n"}}, false, true},
      {"fetched early for the next cycle", {{"NE_SEC", "2502\n"}}, false, false},
      {"a manifest that names no cycle", {{"AK_TAC", "garbage\n"}}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [file, text] : c.manifests) dir.write(file, text);
    auto flags = runTask(ChartCatalogue::checkChartFlags(dir.str(), in2501));
    EXPECT_EQ(flags.chartsMissing, c.missing);
    EXPECT_EQ(flags.chartsExpired, c.expired);
    EXPECT_EQ(runTask(ChartCatalogue::doesAnyChartExists(dir.str())), !c.missing);
    EXPECT_EQ(runTask(ChartCatalogue::isAnyChartExpired(dir.str(), in2501)), c.expired);
  }
  // Before the first cycle there is no current cycle: installed data counts as out of date.
  TempDir dir;
  dir.write("NE_SEC", "2401\n");
  EXPECT_TRUE(runTask(ChartCatalogue::isAnyChartExpired(dir.str(), utcMs(2024, 1, 1, 0))));
}
