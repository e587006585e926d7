// The navigator in a real window: named routes, results of pops, the root that stays, unknown names,
// and back by Escape, Alt+Left and the mouse's back button.

#include "platform/ui/navigator.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "platform/async/testing/run_loop.h"
#include "tests/platform/ui/ui_test_support.h"

using platform::Task;
using platform::testing::runUntil;
using platform::ui::Navigator;
using platform::ui::Screen;

namespace {

// Shared by the pages of one test: alive goes up in each constructor and down in each destructor,
// so it shows when a page is really gone, and backs counts how often a page was asked about going
// back.
struct Counts {
  int alive = 0;
  int backs = 0;
};

// A page with one button that pops itself with the text it was given, and an optional back guard.
class Page : public Screen {
 public:
  Page(std::string text, Counts& counts, bool keepOnBack = false)
      : text_(std::move(text)), counts_(counts), keepOnBack_(keepOnBack) {
    ++counts_.alive;
    button_.set_label(text_);
    // The page pops itself while its own button is still emitting the signal, so the navigator may
    // not destroy it until the handler has returned.
    button_.signal_clicked().connect([this] { navigator()->pop(std::any(text_ + " done")); });
  }
  ~Page() override { --counts_.alive; }
  Gtk::Widget& widget() override { return button_; }
  // True means that the page has dealt with the request itself and stays; false lets the navigator
  // pop it.
  bool onBack() override {
    ++counts_.backs;
    return keepOnBack_;
  }
  Gtk::Button button_;

 private:
  std::string text_;
  Counts& counts_;
  bool keepOnBack_;
};

class NavigatorTest : public ::testing::Test {
 protected:
  // Runs before the fixture is constructed, which matters because the fixture holds a Gtk::Window
  // as a member.
  static void SetUpTestSuite() { uitest::initGtk(); }

  void SetUp() override {
    Navigator::RouteTable routes;
    routes["/"] = [this](const std::any&) { return std::make_unique<Page>("root", counts); };
    routes["/detail"] = [this](const std::any& args) {
      // The argument must be a std::string inside the std::any, or the cast throws. That is why
      // the tests wrap their text in std::string: a bare literal would be stored as a const char*.
      return std::make_unique<Page>(std::any_cast<std::string>(args), counts);
    };
    routes["/guarded"] = [this](const std::any&) { return std::make_unique<Page>("guarded", counts, true); };
    nav = std::make_unique<Navigator>(routes);
    nav->start("/");
    window.set_default_size(320, 240);
    window.add(*nav);
    window.show_all();
    ASSERT_TRUE(uitest::settle(window));
  }

  void TearDown() override {
    // The navigator is taken out of the window before it is destroyed, so the window is not left
    // holding a widget that goes away.
    window.remove();
    nav.reset();
  }

  // The cast to a reference throws if the top screen is of another type, so a wrong screen fails
  // the test at once.
  Page& topPage() { return dynamic_cast<Page&>(*nav->top()); }

  // Declared before the navigator and so destroyed after it, because the pages still count
  // themselves out in their destructors.
  Counts counts;
  Gtk::Window window;
  std::unique_ptr<Navigator> nav;
};

TEST_F(NavigatorTest, PushShowsTheRouteAndPopGivesItsResultToThePusher) {
  Task<std::any> result = nav->push("/detail", std::string("KBOS"));
  EXPECT_EQ(nav->topName(), "/detail");
  EXPECT_EQ(nav->depth(), 2u);
  ASSERT_TRUE(runUntil([&] { return uitest::onScreen(topPage().button_); }));
  EXPECT_EQ(topPage().button_.get_label(), "KBOS");

  // The page pops itself from its own click handler; it is destroyed after the handler returns.
  ASSERT_TRUE(uitest::click(topPage().button_));
  // The task from push stays open while the page is shown and completes with the value that the
  // page gave to pop.
  ASSERT_TRUE(runUntil([&] { return result.done(); }));
  EXPECT_EQ(std::any_cast<std::string>(result.get()), "KBOS done");
  EXPECT_EQ(nav->topName(), "/");
  // One page alive means that just the root is left. It is waited for because the popped page is
  // destroyed later than its result arrives.
  ASSERT_TRUE(runUntil([&] { return counts.alive == 1; }));
}

TEST_F(NavigatorTest, ReplaceDisposesTheOldScreenAndCompletesItsPushWithNoResult) {
  Task<std::any> first = nav->push("/detail", std::string("A"));
  Task<std::any> second = nav->replace("/detail", std::string("B"));
  // Replacing swaps the top entry, so the depth stays at the root plus one.
  EXPECT_EQ(nav->depth(), 2u);
  EXPECT_EQ(topPage().button_.get_label(), "B");
  // Two alive are the root and B, which shows that A is gone and not merely hidden under B.
  ASSERT_TRUE(runUntil([&] { return first.done() && counts.alive == 2; }));
  EXPECT_FALSE(first.get().has_value());
  // Back from B goes to the root, not to A.
  EXPECT_TRUE(nav->back());
  EXPECT_EQ(nav->topName(), "/");
  ASSERT_TRUE(runUntil([&] { return second.done(); }));
  EXPECT_FALSE(second.get().has_value());
}

TEST_F(NavigatorTest, TheRootIsNeverPoppedAndUnknownRoutesChangeNothing) {
  EXPECT_FALSE(nav->pop());
  EXPECT_FALSE(nav->back());
  EXPECT_EQ(nav->depth(), 1u);

  Task<std::any> pushed = nav->push("/nowhere");
  // push and replace report an unknown name through a failed task, which throws when its result is
  // read; start has no task to return and throws directly.
  EXPECT_TRUE(pushed.failed());
  EXPECT_THROW(pushed.get(), std::out_of_range);
  EXPECT_TRUE(nav->replace("/nowhere").failed());
  EXPECT_EQ(nav->topName(), "/");
  EXPECT_FALSE(nav->hasRoute("/nowhere"));
  EXPECT_THROW(nav->start("/nowhere"), std::out_of_range);
  EXPECT_EQ(nav->topName(), "/");
}

TEST_F(NavigatorTest, EscapeAltLeftAndTheMouseBackButtonGoBack) {
  // Three pushes over the root make a depth of 4, and each way of going back takes one off, down
  // to 1.
  Task<std::any> pushes[] = {nav->push("/detail", std::string("1")), nav->push("/detail", std::string("2")),
                             nav->push("/detail", std::string("3"))};
  ASSERT_TRUE(runUntil([&] { return uitest::onScreen(topPage().button_); }));

  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  ASSERT_TRUE(runUntil([&] { return nav->depth() == 3; }));
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Left, GDK_MOD1_MASK));
  ASSERT_TRUE(runUntil([&] { return nav->depth() == 2; }));
  // Left without Alt is not back.
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Left));
  // The key helper has already dispatched the event when it returns, so a wrong step back would
  // show here without a wait.
  EXPECT_EQ(nav->depth(), 2u);
  // The back button over a child that handles presses itself.
  ASSERT_TRUE(runUntil([&] { return uitest::onScreen(topPage().button_); }));
  // Button 8 is the usual X11 number of the mouse's back button.
  ASSERT_TRUE(uitest::click(topPage().button_, 8));
  ASSERT_TRUE(runUntil([&] { return nav->depth() == 1; }));
  // Each of the three pages was asked once before it was popped; Left without Alt asked none.
  EXPECT_EQ(counts.backs, 3);
  for (const auto& pushed : pushes) EXPECT_TRUE(runUntil([&] { return pushed.done(); }));
}

TEST_F(NavigatorTest, AScreenThatHandlesBackStays) {
  Task<std::any> guarded = nav->push("/guarded");
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  EXPECT_EQ(nav->topName(), "/guarded");
  // The guard was asked once and its answer kept the page on top.
  EXPECT_EQ(counts.backs, 1);
  EXPECT_TRUE(nav->pop());  // the program can still pop it
  ASSERT_TRUE(runUntil([&] { return guarded.done(); }));
}

TEST_F(NavigatorTest, ScreensFindTheirNavigator) {
  EXPECT_EQ(Navigator::of(topPage().button_), nav.get());
  EXPECT_EQ(topPage().navigator(), nav.get());
  Gtk::Button loose;
  // A widget that is in no navigator gives null.
  EXPECT_EQ(Navigator::of(loose), nullptr);
}

}  // namespace
