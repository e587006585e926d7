// The PLAN tab under Xvfb over a started shared state: the totals line and the rows following the
// route, taps, swipe removal and drag reorder, the airspeed, fuel burn and altitude fields, the
// forecast choice, the navigation log with its copy to the clipboard and its terrain chart, and
// saved plans of another length loaded while the tab is open.

#include "brenmoor/plan/plan_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/plan/altitude_painter.h"
#include "brenmoor/plan/plan_item_widget.h"
#include "brenmoor/plan/plan_route.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/text/number_text.h"
#include "platform/ui/paint_area.h"
#include "platform/ui/swipe_row.h"
#include "platform/ui/toast.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/destination/navdb_fixture.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using platform::testing::runUntil;

DestinationPtr point(const std::string& id, double lat, double lon) {
  return std::make_shared<Destination>(id, "YRNAV-WP", id, Coordinate{lat, lon});
}

// Most tests follow one path: the Storage is started, open() builds the screen over it in a
// window, and the test changes storage_->route or works a widget and reads the other side. The
// route may be filled before or after open(), which covers both the first build of the list and
// its later updates.
class PlanScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initGtk();
  }

  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's files. What an
    // earlier process with the same id left behind is removed before use.
    root_ = fs::temp_directory_path() / ("plan-screen-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "docs" / "tarlow");
    // The database file is in place before the Storage over this directory is started.
    testing::buildNavDb(root_ / "docs" / "tarlow" / "main.db");
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, clock_));
    runTask(storage_->init());
  }

  void TearDown() override {
    // The window lets go of the screen's widget first, so the screen can be destroyed while the
    // window still exists. A test that didn't call open() has no window, hence the check.
    if (window_) window_->remove();
    screen_.reset();
    window_.reset();
    // What the screen began (its reads, the settings it stored) ends while the state still lives.
    platform::testing::runUntilDatabaseQuiet();
    storage_.reset();
    // Waits again, as ending the state can itself leave database work to finish.
    platform::testing::runUntilDatabaseQuiet();
    // The helper is one instance for the whole process, so its path is set again before the
    // directory it was reading from is deleted.
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  void open(PlanScreen::ProfileSource profile = {}) {
    if (!profile) {
      profile = [this](std::vector<Coordinate> points) {
        asked_ = points;
        return platform::Task<std::vector<double>>::ready(terrain_);
      };
    }
    screen_ = std::make_unique<PlanScreen>(*storage_, nullptr, std::move(profile));
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(900, 700);
    window_->add(screen_->widget());
    window_->show_all();
    // Clicks and drags need a mapped widget. A failed ASSERT leaves only this helper, not the test
    // that called it.
    ASSERT_TRUE(runUntil([&] { return screen_->widget().get_mapped(); }));
  }

  // Places the entries eastwards along one parallel, half a degree apart. The longitude starts
  // over with each call, so an entry added by a second call lies on the first one of the first
  // call.
  void fill(const std::vector<std::string>& ids) {
    double lon = -71.5;
    for (const auto& id : ids) {
      storage_->route.addWaypoint(Waypoint(point(id, 42.0, lon)));
      lon += 0.5;
    }
  }

  std::vector<std::string> entryIds() const {
    std::vector<std::string> out;
    for (const auto& w : storage_->route.waypoints) out.push_back(w->destination()->locationID);
    return out;
  }
  std::vector<std::string> rowTitles() {
    std::vector<std::string> out;
    for (int i = 0; i < screen_->rowCount(); ++i) out.push_back(screen_->item(i).title());
    return out;
  }
  std::string totalsText() {
    std::string s;
    for (int i = 0; i < 5; ++i) s += (i ? " " : "") + screen_->totals().text(i);
    return s;
  }

  fs::path root_;
  platform::FakeClock clock_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<PlanScreen> screen_;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<double> terrain_{1000, 1250, 900};
  std::vector<Coordinate> asked_;
};

TEST_F(PlanScreenTest, TotalsAndRowsFollowTheRoute) {
  open();
  EXPECT_EQ(totalsText(), "--- --- --- --:-- ---");
  EXPECT_EQ(screen_->rowCount(), 0);
  EXPECT_EQ(screen_->actionsButton(), nullptr) << "no actions screen in this app";

  fill({"A", "B", "C"});
  // Read without running the main loop: the list follows the route within the change notice
  // itself.
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_NE(totalsText(), "--- --- --- --:-- ---");
  // The first entry is current: its title is purple, the others are not; the first leg has no
  // figures.
  EXPECT_EQ(screen_->item(0).titleColour(), PlanItemWidget::kCurrentColour);
  EXPECT_NE(screen_->item(1).titleColour(), PlanItemWidget::kCurrentColour);

  // Tapping a row makes it current.
  ASSERT_TRUE(uitest::placeSettled(*screen_->item(2).row()));
  ASSERT_TRUE(uitest::click(*screen_->item(2).row()));
  // The click arrives as an event through the main loop, so its effect has to be waited for.
  ASSERT_TRUE(runUntil([&] { return storage_->route.isCurrent(2); }));
  ASSERT_TRUE(runUntil([&] { return screen_->item(2).titleColour() == PlanItemWidget::kCurrentColour; }));
  EXPECT_NE(screen_->item(0).titleColour(), PlanItemWidget::kCurrentColour);
}

TEST_F(PlanScreenTest, SwipeRemovesAndDragReorders) {
  fill({"A", "B", "C", "D"});
  open();
  // A swipe from the end towards the start removes the entry.
  auto& row = screen_->swipe(1);
  ASSERT_TRUE(uitest::placeSettled(row));
  const double w = row.get_allocated_width();
  // Starts at 80% of the width and moves 60% to the left, ending at 20%, with hardly any vertical
  // movement so that it counts as a swipe and not a scroll. The row is not used afterwards, since
  // its removal may destroy the widget.
  uitest::drag(row, w * 0.8, 10, -w * 0.6, 2);
  ASSERT_TRUE(runUntil([&] { return screen_->rowCount() == 3; }));
  EXPECT_EQ(entryIds(), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(rowTitles(), entryIds());

  fill({"E"});
  ASSERT_EQ(screen_->rowCount(), 4);
  // The first of four dropped below the third: the list reports position 3, the entry lands at 2.
  screen_->dropRow(0, 3);
  EXPECT_EQ(entryIds(), (std::vector<std::string>{"C", "D", "A", "E"}));
  EXPECT_EQ(rowTitles(), entryIds());
  // Upwards, the position is taken as it stands.
  screen_->dropRow(3, 0);
  EXPECT_EQ(entryIds(), (std::vector<std::string>{"E", "C", "D", "A"}));
}

TEST_F(PlanScreenTest, FieldsStoreWhatIsTyped) {
  // Stored before the tab opens, because the fields take their first text from the settings. Fuel
  // burn is shown with one decimal and airspeed with none.
  runTask(storage_->settings.setFuelBurn(10));
  open();
  EXPECT_EQ(screen_->fuelField().get_text(), "10.0");
  EXPECT_EQ(screen_->speedField().get_text(), "100");

  struct Case {
    Gtk::Entry* field;
    const char* text;
    std::function<double()> read;
    double expected;
  };
  const auto fuel = [&] { return storage_->settings.getFuelBurn(); };
  const auto tas = [&] { return storage_->settings.getTas(); };
  const auto alt = [&] { return static_cast<double>(storage_->route.altitude); };
  // The cases run in order over the same stored values. Text that can't be read leaves fuel burn
  // and airspeed as they were, but sets the altitude to 3000. The altitude takes whole numbers
  // only, so 4500.5 counts as unreadable, and so does an airspeed with a decimal comma.
  const std::vector<Case> cases{
      {&screen_->fuelField(), "12.5", fuel, 12.5},   {&screen_->fuelField(), "abc", fuel, 12.5},
      {&screen_->speedField(), "135", tas, 135},     {&screen_->speedField(), "1,5", tas, 135},
      {&screen_->altitudeField(), "4500", alt, 4500}, {&screen_->altitudeField(), "4500.5", alt, 3000},
      {&screen_->altitudeField(), "7500", alt, 7500}, {&screen_->altitudeField(), "", alt, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    c.field->set_text(c.text);
    EXPECT_TRUE(runUntil([&] { return c.read() == c.expected; })) << c.read();
  }
  // The stored values survive a new tab.
  screen_.reset();
  window_.reset();
  open();
  EXPECT_EQ(screen_->fuelField().get_text(), "12.5");
  EXPECT_EQ(screen_->speedField().get_text(), "135");
}

TEST_F(PlanScreenTest, ForecastChoiceSetsThePeriod) {
  open();
  EXPECT_EQ(screen_->forecastChoice().get_active_text(), "06H");
  screen_->forecastChoice().set_active(2);
  EXPECT_EQ(storage_->route.fore, 24);
  // The choice must show the route's 24 after a rebuild and not fall back to the 06H it had at the
  // start.
  screen_->rebuild();
  EXPECT_EQ(screen_->forecastChoice().get_active_text(), "24H");
}

TEST_F(PlanScreenTest, NavigationLogCopiesThePlanAndDrawsTheTerrain) {
  fill({"A", "B", "C"});
  // Gives the state an aircraft position before B becomes current, so that the flown leg has a
  // place to start from.
  test::tickAt(*storage_, clock_, 41.9, -71.3);
  storage_->route.setCurrentWaypoint(1);
  open();
  screen_->navLogButton().clicked();
  ASSERT_NE(screen_->navLog(), nullptr);

  const auto texts = screen_->navLogTexts();
  // In the rows read below, column 0 is where a leg begins, column 1 where it ends, and column 9
  // the distance without decimals.
  ASSERT_EQ(texts.size(), 4u) << "headings, aircraft to B, B to C, totals";
  EXPECT_EQ(texts[0][0], "FM");
  EXPECT_EQ(texts[0][12], "FC");
  EXPECT_NE(texts[1][0], "A") << "the leg flown starts at the aircraft";
  EXPECT_EQ(texts[1][1], "B");
  EXPECT_EQ(texts[2][0], "B");
  EXPECT_EQ(texts[2][1], "C");
  const auto& totals = texts[3];
  EXPECT_EQ(totals[0], "");
  // The check for totals makes a route without them fail the comparison with "?" where reading
  // them would crash the test.
  EXPECT_EQ(totals[9], storage_->route.totals ? platform::text::toFixed(storage_->route.totals->distance, 0) : "?");
  EXPECT_FALSE(totals[11].empty());
  EXPECT_FALSE(totals[12].empty());

  // The terrain of the route ahead was asked for once, and is drawn.
  ASSERT_TRUE(runUntil([&] { return screen_->navLogPainter() != nullptr; }));
  EXPECT_EQ(asked_.size(), storage_->route.pathNextFine.size());
  EXPECT_EQ(screen_->navLogPainter()->profile, terrain_);
  EXPECT_EQ(screen_->navLogPainter()->altitude, storage_->route.altitude);

  auto clipboard = Gtk::Clipboard::get();
  // Other text goes in first, so that a plan left on the clipboard by something else can't satisfy
  // the check.
  clipboard->set_text("something else");
  screen_->navLogCopyButton()->clicked();
  // The copied plan names all the entries, including A, which is already passed and has no row of
  // its own in the log.
  EXPECT_EQ(clipboard->wait_for_text(), "A B C");
  EXPECT_TRUE(screen_->navLogToasts()->showing());
  EXPECT_EQ(screen_->navLogToasts()->text(), "Copied plan to Clipboard");

  screen_->closeNavLog();
  EXPECT_EQ(screen_->navLog(), nullptr);
}

TEST_F(PlanScreenTest, NavigationLogOfAnEmptyRouteAndAFailedTerrainRequest) {
  // The terrain request is made even for an empty route, which is why its failure shows up in a
  // log with only headings. The message of the exception has to be part of the text shown.
  open([](std::vector<Coordinate>) {
    return platform::Task<std::vector<double>>::failure(
        std::make_exception_ptr(std::runtime_error("the elevation service is not set")));
  });
  screen_->navLogButton().clicked();
  EXPECT_EQ(screen_->navLogTexts().size(), 1u) << "only the headings";
  ASSERT_TRUE(runUntil([&] { return !screen_->navLogProblem().empty(); }));
  EXPECT_NE(screen_->navLogProblem().find("the elevation service is not set"), std::string::npos);
  EXPECT_EQ(screen_->navLogPainter(), nullptr);
}

TEST_F(PlanScreenTest, TerrainThatArrivesAfterTheLogClosedIsDropped) {
  // Keeps a copy of the latest task outside the screen, so the test can still wait for it once the
  // log is closed. Each request overwrites the one before.
  auto pending = std::make_shared<std::optional<platform::Task<std::vector<double>>>>();
  open([pending](std::vector<Coordinate>) {
    // The values are passed as a parameter because a coroutine copies its parameters into its own
    // frame. A capture would stay in the lambda object, which is gone when the delay ends.
    auto t = [](std::vector<double> v) -> platform::Task<std::vector<double>> {
      co_await platform::delay(50);
      co_return v;
    }({1, 2});
    *pending = t;
    return t;
  });
  screen_->navLogButton().clicked();
  screen_->closeNavLog();
  // The first request is still waiting when its log closes and a second one opens. Its answer must
  // not reach for the widgets of the closed log.
  screen_->navLogButton().clicked();
  ASSERT_TRUE(runUntil([&] { return screen_->navLogPainter() != nullptr; }));
  screen_->closeNavLog();
  // By now this is the second request, since the second opening replaced the first.
  runTask(**pending);
  EXPECT_EQ(screen_->navLog(), nullptr);
}

TEST_F(PlanScreenTest, LoadingALongerThenAShorterPlanRebuildsTheList) {
  fill({"A", "B"});
  open();
  ASSERT_EQ(screen_->rowCount(), 2);
  // Builds the plan in a separate route, as loading a saved one does. That route ends with the
  // lambda, and the entries live on because copyFrom shares them.
  const auto load = [&](const std::vector<std::string>& ids) {
    PlanRoute saved("Saved");
    double lon = -72;
    for (const auto& id : ids) {
      saved.addWaypoint(Waypoint(point(id, 43.0, lon)));
      lon += 0.3;
    }
    // The copy sends a notice after each appended entry, so the open list sees lengths 1 to 5 in
    // turn, starting below the two rows it had. It must not use a row number from before the copy.
    storage_->route.copyFrom(saved);
    storage_->route.update();
  };
  load({"P", "Q", "R", "S", "T"});
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"P", "Q", "R", "S", "T"}));
  load({"X"});
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"X"}));
  // The ticks go on over the shorter route.
  test::tickAt(*storage_, clock_, 43.0, -72.5);
  EXPECT_EQ(rowTitles(), (std::vector<std::string>{"X"}));
  EXPECT_EQ(screen_->item(0).titleColour(), PlanItemWidget::kCurrentColour);
}

TEST_F(PlanScreenTest, AnAirwayEntryListsItsPointsAndFliesToTheOneTapped) {
  // The points share one coordinate, as the item only lists them and doesn't compute any legs. An
  // empty name leaves secondaryName unset, to cover a point with nothing near it.
  const auto airwayPoint = [](const std::string& id, const std::string& near) {
    auto d = std::make_shared<Destination>(id, "Airway", "V1", Coordinate{42, -71});
    if (!near.empty()) d->secondaryName = near;
    return d;
  };
  // The expansion is handed to the entry directly, so the item is tested without a route having to
  // work out the points.
  auto entry = std::make_shared<Waypoint>(std::make_shared<Destination>("V1", "Airway", "V1", Coordinate{42, -71}),
                                          DestinationList{airwayPoint("V1", "BOS"), airwayPoint("V1", ""),
                                                          airwayPoint("V1", "PVD")});
  int taps = 0;
  PlanItemWidget item(entry, true, [&] { ++taps; }, 0xFF2196F3);
  // An entry with points is shown under an expander and has no row of its own to tap.
  EXPECT_EQ(item.row(), nullptr);
  ASSERT_NE(item.expander(), nullptr);
  EXPECT_EQ(item.title(), "V1");
  EXPECT_EQ(item.iconColour(), 0xFF2196F3u);
  ASSERT_EQ(item.pointRows().size(), 3u);
  EXPECT_EQ(item.pointTitleColours(),
            (std::vector<std::uint32_t>{PlanItemWidget::kCurrentColour, 0xFF2196F3, 0xFF2196F3}));

  item.expander()->set_expanded(true);
  item.pointRows()[2]->clicked();
  // The tap stores the chosen index in the entry itself and then calls the callback. The colours
  // follow when update() is called.
  EXPECT_EQ(entry->expansionIndex, 2);
  EXPECT_EQ(taps, 1);
  item.update(entry, true);
  EXPECT_TRUE(item.expander()->get_expanded()) << "an update keeps the points shown";
  EXPECT_EQ(item.pointTitleColours().back(), PlanItemWidget::kCurrentColour);
  // Not the route's current entry: no point is purple.
  item.update(entry, false);
  EXPECT_EQ(item.pointTitleColours(), (std::vector<std::uint32_t>(3, 0xFF2196F3)));

  // An airway without points: a red icon and no point rows; tapping the row opens nothing to fly.
  auto bare = std::make_shared<Waypoint>(std::make_shared<Destination>("V9", "Airway", "V9", Coordinate{42, -71}));
  PlanItemWidget none(bare, false, [&] { ++taps; }, 0xFF2196F3);
  EXPECT_EQ(none.iconColour(), PlanItemWidget::kNoPointsColour);
  EXPECT_TRUE(none.pointRows().empty());
}

}  // namespace
}  // namespace brenmoor
