// The FIND tab in the whole app under Xvfb (fixture navigation database, the real user database, the
// aircraft over Hanscom): searching as one types, the recent and nearest lists with bearing and
// distance, renaming a GPS point, swiping a recent entry away, opening a row and going to the map;
// and, with queries held back by the test, only the newest answer shows.

#include "brenmoor/info/find_screen.h"

#include <gdk/gdkkeysyms.h>

#include <regex>

#include "brenmoor/data/user_database_helper.h"
#include "brenmoor/geo/geo_calculations.h"
#include "platform/ui/swipe_row.h"
#include "tests/brenmoor/info/info_app_support.h"
// Named here too: the build runs the tests whose file names it one at a time, as they drive the
// display's one pointer and keyboard.
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using infotest::kHanscom;
using infotest::kLogan;
using platform::testing::runTask;
using platform::testing::runUntil;

class FindScreenTest : public infotest::InfoAppTest {
 protected:
  void addRecent(const Destination& d) { runTask(storage_->userDatabase().addRecent(d.toMap())); }

  FindScreen* openFind() {
    main()->mOnItemTapped(MainScreen::kFindTab);
    auto* find = dynamic_cast<FindScreen*>(main()->currentTab());
    if (find) settled(*find);
    return find;
  }

  // The query has answered and its rows are laid out.
  void settled(FindScreen& f) {
    ASSERT_TRUE(runUntil([&] { return !f.busy(); }));
    ASSERT_TRUE(uitest::frames(window_, 1));
  }

  std::vector<std::string> ids(FindScreen& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.rowCount(); ++i) out.push_back(f.row(i).id->get_text());
    return out;
  }
  int indexOf(FindScreen& f, const std::string& id) {
    for (int i = 0; i < f.rowCount(); ++i) {
      if (f.row(i).id->get_text() == id) return i;
    }
    return -1;
  }
  std::vector<std::string> recentIds() {
    std::vector<std::string> out;
    const auto rows = runTask(storage_->userDatabase().getRecent());
    for (const auto& row : rows) out.push_back(std::string(platform::db::asText(row, "LocationID").value_or("")));
    return out;
  }
};

TEST_F(FindScreenTest, SearchesAsOneTypesWithBearingAndDistanceOnEachRow) {
  FindScreen* f = openFind();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->rowCount(), 0) << "an empty recent list";
  ASSERT_TRUE(uitest::placeSettled(f->searchField()));
  ASSERT_TRUE(uitest::click(f->searchField()));
  ASSERT_TRUE(runUntil([&] { return f->searchField().has_focus(); }));

  for (guint k : {GDK_KEY_K, GDK_KEY_B}) ASSERT_TRUE(uitest::key(window_, k));
  ASSERT_TRUE(runUntil([&] { return f->query().searchText == "KB"; })) << f->searchField().get_text();
  settled(*f);
  EXPECT_EQ(f->rowCount(), 20) << "the identifier search is capped";
  // Scrolled down the long list, the next keystroke brings it back to the top.
  auto adj = f->listScroll().get_vadjustment();
  ASSERT_TRUE(runUntil([&] { return adj->get_upper() > adj->get_page_size(); }));
  adj->set_value(adj->get_upper());
  ASSERT_GT(adj->get_value(), 0);
  ASSERT_TRUE(uitest::key(window_, GDK_KEY_O));
  ASSERT_TRUE(runUntil([&] { return f->query().searchText == "KBO"; }));
  EXPECT_EQ(adj->get_value(), 0);
  settled(*f);
  const int logan = indexOf(*f, "KBOS");
  ASSERT_GE(logan, 0) << ::testing::PrintToString(ids(*f));
  EXPECT_EQ(f->row(logan).name->get_text(), "GENERAL EDWARD LAWRENCE LOGAN INTL ( AIRPORT )");
  EXPECT_FALSE(f->row(logan).edit) << "only GPS points are renamed";

  // Bearing and distance from the aircraft over Hanscom: magnetic with Logan's variation once its
  // lookup has answered, true until then (the row is built when the search answers).
  const std::string text = f->row(logan).go->get_label();
  EXPECT_TRUE(std::regex_match(text, std::regex("[0-9]{1,3}°@[0-9]+"))) << text;
  const auto& geo = GeoCalculations::instance();
  const auto& place = *f->row(logan).destination;
  ASSERT_TRUE(runUntil([&] { return place.geoVariation.has_value(); }));
  const double bearing = geo.calculateBearing(kHanscom, kLogan);
  const std::string distance = "°@" + std::to_string(static_cast<int>(std::round(geo.calculateDistance(kLogan, kHanscom))));
  const std::string magnetic =
      std::to_string(static_cast<int>(std::round(GeoCalculations::getMagneticHeading(bearing, *place.geoVariation))));
  const std::string trueOnly = std::to_string(static_cast<int>(std::round(bearing)));
  EXPECT_TRUE(text == magnetic + distance || text == trueOnly + distance) << text;
  EXPECT_NE(magnetic, trueOnly);
  EXPECT_NEAR(geo.calculateDistance(kLogan, kHanscom), 14, 1) << "nautical miles";

  // "Nearest" changes the mode only: the search still decides.
  ASSERT_TRUE(uitest::click(f->modeButton("Nearest")));
  settled(*f);
  EXPECT_GE(indexOf(*f, "KBOS"), 0);
  EXPECT_FALSE(f->query().showRecent);
}

TEST_F(FindScreenTest, RecentNewestFirstAndTheNearestAirportsByRunwayLength) {
  addRecent(Destination("KBED", "AIRPORT", "LAURENCE G HANSCOM FLD", kHanscom));
  addRecent(Destination("KOWD", "AIRPORT", "NORWOOD MEMORIAL", {42.1905372, -71.1729408}));
  FindScreen* f = openFind();
  ASSERT_TRUE(f);
  EXPECT_EQ(ids(*f), (std::vector<std::string>{"KOWD", "KBED"}));

  struct Case {
    const char* button;
    std::vector<std::string> first;  // the nearest, in order
    bool plumIsland;                 // the 2105 ft turf strip
  };
  const Case cases[] = {{"Nearest", {"KBED"}, true}, {"Nearest 2K", {"KBED"}, true}, {"Nearest 4K", {"KBED"}, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(uitest::click(f->modeButton(c.button))) << c.button;
    settled(*f);
    const auto got = ids(*f);
    ASSERT_FALSE(got.empty()) << c.button;
    EXPECT_EQ(got.front(), c.first.front()) << c.button;
    EXPECT_EQ(indexOf(*f, "2B2") >= 0, c.plumIsland) << c.button << ::testing::PrintToString(got);
    EXPECT_LT(indexOf(*f, "BOS2"), 0) << "heliports are no airports";
  }
  ASSERT_TRUE(uitest::click(f->modeButton("Recent")));
  settled(*f);
  EXPECT_EQ(ids(*f), (std::vector<std::string>{"KOWD", "KBED"}));
}

TEST_F(FindScreenTest, RenamingAGpsPointAndSwipingARecentEntryAway) {
  auto point = Destination::fromLatLng({42.3, -71.2});
  addRecent(*point);
  addRecent(Destination("KBED", "AIRPORT", "LAURENCE G HANSCOM FLD", kHanscom));
  FindScreen* f = openFind();
  ASSERT_TRUE(f);
  const int gps = indexOf(*f, point->locationID);
  ASSERT_GE(gps, 0);
  ASSERT_TRUE(f->row(gps).edit);
  ASSERT_TRUE(uitest::placeSettled(*f->row(gps).edit));
  ASSERT_TRUE(uitest::click(*f->row(gps).edit));
  ASSERT_TRUE(runUntil([&] { return f->renameDialog() && f->renameDialog()->get_visible(); }));
  EXPECT_EQ(f->renameDialog()->get_title(), "Facility Name");
  EXPECT_EQ(f->renameField()->get_text(), point->facilityName);
  f->renameField()->set_text("Home field");
  f->renameField()->activate();
  EXPECT_FALSE(f->renameDialog()->get_visible());
  settled(*f);
  const int renamed = indexOf(*f, point->locationID);
  ASSERT_GE(renamed, 0);
  EXPECT_EQ(f->row(renamed).name->get_text(), "Home field ( GPS )") << "the same identifier, the new name";
  EXPECT_EQ(f->rowCount(), 2) << "the entry was replaced, not added";

  // A swipe towards the start removes the Hanscom entry from the recent list.
  const int bed = indexOf(*f, "KBED");
  ASSERT_GE(bed, 0);
  auto& swipe = *f->row(bed).swipe;
  ASSERT_TRUE(uitest::placeSettled(swipe));
  const double w = swipe.get_allocated_width();
  uitest::drag(swipe, w * 0.8, 10, -w * 0.6, 2);
  ASSERT_TRUE(runUntil([&] { return f->rowCount() == 1 && !f->busy(); }));
  EXPECT_EQ(ids(*f), std::vector<std::string>{point->locationID});
  EXPECT_EQ(recentIds(), std::vector<std::string>{point->locationID});
}

TEST_F(FindScreenTest, ARowOpensThePointInformationAndItsBearingGoesToTheMap) {
  addRecent(Destination("KBED", "AIRPORT", "LAURENCE G HANSCOM FLD", kHanscom));
  FindScreen* f = openFind();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->rowCount(), 1);
  ASSERT_TRUE(uitest::placeSettled(*f->row(0).id));
  ASSERT_TRUE(uitest::click(*f->row(0).id));
  LongPressScreen* s = popupShowing("KBED");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->destinations().size(), 1u);
  ASSERT_TRUE(clickWhenShown(&s->backButton()));
  ASSERT_TRUE(runUntil([&] { return navigator().depth() == 1u; }));

  settled(*f);
  ASSERT_TRUE(uitest::placeSettled(*f->row(0).go));
  ASSERT_TRUE(uitest::click(*f->row(0).go));
  ASSERT_TRUE(runUntil([&] { return main()->selectedIndex() == MainScreen::kMapTab; }));
  EXPECT_DOUBLE_EQ(storage_->settings.getCenterLatitude(), kHanscom.latitude);
  EXPECT_DOUBLE_EQ(storage_->settings.getCenterLongitude(), kHanscom.longitude);
}

// A FIND screen whose queries the test answers by hand.
TEST_F(FindScreenTest, OnlyTheNewestQueryShowsItsAnswer) {
  std::vector<platform::Completer<DestinationList>> answers;
  std::vector<FindQuery> asked;
  FindScreen f(*storage_, [&](FindQuery q, Coordinate) {
    asked.push_back(q);
    answers.emplace_back();
    return answers.back().task();
  });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].showRecent);
  EXPECT_TRUE(f.busy());
  EXPECT_FALSE(f.results()) << "nothing delivered yet: no list";
  f.setSearchText("A");
  f.setSearchText("AB");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].searchText, "AB");
  auto finish = [&](std::size_t i, const std::string& id) {
    answers[i].complete(DestinationList{std::make_shared<Destination>(id, "AIRPORT", id, kLogan)});
    bool after = false;
    answers[i].task().onDone([&] { after = true; });
    ASSERT_TRUE(runUntil([&] { return after; }));
  };
  finish(2, "NEWEST");
  ASSERT_TRUE(f.results());
  EXPECT_FALSE(f.busy());
  finish(1, "OLDER");
  finish(0, "OLDEST");
  ASSERT_EQ(f.rowCount(), 1);
  EXPECT_EQ(f.row(0).id->get_text(), "NEWEST");
  // A failed query leaves no list.
  f.setSearchText("ABC");
  answers[3].fail(std::make_exception_ptr(std::runtime_error("no database")));
  ASSERT_TRUE(runUntil([&] { return !f.busy(); }));
  EXPECT_FALSE(f.results());
  EXPECT_EQ(f.rowCount(), 0);
}

}  // namespace
}  // namespace brenmoor
