// The download screen in a real window under Xvfb, driven by clicks through the X server, over a
// download manager that talks to a real loopback server: rows and their marks, Start with its
// toasts, a running job's ring and stop button, the cycle choice, the regions picture, the notice of
// an unset server, and the drawer's and the introduction's ways in.

#include "brenmoor/download/download_screen.h"

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <handy.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "brenmoor/charts/faa_dates.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/shell/main_app.h"
#include "brenmoor/shell/main_screen.h"
#include "brenmoor/shell/onboarding_screen.h"
#include "platform/db/testing/quiet.h"
#include "platform/ui/toast.h"
#include "tests/brenmoor/core/storage_support.h"
#include "tests/brenmoor/download/download_support.h"
#include "tests/platform/ui/ui_test_support.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using platform::testing::runUntil;
using namespace std::chrono_literals;

using downloadtest::kNowMs;

// Puts the screen into a window inside a toast overlay, with the harness's download manager behind
// it. A test first arranges installed files and server replies, then calls open(), works the
// widgets with expand() and tap(), and waits with runUntil(), because jobs and redraws need the
// main loop to turn. The charts in categories_ are shared pointers, so a test can read a row's
// state straight from its chart. DownloadRouteTest keeps the window and the temporary folder but
// runs the whole program, over a Storage of its own, in place of the lone screen.
class DownloadScreenTest : public ::testing::Test, protected downloadtest::Harness {
 protected:
  // GoogleTest runs this before it constructs the first fixture object, which matters because the
  // fixture has a Gtk::Window as a member. DownloadRouteTest inherits it and is a suite of its
  // own, so both calls must bear being repeated in one process.
  static void SetUpTestSuite() {
    uitest::initGtk();
    hdy_init();
  }

  void SetUp() override {
    categories_ = smallCatalogue({"NE", "NC", "SE"});
    window.set_default_size(800, 700);
    window.add(toasts);
  }

  // The harness's destructor stops the jobs too but drops the result; checking it here turns a job
  // that does not end within ten seconds into a test failure.
  void TearDown() override {
    EXPECT_TRUE(stopAll());
    close();
  }

  // show_all() reaches the screen's children too, so parts that start hidden, such as the notice
  // and the regions picture, have to withstand it. Call close() before opening a second screen,
  // since the overlay still holds the first one's widget.
  DownloadScreen& open() {
    screen_ = std::make_unique<DownloadScreen>(*manager_, std::string(BRENMOOR_SOURCE_DIR) + "/assets", categories_);
    toasts.add(screen_->widget());
    window.show_all();
    EXPECT_TRUE(uitest::settle(window));
    return *screen_;
  }
  // The widget leaves the overlay before the screen that owns it is destroyed. With no screen open
  // this does nothing, so TearDown() can follow a test that has closed its screen already.
  void close() {
    if (!screen_) return;
    toasts.remove();
    screen_.reset();
  }

  // The click toggles the expander, so this is for a category that is still collapsed. An unknown
  // name gives false.
  bool expand(DownloadScreen& s, const std::string& name) {
    Gtk::Expander* e = s.category(name);
    return e && uitest::placeSettled(*e->get_label_widget()) && uitest::click(*e->get_label_widget()) &&
           runUntil([&] { return e->get_expanded(); }, 3s);
  }
  // True means that the click was sent; its effect comes later, through the main loop.
  bool tap(Gtk::Widget& w) { return uitest::placeSettled(w) && uitest::click(w); }
  // A tap, then the wait for what it does.
  bool tapUntil(Gtk::Widget& w, const std::function<bool()>& done) { return tap(w) && runUntil(done, 3s); }
  static bool hasClass(Gtk::Widget& w, const char* cls) { return w.get_style_context()->has_class(cls); }

  DownloadScreenState::Categories categories_;
  Gtk::Window window;
  platform::ui::ToastOverlay toasts;
  std::unique_ptr<DownloadScreen> screen_;
};

TEST_F(DownloadScreenTest, RowsShowEachItemsStateAndTapsMoveItsMark) {
  install("databasest", current);
  install("NE_SEC", current);
  install("NC_SEC", previous);
  DownloadScreen& s = open();
  EXPECT_EQ(s.startButton().get_label(), "Start");
  EXPECT_FALSE(s.notice().get_visible());
  DownloadRow* ne = s.row("NE_SEC");
  DownloadRow* nc = s.row("NC_SEC");
  ASSERT_TRUE(ne && nc);
  ASSERT_TRUE(runUntil([&] { return ne->subtitle().get_text() == current + " " + FaaDates::getVersionRange(current); }));
  ASSERT_TRUE(runUntil([&] { return nc->subtitle().get_text().raw().starts_with(previous); }));
  // The category mixes a current, an outdated and a missing chart, and shows red although NE's own
  // icon is green. Databases holds a single chart, which is current.
  EXPECT_TRUE(hasClass(*s.category("Sectional")->get_label_widget(), "brenmoor-chart-red"));
  EXPECT_TRUE(hasClass(*s.category("Databases")->get_label_widget(), "brenmoor-chart-green"));
  EXPECT_TRUE(hasClass(ne->icon(), "brenmoor-chart-green"));
  EXPECT_EQ(ne->icon().get_icon_name(), "object-select-symbolic");

  ASSERT_TRUE(expand(s, "Sectional"));
  // An installed row alternates between two marks: the first tap gives state 4 with the trash
  // icon, the second state 3 with the download icon. SE, with nothing installed, goes to state 1
  // instead.
  ASSERT_TRUE(tapUntil(ne->tapArea(), [&] { return ne->chart()->state == 4; }));
  EXPECT_EQ(ne->icon().get_icon_name(), "user-trash-full-symbolic");
  ASSERT_TRUE(tapUntil(ne->tapArea(), [&] { return ne->chart()->state == 3; }));
  EXPECT_EQ(ne->icon().get_icon_name(), "folder-download-symbolic");
  DownloadRow* se = s.row("SE_SEC");
  ASSERT_TRUE(tapUntil(se->tapArea(), [&] { return se->chart()->state == 1; }));
  EXPECT_TRUE(hasClass(se->icon(), "brenmoor-chart-grey"));

  EXPECT_EQ(s.cycleButton().get_label(), "This Cycle");
  ASSERT_TRUE(tapUntil(s.cycleButton(), [&] { return s.cycleButton().get_label() == "Next Cycle"; }));
  EXPECT_TRUE(s.state().nextCycle);
  ASSERT_TRUE(tapUntil(s.cycleButton(), [&] { return s.cycleButton().get_label() == "This Cycle"; }));
}

TEST_F(DownloadScreenTest, StartRunsTheMarkedJobWhoseRingAndStopButtonShowUntilItEnds) {
  // Start fetches a missing database even without a mark, so it has to be installed here for the
  // first tap to find nothing to do.
  install("databasest", current);
  const std::string zip = ziptest::itemZip("SE_SEC", current, {{"tiles/0/8/70/1.webp", std::string(40000, 't')}});
  http_.reply(Download::kVersionPath, 200, current);
  // At most 100 pieces, 20 ms apart, stretch the transfer to about two seconds: time to see the
  // ring move, press Start again and reach the stop button.
  http_.slow(archivePath(current, "SE_SEC"), zip, zip.size() / 100 + 1, 20ms);
  DownloadScreen& s = open();
  ASSERT_TRUE(tapUntil(s.startButton(), [&] { return toasts.showing(); }));
  EXPECT_EQ(toasts.text(), DownloadScreenState::kNothingMarked);
  EXPECT_EQ(toasts.iconName(), "dialog-information-symbolic");

  ASSERT_TRUE(expand(s, "Sectional"));
  DownloadRow* se = s.row("SE_SEC");
  ASSERT_TRUE(tapUntil(se->tapArea(), [&] { return se->chart()->state == 1; }));
  ASSERT_TRUE(tapUntil(s.startButton(), [&] { return toasts.text() == DownloadScreenState::starting(1); }));
  ASSERT_TRUE(runUntil([&] { return se->stopButton().get_visible() && se->ringFraction() > 0; }, 10s));
  EXPECT_EQ(se->subtitle().get_text(), "Downloading");
  EXPECT_FALSE(se->tapArea().get_sensitive()) << "a running item takes no taps";
  ASSERT_TRUE(tapUntil(s.startButton(), [&] { return toasts.text() == DownloadScreenState::pleaseWait(1); }));

  ASSERT_TRUE(tap(se->stopButton()));
  ASSERT_TRUE(runUntil([&] { return se->subtitle().get_text() == "Download Failed"; }, 10s));
  EXPECT_FALSE(se->stopButton().get_visible());
  EXPECT_EQ(se->ringFraction(), 0);
  EXPECT_TRUE(se->tapArea().get_sensitive());
  EXPECT_EQ(se->chart()->state, 1) << "the mark stays for the next Start";

  // Again, to its end: the row then shows the installed cycle.
  http_.reply(archivePath(current, "SE_SEC"), 200, zip);
  ASSERT_TRUE(tap(s.startButton()));
  ASSERT_TRUE(runUntil([&] { return se->chart()->state == 2; }, 10s));
  ASSERT_TRUE(runUntil([&] { return se->subtitle().get_text().raw().starts_with(current); }));
  // The manager ends a successful job at progress 100; with the screen open the value then goes
  // back to 0.
  EXPECT_EQ(se->chart()->progress.value(), 0);
  EXPECT_TRUE(hasClass(se->icon(), "brenmoor-chart-green"));
}

// Leaving the screen stops no job: the download goes on to its end, and the screen opened anew
// shows the item installed.
TEST_F(DownloadScreenTest, LeavingTheScreenLetsTheDownloadsGoOn) {
  install("databasest", current);
  const std::string zip = ziptest::itemZip("SE_SEC", current, {{"tiles/0/8/70/1.webp", std::string(40000, 't')}});
  http_.reply(Download::kVersionPath, 200, current);
  http_.slow(archivePath(current, "SE_SEC"), zip, zip.size() / 20 + 1, 20ms);
  DownloadScreen& s = open();
  ASSERT_TRUE(expand(s, "Sectional"));
  DownloadRow* se = s.row("SE_SEC");
  ASSERT_TRUE(tapUntil(se->tapArea(), [&] { return se->chart()->state == 1; }));
  ASSERT_TRUE(tapUntil(s.startButton(), [&] { return toasts.text() == DownloadScreenState::starting(1); }));
  ASSERT_TRUE(runUntil([&] { return se->ringFraction() > 0; }, 10s));
  // close() destroys the rows, which leaves s and se dangling; the chart is read through this
  // shared pointer afterwards.
  const auto chart = se->chart();
  close();
  EXPECT_EQ(manager_->total(), 1u) << "the job stopped with the screen";
  ASSERT_TRUE(runUntil([&] { return manager_->finishedNotifier.value() == 1; }, 30s));
  EXPECT_EQ(chart->subtitle, DownloadManager::kSuccess);
  EXPECT_EQ(ziptest::readFile(data_ / "tiles/0/8/70/1.webp"), std::string(40000, 't'));

  DownloadScreen& again = open();
  ASSERT_TRUE(expand(again, "Sectional"));
  EXPECT_TRUE(runUntil([&] { return again.row("SE_SEC")->chart()->state == 2; }));
}

TEST_F(DownloadScreenTest, TheRegionsPictureOpensOverTheScreenAndCloses) {
  DownloadScreen& s = open();
  EXPECT_FALSE(s.regions().get_visible());
  ASSERT_TRUE(tap(s.infoButton()));
  ASSERT_TRUE(s.regionsPicture());
  // Over the whole screen, once laid out.
  ASSERT_TRUE(runUntil([&] {
    return uitest::onScreen(s.regions()) && s.regions().get_allocated_width() == s.widget().get_allocated_width() &&
           s.regions().get_allocated_height() == s.widget().get_allocated_height();
  }));
  ASSERT_TRUE(uitest::placeSettled(s.regionsView()));
  const int w = s.regionsView().get_allocated_width();
  const int h = s.regionsView().get_allocated_height();
  // Painted fitted whole: the picture covers the view's middle.
  auto shot = platform::ui::renderToSurface(
      [&](const Cairo::RefPtr<Cairo::Context>& cr, double, double) {
        gtk_widget_draw(GTK_WIDGET(s.regionsView().gobj()), cr->cobj());
      },
      w, h);
  EXPECT_NE(platform::ui::pixelAt(shot, w / 2, h / 2), 0u);
  // Zooming before closing gives the later check its meaning: the scale is 2 here, so a scale of 1
  // after the next opening proves a reset.
  s.regionsView().zoomAbout(w / 2.0, h / 2.0, 2);
  EXPECT_DOUBLE_EQ(s.regionsView().transform().scale, 2);
  ASSERT_TRUE(tap(s.closeRegions()));
  EXPECT_TRUE(runUntil([&] { return !s.regions().get_visible(); }));

  // Back closes the picture first, and only then the screen.
  ASSERT_TRUE(tap(s.infoButton()));
  ASSERT_TRUE(runUntil([&] { return s.regions().get_visible(); }));
  EXPECT_EQ(s.regionsView().transform().scale, 1) << "each opening shows the whole picture";
  // True says that the screen used the press itself, here to close the picture. With nothing left
  // to close it returns false, which leaves going back to the caller.
  EXPECT_TRUE(s.onBack());
  EXPECT_FALSE(s.regions().get_visible());
  EXPECT_FALSE(s.onBack());
}

TEST_F(DownloadScreenTest, AnUnsetServerIsNamedAndItsDownloadsFail) {
  // The manager gets its server through a function that reads server_ at each call, so clearing it
  // after the manager was built still takes effect.
  server_ = {};
  DownloadScreen& s = open();
  ASSERT_TRUE(s.notice().get_visible());
  EXPECT_EQ(s.notice().get_text(), DownloadScreenState::kServerNotSet);
  ASSERT_TRUE(tap(s.startButton()));  // the absent database is fetched, and fails at once
  DownloadRow* db = s.row("databasest");
  ASSERT_TRUE(runUntil([&] { return db->subtitle().get_text() == "Download Failed"; }, 10s));
  EXPECT_EQ(db->chart()->progress.value(), -1);
}

// The program's own ways in: the drawer's entry and the introduction's download page.
class DownloadRouteTest : public DownloadScreenTest {
 protected:
  // The order matters: the program goes first because its context refers to *storage_, and the
  // storage goes once the database is quiet. The database helper is a process-wide singleton, so
  // its path is reset before the harness deletes the temporary folder. The base class comes last;
  // its close() finds no screen, as these tests leave screen_ unset.
  void TearDown() override {
    app_.reset();
    platform::testing::runUntilDatabaseQuiet();  // disposed screens go, pending settings writes land
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    DownloadScreenTest::TearDown();
  }

  // The settings are written before MainApp is built, because they decide its first screen: the
  // introduction for true, the main screen for false. A window holds one child, so the toast
  // overlay is taken out to make room for the program's container. Downloads here go through the
  // storage's own manager, not the harness's manager_.
  void start(bool intro) {
    storage_ = std::make_unique<Storage>(test::testStorageConfig(root_, clock_));
    runTask(storage_->init());
    runTask(storage_->settings.setIntro(intro));
    runTask(storage_->settings.setSign());
    auto context = std::make_unique<ShellContext>(*storage_);
    context->assetsDir = storage_->config().assetsDir;
    window.remove();
    window.add(container_);
    window.show_all();
    app_ = std::make_unique<MainApp>(container_, std::move(context));
    ASSERT_TRUE(uitest::settle(window));
  }
  DownloadScreen* top() { return dynamic_cast<DownloadScreen*>(app_->navigator().top()); }

  platform::FakeClock clock_{kNowMs};
  Gtk::Box container_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MainApp> app_;
};

TEST_F(DownloadRouteTest, TheDrawerOpensTheScreenOverTheProgramsCatalogue) {
  start(false);
  auto* m = dynamic_cast<MainScreen*>(app_->navigator().top());
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->drawerEntry("Download"), nullptr);
  EXPECT_TRUE(m->drawerEntry("Download")->get_sensitive());
  m->drawerEntry("Download")->clicked();
  ASSERT_TRUE(runUntil([&] { return top() != nullptr; }));
  EXPECT_EQ(app_->navigator().topName(), "/download");
  EXPECT_NE(top()->row("databasest"), nullptr);
  EXPECT_NE(top()->row("PAC_CSUP"), nullptr);
  EXPECT_TRUE(top()->notice().get_visible()) << "the program's server is not set";
  ASSERT_TRUE(tap(top()->backButton()));
  EXPECT_TRUE(runUntil([&] { return app_->navigator().topName() != "/download"; }));

  // A server over plain http on another computer is refused, and the screen says why.
  runTask(storage_->settings.setServiceHost(Service::DownloadServer, "http://charts.example.org"));
  auto pushed = app_->navigator().push("/download");
  // Back has left another screen on top, so top() is null until the pushed screen arrives and the
  // wait cannot be met by the old one.
  ASSERT_TRUE(runUntil([&] { return top() != nullptr; }));
  EXPECT_NE(top()->notice().get_text().raw().find("HTTPS"), std::string::npos) << top()->notice().get_text();
  // The same host over https is accepted and comes back unchanged. The manager takes up the new
  // setting without the screen being opened again.
  runTask(storage_->settings.setServiceHost(Service::DownloadServer, "https://charts.example.org"));
  EXPECT_TRUE(storage_->downloadManager.server().problem.empty());
  EXPECT_EQ(storage_->downloadManager.server().url, "https://charts.example.org");
}

TEST_F(DownloadRouteTest, TheIntroductionsDownloadButtonOpensTheScreen) {
  start(true);
  auto* intro = dynamic_cast<OnBoardingScreen*>(app_->navigator().top());
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->downloadButton().get_sensitive());
  // Its words agree with the screen it opens: leaving that screen lets the downloads go on.
  std::string words;
  // This is a std::function because the lambda calls itself by name. Each label's text ends with a
  // newline, so the sentence searched for must stand whole in one label and cannot be pieced
  // together from two.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) words += label->get_text().raw() + "\n";
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : container->get_children()) collect(*child);
    }
  };
  collect(intro->widget());
  EXPECT_NE(words.find("If you exit the download screen before the downloading is complete, the downloads go on "
                       "until they finish."),
            std::string::npos);
  EXPECT_EQ(words.find("abort"), std::string::npos) << words;
  intro->downloadButton().clicked();
  EXPECT_TRUE(runUntil([&] { return top() != nullptr; }));
}

}  // namespace
}  // namespace brenmoor
