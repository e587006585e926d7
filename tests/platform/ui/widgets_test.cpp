// The UI platform's smaller parts, each in a real window where it has one: toasts and their time,
// fit-to-box text, swipe-to-delete rows, the paint area, the palette's themes and the window life cycle.

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/async/testing/run_loop.h"
#include "platform/ui/fit_text.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/paint_area.h"
#include "platform/ui/palette.h"
#include "platform/ui/swipe_row.h"
#include "platform/ui/swipe_tracker.h"
#include "platform/ui/theme.h"
#include "platform/ui/toast.h"
#include "tests/platform/ui/ui_test_support.h"

using namespace platform::ui;
using namespace std::chrono_literals;
using platform::testing::runUntil;

namespace {

class UiWidgetsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::initGtk(); }
  void TearDown() override { window.remove(); }
  Gtk::Window window;
};

// --- toasts ---

TEST_F(UiWidgetsTest, AToastShowsPlainTextAndGoesByItself) {
  EXPECT_EQ(ToastOverlay::kDurationMs, 3000u);
  ToastOverlay overlay;
  Gtk::Button content("content");
  overlay.add(content);
  window.add(overlay);
  window.show_all();
  ASSERT_TRUE(uitest::settle(window));
  EXPECT_FALSE(overlay.showing());

  // Found from any widget inside; markup characters are shown as they are.
  showToast(content, "<b>Relay</b> & co");
  EXPECT_TRUE(overlay.showing());
  EXPECT_EQ(overlay.text(), "<b>Relay</b> & co");
  EXPECT_EQ(overlay.iconName(), "");
  showToast(content, "with an icon", "dialog-information-symbolic");
  EXPECT_EQ(overlay.iconName(), "dialog-information-symbolic");
  showToast(content, "without one");  // the next toast does not keep the icon
  EXPECT_EQ(overlay.iconName(), "");
  overlay.dismiss();

  // A new toast takes the place and starts its own time: the first one's end passes (a later timer
  // of the same loop has fired) and the second still shows.
  overlay.showToast("first", 100);
  overlay.showToast("second", 60000);
  bool pastFirst = false;
  auto marker = Glib::signal_timeout().connect([&] {
    pastFirst = true;
    return false;
  }, 300);
  ASSERT_TRUE(runUntil([&] { return pastFirst; }));
  EXPECT_TRUE(overlay.showing());
  EXPECT_EQ(overlay.text(), "second");
  overlay.showToast("brief", 100);
  EXPECT_TRUE(runUntil([&] { return !overlay.showing(); }));

  // The content under a toast still takes clicks.
  int clicks = 0;
  content.signal_clicked().connect([&] { ++clicks; });
  overlay.showToast("over the button");
  ASSERT_TRUE(uitest::frames(window, 2));  // laid out and drawn over the content
  ASSERT_TRUE(uitest::click(content));
  EXPECT_EQ(clicks, 1);

  Gtk::Label outside;
  showToast(outside, "nobody");  // no overlay: nothing happens
}

// --- fit-to-box text ---

TEST(FitScale, FitsTheTighterSideAndNeverGrowsPastTheLimit) {
  struct Case {
    double tw, th, bw, bh, max, want;
  };
  const std::vector<Case> cases{
      {200, 20, 100, 100, 1, 0.5},    // too wide
      {20, 200, 100, 100, 1, 0.5},    // too tall
      {10, 10, 100, 100, 1, 1},       // small text stays at its largest size
      {10, 10, 100, 50, 10, 5},       // allowed to grow, up to the box
      {0, 10, 100, 100, 1, 0},        // nothing to draw
      {10, 10, 0, 100, 1, 0},         // no box
      {10, 10, -5, 100, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(fitScale(c.tw, c.th, c.bw, c.bh, c.max), c.want) << c.tw << "x" << c.th << " in " << c.bw << "x" << c.bh;
  }
}

// Ink pixels of the surface outside the rectangle, and inside it.
std::pair<int, int> inkOutsideInside(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x0, int y0, int x1, int y1) {
  int outside = 0, inside = 0;
  for (int y = 0; y < s->get_height(); ++y) {
    for (int x = 0; x < s->get_width(); ++x) {
      if ((pixelAt(s, x, y) >> 24) == 0) continue;
      (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside)++;
    }
  }
  return {outside, inside};
}

TEST(FitText, LongTextShrinksIntoItsBoxAndShortTextKeepsItsLargestSize) {
  FitTextStyle style;
  style.maxSize = 40;
  double longSize = 0, shortSize = 0;
  // A 120 × 30 box at (40, 35) of a larger surface: nothing may be drawn outside it.
  auto surface = renderToSurface(
      [&](const Cairo::RefPtr<Cairo::Context>& cr, double, double) {
        cr->translate(40, 35);
        longSize = paintFitText(cr, 120, 30, "KOSH 121953Z 27015G25KT 10SM", style);
      },
      200, 100);
  auto [outside, inside] = inkOutsideInside(surface, 40, 35, 160, 65);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 50);
  EXPECT_GT(longSize, 0);
  EXPECT_LT(longSize, 40);

  renderToSurface([&](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    shortSize = paintFitText(cr, w, h, "5", style);
  }, 300, 300);
  EXPECT_DOUBLE_EQ(shortSize, 40);

  // Markup is text: "<b>5</b>" is wider than "5", so it is drawn smaller in a narrow box.
  double plain = 0, tagged = 0;
  renderToSurface([&](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    plain = paintFitText(cr, w, h, "5", style);
    tagged = paintFitText(cr, w, h, "<b>5</b>", style);
  }, 20, 100);
  EXPECT_LT(tagged, plain);
  EXPECT_EQ(paintFitText(Cairo::Context::create(surface), 0, 10, "x", style), 0);
  EXPECT_EQ(paintFitText(Cairo::Context::create(surface), 10, 10, "", style), 0);
}

TEST_F(UiWidgetsTest, AFitTextWidgetDrawsAtTheSizeItsAllocationAllows) {
  FitTextStyle style;
  style.maxSize = 200;
  FitText text("12:34:56", style);
  text.set_size_request(100, 40);
  Gtk::Box box;
  box.pack_start(text, false, false);
  window.add(box);
  window.show_all();
  ASSERT_TRUE(runUntil([&] { return text.drawnSize() > 0; }));
  EXPECT_LT(text.drawnSize(), 40);
}

// --- swipe-to-delete rows ---

TEST(SwipeTracker, SidewaysPastFortyPercentDeletesAndEverythingElseSlidesBack) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> moves;
    bool deleted;
  };
  const std::vector<Case> cases{
      {"far right", {{10, 0}, {60, 2}, {200, 4}}, true},
      {"far left", {{-10, 0}, {-170, 0}}, true},
      {"exactly 40 %", {{20, 0}, {160, 0}}, true},
      {"short", {{20, 0}, {150, 0}}, false},
      {"vertical first, then sideways", {{0, 12}, {300, 12}}, false},
      {"within the slop", {{5, 0}}, false},
      {"out and back", {{200, 0}, {30, 0}}, false},
  };
  for (const auto& c : cases) {
    SwipeTracker t;
    t.begin();
    for (auto [dx, dy] : c.moves) t.update(dx, dy);
    EXPECT_EQ(t.end(400), c.deleted) << c.name;
    if (!c.deleted) {
      EXPECT_EQ(t.offset(), 0) << c.name;
    }
  }
}

TEST_F(UiWidgetsTest, SwipingARowThroughGtkDeletesItAndAShortSwipeLeavesItAtRest) {
  SwipeToDeleteRow row;
  Gtk::Button content("KBOS Boston Logan");
  content.get_style_context()->add_class("brenmoor-swipe-content");
  row.add(content);
  int deletes = 0, clicks = 0;
  row.signalDelete().connect([&] { ++deletes; });
  content.signal_clicked().connect([&] { ++clicks; });
  window.set_default_size(400, 60);
  window.add(row);
  window.show_all();
  ASSERT_TRUE(uitest::settle(window));
  const double w = row.get_allocated_width();

  // A plain click reaches the row's content.
  ASSERT_TRUE(uitest::click(content));
  EXPECT_EQ(clicks, 1);

  uitest::drag(row, w / 2, 20, w * 0.2, 0);
  EXPECT_EQ(deletes, 0);
  EXPECT_EQ(row.offset(), 0);

  uitest::drag(row, w / 2, 20, 0, 30);  // a vertical drag is left to scrolling
  EXPECT_EQ(deletes, 0);

  uitest::drag(row, w * 0.8, 20, -w * 0.6, 4);
  EXPECT_EQ(deletes, 1);
  EXPECT_LT(row.offset(), 0);
  row.reset();
  EXPECT_EQ(row.offset(), 0);
}

// --- paint area ---

TEST_F(UiWidgetsTest, ThePaintAreaHandsItsWholeAllocationToThePainter) {
  double seenW = 0, seenH = 0;
  PaintArea area([&](const Cairo::RefPtr<Cairo::Context>&, double w, double h) {
    seenW = w;
    seenH = h;
  });
  window.set_default_size(240, 120);
  window.add(area);
  window.show_all();
  ASSERT_TRUE(runUntil([&] { return seenW > 0; }));
  EXPECT_EQ(seenW, area.get_allocated_width());
  EXPECT_EQ(seenH, area.get_allocated_height());

  // Off screen: a painter's pixels, un-premultiplied.
  auto s = renderToSurface([](const Cairo::RefPtr<Cairo::Context>& cr, double w, double h) {
    cr->set_source_rgba(1, 0, 0, 0.5);
    cr->rectangle(0, 0, w / 2, h);
    cr->fill();
  }, 10, 4);
  EXPECT_EQ(pixelAt(s, 1, 1), 0x80FF0000u);
  EXPECT_EQ(pixelAt(s, 8, 1), 0u);
  EXPECT_EQ(pixelAt(s, 10, 1), 0u);  // outside
}

// --- palette and themes ---

TEST(Palette, TheThemesDifferAndTheStyleSheetCarriesTheirColours) {
  EXPECT_NE(Palette::light().background, Palette::dark().background);
  EXPECT_EQ(Rgba::fromArgb(0x80FF0000), (Rgba{1, 0, 0, 128 / 255.0}));
  EXPECT_EQ(Rgba::fromArgb(0xFF336699).css(), "rgba(51,102,153,1.000)");
  for (auto b : {Brightness::Light, Brightness::Dark}) {
    const std::string css = themeCss(b);
    EXPECT_NE(css.find(Palette::of(b).background.css()), std::string::npos);
    EXPECT_NE(css.find("200ms"), std::string::npos);
  }
}

TEST_F(UiWidgetsTest, TheMapControlsStyleSheetParsesInBothThemesAndArgbRoundTrips) {
  for (std::uint32_t argb : {0x80FF0000u, 0xFF336699u, 0x00000000u, 0xA0E040FBu}) {
    EXPECT_EQ(Rgba::fromArgb(argb).argb(), argb);
  }
  EXPECT_EQ((Rgba{1, 0.5, 0, 1}).argb(0.6), 0x99FF8000u);
  for (auto b : {Brightness::Light, Brightness::Dark}) {
    const std::string css = mapControlsCss(b);
    Rgba back = Palette::of(b).surface;
    back.a = 0.7;
    EXPECT_NE(css.find(back.css()), std::string::npos) << "translucent buttons in the theme's card colour";
    auto provider = Gtk::CssProvider::create();
    EXPECT_NO_THROW(provider->load_from_data(css)) << css;
  }
}

TEST_F(UiWidgetsTest, ApplyingAThemeRecoloursTheWidgetsAndSetsTheDarkVariant) {
  Theme theme;
  Gtk::Box page;
  page.get_style_context()->add_class("brenmoor-page");
  Gtk::Label label("Units");
  page.add(label);
  window.add(page);
  window.show_all();
  ASSERT_TRUE(uitest::settle(window));

  auto colourOf = [&] {
    Gdk::RGBA c = label.get_style_context()->get_color(label.get_state_flags());
    return Rgba{c.get_red(), c.get_green(), c.get_blue(), c.get_alpha()};
  };
  auto near = [](const Rgba& a, const Rgba& b) {
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01;
  };
  theme.apply(Brightness::Light);
  EXPECT_FALSE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
  // The label's colour fades over 200 ms; wait for the end of the fade.
  EXPECT_TRUE(runUntil([&] { return near(colourOf(), Palette::light().onSurface); }, 3s));
  theme.apply(Brightness::Dark);
  EXPECT_TRUE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
  EXPECT_TRUE(runUntil([&] { return near(colourOf(), Palette::dark().onSurface); }, 3s));
  EXPECT_EQ(theme.brightness(), Brightness::Dark);
}

// --- life cycle ---

TEST_F(UiWidgetsTest, TheLifeCycleFollowsIconifyHideAndCloseButNotFocus) {
  window.show();
  ASSERT_TRUE(uitest::settle(window));
  WindowLifecycle life(window);
  std::vector<LifecycleState> seen;
  auto h = life.state().addListener([&] { seen.push_back(life.state().value()); });
  EXPECT_EQ(life.state().value(), LifecycleState::Resumed);

  // Another window takes the focus: no change.
  GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
  focus->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  focus->focus_change.in = FALSE;
  gtk_main_do_event(focus);
  gdk_event_free(focus);
  EXPECT_TRUE(seen.empty());

  uitest::sendWindowState(window, GDK_WINDOW_STATE_ICONIFIED);
  uitest::sendWindowState(window, GdkWindowState(0));
  window.hide();
  uitest::roundTrip();  // the server's report of the unmapping arrives before the window comes back
  window.show();
  ASSERT_TRUE(uitest::settle(window));
  const std::vector<LifecycleState> expected{LifecycleState::Hidden, LifecycleState::Resumed, LifecycleState::Hidden,
                                             LifecycleState::Resumed};
  EXPECT_EQ(seen, expected);

  GdkEvent* del = gdk_event_new(GDK_DELETE);
  del->any.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  gtk_main_do_event(del);
  gdk_event_free(del);
  EXPECT_EQ(life.state().value(), LifecycleState::Detached);
}

}  // namespace
