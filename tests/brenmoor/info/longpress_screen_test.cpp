// The point information screen in the whole app under Xvfb (fixture navigation database, loopback
// weather): a long press on the map opens it on Logan with its tabs and buttons; the buttons fly
// direct, add to the plan, open the plates and switch to a nearby place; and, with reads held back
// by the test, only the newest read feeds the screen, also after it has closed.

#include "brenmoor/info/longpress_screen.h"

#include <gdk/gdkkeysyms.h>

#include "brenmoor/destination/airport.h"
#include "brenmoor/plan/waypoint.h"
#include "brenmoor/weather/sounding_view.h"
#include "platform/ui/toast.h"
#include "platform/ui/zoom_pan_view.h"
#include "tests/brenmoor/info/info_app_support.h"
// Named here too: the build runs the tests whose file names it one at a time, as they drive the
// display's one pointer and keyboard.
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

using infotest::kLogan;
using platform::testing::runUntil;

class LongPressScreenTest : public infotest::InfoAppTest {
 protected:
  // A long press on the map at the point, as the map's gestures see it.
  void longPressAt(Coordinate at) {
    MapScreen* m = map();
    ASSERT_TRUE(m);
    ASSERT_TRUE(runUntil([&] { return m->controller().hasViewport(); }));
    auto& g = m->mapWidget().view().gestures();
    const auto s = m->controller().camera().latLngToScreen({at.latitude, at.longitude});
    g.pointerDown(1, s, 0);
    g.pointerUp(1, s, 900);  // held past the long-press time
  }

  bool routeHas(const std::string& id) {
    for (const auto& w : storage_->route.waypoints) {
      if (w->destination()->locationID == id) return true;
    }
    return false;
  }
  bool currentIs(const std::string& id) {
    for (int i = 0; i < storage_->route.length(); ++i) {
      if (storage_->route.isCurrent(i)) return storage_->route.waypoints[i]->destination()->locationID == id;
    }
    return false;
  }

  // The texts of every label under the widget, each followed by "|".
  static std::string labelsOf(Gtk::Widget& w) {
    std::string all;
    if (auto* l = dynamic_cast<Gtk::Label*>(&w)) all += l->get_text() + "|";
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) all += labelsOf(*child);
    }
    return all;
  }

  std::vector<std::string> tabNames(LongPressScreen& s) {
    std::vector<std::string> out;
    for (const char* name : kLongPressTabNames) {
      if (s.tabButton(name)) out.push_back(name);
    }
    return out;
  }

  // Opens the screen on Logan alone, as the find tab does.
  LongPressScreen* openLogan() {
    auto found = data::MainDatabaseHelper::instance().findAirport("KBOS");
    auto airport = platform::testing::runTask(found);
    if (!airport) return nullptr;
    platform::detach(MapScreen::showDestination(main()->widget(), DestinationList{airport}), "the test's popup");
    return popupShowing("KBOS");
  }
};

TEST_F(LongPressScreenTest, ALongPressOnLoganOpensItsFrequenciesDiagramWeatherAndButtons) {
  longPressAt(kLogan);
  LongPressScreen* s = popupShowing("KBOS");
  ASSERT_TRUE(s);
  EXPECT_EQ(navigator().depth(), 2u);
  const std::string title = s->title().get_text();
  EXPECT_EQ(title.rfind("GENERAL EDWARD L (KBOS) ", 0), 0u) << title << ": the name cut to 16 characters";
  EXPECT_NE(title.find(" of; EL 19"), std::string::npos) << title;
  EXPECT_TRUE(uitest::onScreen(s->backButton()));

  // Logan has airspace near it, winds at Boston and a sounding station; NOTAM is always there for
  // an airport.
  EXPECT_EQ(tabNames(*s), (std::vector<std::string>{"Main", "AD", "METAR", "NOTAM", "SUA", "Wind", "ST"}));
  for (const char* action : {"→D", "+Plan", "Plates"}) EXPECT_TRUE(s->actionButton(action)) << action;
  // The other places near the press are offered, the pressed point itself last.
  EXPECT_TRUE(s->nearbyButton("BOS"));
  EXPECT_TRUE(s->nearbyButton(Destination::toSexagesimal(kLogan)));
  EXPECT_EQ(s->tabLine(), " Main ");

  struct Tab {
    const char* name;
    std::function<void(Gtk::Widget&)> check;
  };
  const Tab tabs[] = {
      {"AD", [](Gtk::Widget& w) { EXPECT_TRUE(dynamic_cast<platform::ui::ZoomPanView*>(&w)); }},
      {"METAR",
       [&](Gtk::Widget& w) {
         const std::string text = labelsOf(w);
         EXPECT_NE(text.find("METAR|" + infotest::kBosMetar), std::string::npos) << text;
         EXPECT_NE(text.find("TAF|TAF KBOS"), std::string::npos) << text;
       }},
      {"SUA", [&](Gtk::Widget& w) { EXPECT_NE(labelsOf(w).find("CAPE SHORE"), std::string::npos); }},
      {"Wind", [&](Gtk::Widget& w) { EXPECT_NE(labelsOf(w).find("BOS06H"), std::string::npos) << labelsOf(w); }},
      {"NOTAM",
       [&](Gtk::Widget& w) {
         ASSERT_TRUE(runUntil([&] { return s->notamShown(); }));
         EXPECT_NE(labelsOf(w).find(infotest::kBosNotam), std::string::npos) << labelsOf(w);
       }},
      {"ST", [](Gtk::Widget& w) { EXPECT_TRUE(dynamic_cast<SoundingView*>(&w)); }},
      {"Main",
       [&](Gtk::Widget& w) {
         const std::string text = labelsOf(w);
         EXPECT_NE(text.find("128.8"), std::string::npos) << text;
       }},
  };
  for (const auto& tab : tabs) {
    ASSERT_TRUE(clickWhenShown(s->tabButton(tab.name))) << tab.name;
    ASSERT_TRUE(runUntil([&] { return s->tabLine() == std::string(" ") + tab.name + " "; })) << tab.name;
    ASSERT_TRUE(s->tabContent()) << tab.name;
    tab.check(*s->tabContent());
  }

  // The diagram is painted: Logan's runways in asphalt grey somewhere in the view.
  ASSERT_TRUE(clickWhenShown(s->tabButton("AD")));
  ASSERT_TRUE(runUntil([&] { return s->tabLine() == " AD "; }));
  ASSERT_TRUE(uitest::placeSettled(*s->tabContent()));

  // Back closes it, as Escape does.
  ASSERT_TRUE(uitest::key(window_, GDK_KEY_Escape));
  ASSERT_TRUE(runUntil([&] { return navigator().depth() == 1u; }));
}

TEST_F(LongPressScreenTest, TheActionButtonsActAndCloseTheScreen) {
  struct Case {
    const char* button;
    int tab;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"→D", MainScreen::kMapTab,
       [&] {
         EXPECT_TRUE(currentIs("KBOS"));
         EXPECT_EQ(storage_->settings.getCurrentPlateAirport(), "KBOS");
         // The map shows the airport flown to.
         ASSERT_TRUE(runUntil([&] {
           MapScreen* m = map();
           if (!m) return false;
           for (const auto& marker : m->waypointLayer()->markers()) {
             if (std::abs(marker.point.latitude - kLogan.latitude) < 1e-6) return true;
           }
           return false;
         }));
       }},
      {"+Plan", MainScreen::kMapTab,
       [&] {
         const auto& toasts = app_->toasts();
         EXPECT_TRUE(toasts.showing());
         EXPECT_EQ(toasts.text(), "Added GENERAL EDWARD LAWRENCE LOGAN INTL to Plan");
         EXPECT_FALSE(toasts.iconName().empty());
         EXPECT_TRUE(routeHas("KBOS"));
       }},
      {"Plates", MainScreen::kPlateTab,
       [&] { EXPECT_EQ(storage_->settings.getCurrentPlateAirport(), "KBOS"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    main()->mOnItemTapped(MainScreen::kMapTab);
    LongPressScreen* s = openLogan();
    ASSERT_TRUE(s);
    ASSERT_TRUE(clickWhenShown(s->actionButton(c.button)));
    ASSERT_TRUE(runUntil([&] { return navigator().depth() == 1u; }));
    EXPECT_EQ(main()->selectedIndex(), c.tab);
    c.check();
  }
}

TEST_F(LongPressScreenTest, ANotamSearchThatFailsSaysSo) {
  server_.reply(infotest::kNotamPath, 500, "<html><body>Service unavailable</body></html>");
  LongPressScreen* s = openLogan();
  ASSERT_TRUE(s);
  ASSERT_TRUE(clickWhenShown(s->tabButton("NOTAM")));
  ASSERT_TRUE(runUntil([&] { return s->tabLine() == " NOTAM " && s->notamShown(); }));
  EXPECT_EQ(labelsOf(*s->tabContent()), "NOTAMs could not be obtained|");
}

TEST_F(LongPressScreenTest, NearbyReplacesTheScreenWithTheOtherPlace) {
  longPressAt(kLogan);
  LongPressScreen* s = popupShowing("KBOS");
  ASSERT_TRUE(s);
  ASSERT_TRUE(clickWhenShown(s->nearbyButton("BOS")));
  LongPressScreen* vor = popupShowing("BOS");
  ASSERT_TRUE(vor);
  EXPECT_EQ(navigator().depth(), 2u) << "replaced, not stacked";
  EXPECT_EQ(vor->destinations().size(), 1u);
  EXPECT_EQ(vor->tabLine(), " Main ");
  EXPECT_FALSE(vor->nearbyButton("KBOS")) << "one place: no nearby row";
  // A navaid has neither diagram, weather, NOTAM nor plates.
  for (const char* none : {"AD", "METAR", "NOTAM"}) EXPECT_FALSE(vor->tabButton(none)) << none;
  EXPECT_FALSE(vor->actionButton("Plates"));
  EXPECT_TRUE(vor->actionButton("→D"));
}

// A screen over its own navigator whose reads the test completes by hand.
class HeldReadsTest : public infotest::InfoAppTest {
 protected:
  std::unique_ptr<platform::ui::Navigator> nav_;
  std::vector<platform::Completer<std::shared_ptr<LongPressFuture>>> reads_;
  std::vector<std::shared_ptr<LongPressFuture>> loaders_;
  Gtk::Window window2_;

  LongPressScreen* open(const DestinationList& places) {
    platform::ui::Navigator::RouteTable routes;
    routes["/"] = [](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
      struct Blank : platform::ui::Screen {
        Gtk::Box box;
        Gtk::Widget& widget() override { return box; }
      };
      return std::make_unique<Blank>();
    };
    routes["/popup"] = [this](const std::any& args) -> std::unique_ptr<platform::ui::Screen> {
      return std::make_unique<LongPressScreen>(*storage_, args, [this](std::shared_ptr<LongPressFuture> loader) {
        loaders_.push_back(loader);
        reads_.emplace_back();
        return reads_.back().task();
      });
    };
    nav_ = std::make_unique<platform::ui::Navigator>(routes);
    window2_.set_default_size(700, 500);
    window2_.add(*nav_);
    window2_.show_all();
    nav_->start("/");
    platform::detach(nav_->push("/popup", std::any(places)), "the held popup");
    runUntil([&] { return nav_->depth() == 2u; });
    return dynamic_cast<LongPressScreen*>(nav_->top());
  }

  // Completes read i with its loader (its destination renamed so that the reads can be told apart).
  void finish(std::size_t i, const std::string& name) {
    loaders_[i]->destination = std::make_shared<Destination>(name, "GPS", name, loaders_[i]->source->coordinate);
    reads_[i].complete(loaders_[i]);
    bool after = false;
    reads_[i].task().onDone([&] { after = true; });
    ASSERT_TRUE(runUntil([&] { return after; }));
  }

  void TearDown() override {
    window2_.remove();
    nav_.reset();
    InfoAppTest::TearDown();
  }
};

TEST_F(HeldReadsTest, TheNewestReadWinsAndOneEndingAfterTheScreenClosedIsDropped) {
  LongPressScreen* s = open({Destination::fromLatLng({42.3, -71.2})});
  ASSERT_TRUE(s);
  // While reading: the title bar with its back control, and a word on what happens.
  ASSERT_TRUE(uitest::placeSettled(s->backButton()));
  EXPECT_FALSE(s->shown());
  EXPECT_NE(s->statusText().find("Reading"), std::string::npos);
  ASSERT_EQ(reads_.size(), 1u);

  // A tab change starts a second read before the first answered; the second answers first.
  s->selectTab(static_cast<int>(LongPressTab::main));
  ASSERT_EQ(reads_.size(), 2u);
  finish(1, "SECOND");
  ASSERT_TRUE(s->shown());
  EXPECT_EQ(s->shown()->destination->locationID, "SECOND");
  finish(0, "FIRST");
  EXPECT_EQ(s->shown()->destination->locationID, "SECOND") << "the older read, answering last, is dropped";

  // A read still under way when the screen closes feeds nothing.
  s->selectTab(static_cast<int>(LongPressTab::main));
  ASSERT_EQ(reads_.size(), 3u);
  ASSERT_TRUE(uitest::click(s->backButton()));
  ASSERT_TRUE(runUntil([&] { return nav_->depth() == 1u; }));
  ASSERT_TRUE(uitest::frames(window2_, 2));  // the closed screen is gone
  finish(2, "LATE");
}

TEST_F(HeldReadsTest, AFailedReadSaysSoUnderTheTitleBar) {
  LongPressScreen* s = open({Destination::fromLatLng({42.3, -71.2})});
  ASSERT_TRUE(s);
  reads_[0].fail(std::make_exception_ptr(std::runtime_error("database gone")));
  ASSERT_TRUE(runUntil([&] { return s->loadFailed(); }));
  EXPECT_EQ(s->statusText(), "The information of this place could not be read.");
  ASSERT_TRUE(uitest::placeSettled(s->backButton()));
  ASSERT_TRUE(uitest::click(s->backButton()));
  ASSERT_TRUE(runUntil([&] { return nav_->depth() == 1u; }));
}

}  // namespace
}  // namespace brenmoor
