// The app's frame in a real window under Xvfb, over a real shared state in a temporary folder and a
// real relay on loopback, driven by clicks and key presses through the X server: the first-run
// introduction, the main screen's tabs, drawer and back rules, and the receivers with the window.

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <handy.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "brenmoor/data/main_database_helper.h"
#include "brenmoor/shell/main_app.h"
#include "brenmoor/shell/main_screen.h"
#include "brenmoor/shell/onboarding_screen.h"
#include "brenmoor/plan/lmfs_interface.h"
#include "brenmoor/core/storage.h"
#include "platform/async/testing/run_loop.h"
#include "platform/db/testing/quiet.h"
#include "platform/http/testing/test_server.h"
#include "tests/platform/ui/ui_test_support.h"
#include "tests/brenmoor/core/storage_support.h"

namespace brenmoor {
namespace {

namespace fs = std::filesystem;
using platform::testing::runTask;
using platform::testing::runUntil;
using namespace std::chrono_literals;

// A location service that answers at once and counts its live streams.
class StillLocation final : public Storage::LocationService {
 public:
  class Sub final : public GpsSubscription {
   public:
    explicit Sub(StillLocation& owner) : owner_(&owner) { owner_->live.insert(this); }
    ~Sub() override { cancel(); }
    void setOnData(std::function<void(const GeoPosition&)>) override {}
    void setOnError(std::function<void(const std::string&)>) override {}
    void cancel() override {
      if (owner_) owner_->live.erase(this);
      owner_ = nullptr;
    }

   private:
    StillLocation* owner_;
  };
  std::unique_ptr<GpsSubscription> getStream() override { return std::make_unique<Sub>(*this); }
  platform::Task<GeoPosition> getLastPosition() override {
    return platform::Task<GeoPosition>::ready(Gps::centerUSAPosition());
  }
  platform::Task<bool> isDisabled() override { return platform::Task<bool>::ready(false); }
  platform::Task<bool> isPermissionDenied() override { return platform::Task<bool>::ready(false); }
  platform::Task<void> requestPermissions() override { return platform::Task<void>::ready(); }
  std::set<Sub*> live;
};

class ShellScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initGtk();
    hdy_init();
  }

  void SetUp() override {
    char* dir = g_dir_make_tmp("shell-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    location_ = std::make_shared<StillLocation>();
    server_.reply(LmfsInterface::kRegisterPath, 200, R"({"returnStatus":true})", {{"Content-Type", "application/json"}});
    window.set_default_size(900, 700);
    window.add(container);
    window.show_all();
    ASSERT_TRUE(uitest::settle(window));
  }

  void TearDown() override {
    stop();
    window.remove();
    runTask(data::MainDatabaseHelper::instance().setPath(""));
    fs::remove_all(root_);
  }

  // One start of the program over the same folders: the shared state, then the app root.
  void start() {
    // The weather downloads of the start-up stay on loopback.
    test::keepServicesOffline(root_ / "docs" / Storage::kDataFolderName);
    test::storeServiceHost(root_ / "docs" / Storage::kDataFolderName, Service::AviationWeather, server_.baseUrl());
    Storage::Config c;
    c.documentsDir = (root_ / "docs").string();
    c.supportDir = (root_ / "support").string();
    c.assetsDir = std::string(BRENMOOR_SOURCE_DIR) + "/assets";
    c.ports = {0};
    c.location = location_;
    c.startTimer = false;
    storage_ = std::make_unique<Storage>(std::move(c));
    runTask(storage_->init());
    runTask(storage_->settings.setServiceHost(Service::Relay, server_.baseUrl()));
    auto context = std::make_unique<ShellContext>(*storage_);
    context->assetsDir = storage_->config().assetsDir;
    context->quit = [this] { ++quits; };
    context->openUrl = [this](const std::string& url) { urls.push_back(url); };
    app_ = std::make_unique<MainApp>(container, std::move(context));
    ASSERT_TRUE(uitest::frames(window, 2));  // laid out and drawn
  }

  void stop() {
    app_.reset();
    platform::testing::runUntilDatabaseQuiet();  // disposed screens go, pending settings writes land
    storage_.reset();
    platform::testing::runUntilDatabaseQuiet();
  }

  OnBoardingScreen* intro() { return dynamic_cast<OnBoardingScreen*>(app_->navigator().top()); }
  MainScreen* main() { return dynamic_cast<MainScreen*>(app_->navigator().top()); }

  // A switch is toggled from the keyboard, as a user tabbing to it would: focus, then Space.
  bool toggle(Gtk::Switch& sw) {
    if (!runUntil([&] { return uitest::onScreen(sw); }, 3s)) return false;
    sw.grab_focus();
    const bool before = sw.get_active();
    // The switch slides before it changes its state.
    return sw.has_focus() && uitest::key(window, GDK_KEY_space) &&
           runUntil([&] { return sw.get_active() != before; }, 3s);
  }

  bool clickWhenShown(Gtk::Widget& w) { return uitest::placeSettled(w) && uitest::click(w); }

  bool pagerAt(OnBoardingScreen& s, int page) {
    // Settled: the slide between pages has ended.
    return runUntil(
        [&] {
          return std::abs(hdy_carousel_get_position(HDY_CAROUSEL(s.pager())) - page) < 1e-6 && s.model().page() == page;
        },
        3s);
  }

  // Signs and walks through the introduction to "Done".
  void passIntroduction() {
    OnBoardingScreen* s = intro();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(clickWhenShown(s->signButton()));
    for (int page = 1; page < OnBoardingModel::kPageCount; ++page) {
      ASSERT_TRUE(clickWhenShown(s->forwardButton())) << page;
      ASSERT_TRUE(pagerAt(*s, page)) << page;
    }
    ASSERT_TRUE(clickWhenShown(s->doneButton()));
    ASSERT_TRUE(runUntil([&] { return main() != nullptr; }));
  }

  // Opens the drawer and waits for its slide to end.
  bool drawerOpened(MainScreen& m) {
    return runUntil([&] {
      GtkWidget* flap = gtk_widget_get_ancestor(GTK_WIDGET(m.drawerExitButton().gobj()), HDY_TYPE_FLAP);
      return m.isDrawerOpen() && flap && hdy_flap_get_reveal_progress(HDY_FLAP(flap)) >= 1.0;
    });
  }

  Gtk::MessageDialog* visibleExitDialog() {
    MainScreen* m = main();
    return m && m->exitDialog() && m->exitDialog()->get_visible() ? m->exitDialog() : nullptr;
  }

  fs::path root_;
  std::shared_ptr<StillLocation> location_;
  platform::http::testing::TestServer server_;
  Gtk::Window window;
  Gtk::Box container;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<MainApp> app_;
  int quits = 0;
  std::vector<std::string> urls;
};

TEST_F(ShellScreenTest, AFreshStartShowsTheFrozenIntroductionAndFinishingReachesTheMainScreenForGood) {
  start();
  OnBoardingScreen* s = intro();
  ASSERT_NE(s, nullptr) << "a fresh start shows the introduction";
  EXPECT_FALSE(storage_->ioRunning()) << "nothing is received while the introduction is shown";
  ASSERT_TRUE(runUntil([&] { return uitest::onScreen(s->signButton()); }));
  EXPECT_EQ(s->signedLabel().get_text(), "You have not signed this document.");
  EXPECT_FALSE(s->forwardButton().get_visible());
  EXPECT_FALSE(s->backButton().get_visible());
  EXPECT_FALSE(s->doneButton().get_visible());
  EXPECT_FALSE(hdy_carousel_get_interactive(HDY_CAROUSEL(s->pager())));
  // Keys do not move a frozen pager either.
  uitest::key(window, GDK_KEY_Right);
  uitest::key(window, GDK_KEY_Page_Down);
  EXPECT_EQ(s->shownPage(), 0);

  ASSERT_TRUE(uitest::click(s->signButton()));
  EXPECT_EQ(s->signedLabel().get_text(), "You have signed this document. Please continue on to the next screen.");
  EXPECT_TRUE(hdy_carousel_get_interactive(HDY_CAROUSEL(s->pager())));

  // Page 1: the theme switch, pressed twice, comes back to the first theme.
  ASSERT_TRUE(clickWhenShown(s->forwardButton()));
  ASSERT_TRUE(pagerAt(*s, 1));
  EXPECT_TRUE(s->backButton().get_visible());
  ASSERT_TRUE(toggle(s->themeSwitch()));
  EXPECT_TRUE(storage_->settings.isLightMode());
  EXPECT_EQ(storage_->themeNotifier->value(), AppTheme::light);
  EXPECT_EQ(app_->theme().brightness(), platform::ui::Brightness::Light);
  ASSERT_TRUE(toggle(s->themeSwitch()));
  EXPECT_FALSE(storage_->settings.isLightMode());
  EXPECT_EQ(app_->theme().brightness(), platform::ui::Brightness::Dark);

  // Page 3: units off, then on.
  for (int page = 2; page <= 3; ++page) {
    ASSERT_TRUE(clickWhenShown(s->forwardButton()));
    ASSERT_TRUE(pagerAt(*s, page));
  }
  ASSERT_TRUE(toggle(s->unitsSwitch()));
  EXPECT_EQ(storage_->settings.unitSystem, "Imperial");
  EXPECT_DOUBLE_EQ(storage_->units->mpsToSpeed, UnitConversion("Imperial").mpsToSpeed);
  ASSERT_TRUE(toggle(s->unitsSwitch()));
  EXPECT_EQ(storage_->settings.unitSystem, "Maritime");
  EXPECT_DOUBLE_EQ(storage_->units->mpsToSpeed, UnitConversion("Maritime").mpsToSpeed);

  // Back works from the second page on.
  ASSERT_TRUE(clickWhenShown(s->backButton()));
  ASSERT_TRUE(pagerAt(*s, 2));
  for (int page = 3; page < OnBoardingModel::kPageCount; ++page) {
    ASSERT_TRUE(clickWhenShown(s->forwardButton()));
    ASSERT_TRUE(pagerAt(*s, page));
  }
  EXPECT_FALSE(s->forwardButton().get_visible());
  ASSERT_TRUE(clickWhenShown(s->doneButton()));
  ASSERT_TRUE(runUntil([&] { return main() != nullptr; }));
  EXPECT_EQ(main()->selectedIndex(), MainScreen::kMapTab);
  EXPECT_TRUE(storage_->ioRunning());
  EXPECT_EQ(app_->navigator().depth(), 1u) << "the introduction is gone from the stack";

  // The next start goes straight to the main screen.
  stop();
  start();
  EXPECT_NE(main(), nullptr);
  EXPECT_EQ(storage_->settings.unitSystem, "Maritime");
}

TEST_F(ShellScreenTest, RegisteringThroughThePageStoresTheEmailOnlyOnTheRelaysSuccess) {
  start();
  OnBoardingScreen* s = intro();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(clickWhenShown(s->signButton()));
  s->model().setPage(OnBoardingModel::kFlightPlanPage);
  hdy_carousel_scroll_to(HDY_CAROUSEL(s->pager()),
                         gtk_widget_get_ancestor(GTK_WIDGET(s->emailEntry().gobj()), GTK_TYPE_SCROLLED_WINDOW));
  ASSERT_TRUE(pagerAt(*s, OnBoardingModel::kFlightPlanPage));
  ASSERT_TRUE(clickWhenShown(s->emailEntry()));
  s->emailEntry().set_text("pilot@example.com");
  EXPECT_EQ(s->registerButton().get_label(), "Register");

  // A refusal: the page keeps "Register" and a toast says why.
  server_.reply(LmfsInterface::kRegisterPath, 200, R"({"returnStatus":false,"returnMessage":"No such account"})",
                {{"Content-Type", "application/json"}});
  ASSERT_TRUE(uitest::click(s->registerButton()));
  ASSERT_TRUE(runUntil([&] { return !s->model().busy(); }));
  EXPECT_EQ(s->registerButton().get_label(), "Register");
  EXPECT_EQ(storage_->settings.getEmail(), "");
  EXPECT_TRUE(app_->toasts().showing());
  EXPECT_EQ(app_->toasts().text(), "Registration failed: No such account");

  // Success, with the spinner up while the relay answers slowly.
  server_.slow(LmfsInterface::kRegisterPath, R"({"returnStatus":true})", 4, 100ms);
  ASSERT_TRUE(uitest::click(s->registerButton()));
  EXPECT_TRUE(s->spinner().get_visible());
  EXPECT_FALSE(s->registerButton().get_sensitive());
  ASSERT_TRUE(runUntil([&] { return !s->model().busy(); }));
  EXPECT_FALSE(s->spinner().get_visible());
  EXPECT_EQ(s->registerButton().get_label(), "Unregister");
  EXPECT_EQ(storage_->settings.getEmail(), "pilot@example.com");
  EXPECT_EQ(server_.requestsTo(LmfsInterface::kRegisterPath).size(), 2u);
}

TEST_F(ShellScreenTest, BackGoesToMapClosesTheDrawerThenAsksToExit) {
  start();
  passIntroduction();
  MainScreen* m = main();

  // A key is handled when GTK dispatches it, which can come after the X round trip: each step
  // waits for the tab it should lead to.
  ASSERT_TRUE(clickWhenShown(m->tabButton(MainScreen::kPlanTab)));
  EXPECT_EQ(m->selectedIndex(), MainScreen::kPlanTab);
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  EXPECT_TRUE(runUntil([&] { return m->selectedIndex() == MainScreen::kMapTab; })) << m->selectedIndex();

  ASSERT_TRUE(clickWhenShown(m->tabButton(MainScreen::kFindTab)));
  ASSERT_TRUE(runUntil([&] { return m->selectedIndex() == MainScreen::kFindTab; })) << m->selectedIndex();
  ASSERT_TRUE(uitest::key(window, GDK_KEY_Left, GDK_MOD1_MASK));
  EXPECT_TRUE(runUntil([&] { return m->selectedIndex() == MainScreen::kMapTab; })) << m->selectedIndex();

  m->openDrawer();
  ASSERT_TRUE(runUntil([&] { return m->isDrawerOpen(); }));
  m->onBack();
  EXPECT_FALSE(m->isDrawerOpen());
  EXPECT_EQ(visibleExitDialog(), nullptr);

  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  Gtk::MessageDialog* dialog = visibleExitDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_title(), "Exit App?");
  EXPECT_EQ(dialog->property_secondary_text().get_value(), "Do you want to exit this app?");
  ASSERT_TRUE(uitest::settle(*dialog));
  ASSERT_TRUE(clickWhenShown(*dialog->get_widget_for_response(Gtk::RESPONSE_NO)));
  EXPECT_EQ(visibleExitDialog(), nullptr);
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(app_->navigator().topName(), "/") << "the main screen is never popped by back";

  ASSERT_TRUE(uitest::key(window, GDK_KEY_Escape));
  dialog = visibleExitDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(uitest::settle(*dialog));
  ASSERT_TRUE(clickWhenShown(*dialog->get_widget_for_response(Gtk::RESPONSE_YES)));
  EXPECT_EQ(quits, 1);
}

TEST_F(ShellScreenTest, TheDrawerShowsTheVersionAndUnbuiltScreensDisabled) {
  start();
  passIntroduction();
  MainScreen* m = main();
  // The map placeholder's "Menu" button opens the drawer.
  Gtk::Button* menu = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->get_label() == "Menu") menu = b;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) find(*child);
    }
  };
  find(m->currentTab()->widget());
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(clickWhenShown(*menu));
  ASSERT_TRUE(drawerOpened(*m));
  ASSERT_TRUE(runUntil([&] { return m->versionLabel().get_text() == "Version: 0.1.0+1"; }));
  // An entry is enabled once its screen is built.
  for (auto [entry, route] : {std::pair{"Download", "/download"}, {"Documents", "/documents"},
                              {"Aircraft", "/aircraft"}, {"Check Lists", "/checklists"}, {"W&B", "/wnb"}}) {
    ASSERT_NE(m->drawerEntry(entry), nullptr) << entry;
    EXPECT_EQ(m->drawerEntry(entry)->get_sensitive(), app_->navigator().hasRoute(route)) << entry;
  }
  ASSERT_NE(m->drawerEntry("Donate"), nullptr);
  ASSERT_TRUE(clickWhenShown(*m->drawerEntry("Donate")));
  EXPECT_TRUE(m->isDrawerOpen()) << "the drawer stays open";

  // The exit button shows the introduction again, already signed; the receivers stop.
  ASSERT_TRUE(clickWhenShown(m->drawerExitButton()));
  ASSERT_TRUE(runUntil([&] { return intro() != nullptr; }));
  EXPECT_TRUE(storage_->settings.showIntro());
  EXPECT_FALSE(intro()->model().frozen());
  ASSERT_TRUE(runUntil([&] { return !storage_->ioRunning(); }));
}

TEST_F(ShellScreenTest, TheTermsRouteOpensTheIntroductionOverTheMainScreenAndGoesBackToIt) {
  start();
  passIntroduction();
  MainScreen* m = main();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(storage_->ioRunning());
  // The issues drawer's "Sign Terms of Use" pushes "/terms".
  auto terms = app_->navigator().push("/terms");
  ASSERT_TRUE(runUntil([&] { return intro() != nullptr; }));
  OnBoardingScreen* s = intro();
  EXPECT_EQ(s->model().page(), OnBoardingModel::kTermsPage);
  // The pages are walked with the buttons' own click signal: what matters here is where "Done" leads.
  for (int page = 1; page < OnBoardingModel::kPageCount; ++page) {
    s->forwardButton().clicked();
    ASSERT_TRUE(pagerAt(*s, page)) << page;
  }
  s->doneButton().clicked();
  // Back on the very main screen underneath, not on a second one with a second set of receivers.
  ASSERT_TRUE(runUntil([&] { return main() == m && terms.done(); }));
  EXPECT_TRUE(storage_->ioRunning());
  EXPECT_EQ(storage_->udpReceiver.boundPorts().size(), 1u);
}

TEST_F(ShellScreenTest, TheReceiversFollowTheWindowAndTabSwitchesLeaveOneSet) {
  start();
  passIntroduction();
  MainScreen* m = main();
  const std::size_t listenersWhileRunning = storage_->positionNotifier.listenerCount();
  ASSERT_TRUE(storage_->ioRunning());
  EXPECT_EQ(location_->live.size(), 1u);

  for (int round = 0; round < 10; ++round) {
    for (int tab : {MainScreen::kPlateTab, MainScreen::kPlanTab, MainScreen::kFindTab, MainScreen::kMapTab}) {
      ASSERT_TRUE(clickWhenShown(m->tabButton(tab)));
    }
  }
  ASSERT_TRUE(uitest::frames(window, 2));
  EXPECT_TRUE(storage_->ioRunning());
  EXPECT_EQ(location_->live.size(), 1u);
  EXPECT_EQ(storage_->positionNotifier.listenerCount(), listenersWhileRunning);

  // Another window takes the focus: the receivers go on.
  Gtk::Window other;
  other.show();
  ASSERT_TRUE(uitest::settle(other));
  other.present();
  uitest::roundTrip();  // the server has moved the focus and told both windows
  EXPECT_TRUE(storage_->ioRunning());
  other.hide();

  // Iconified and back, many times: one set at the end.
  for (int i = 0; i < 5; ++i) {
    uitest::sendWindowState(window, GDK_WINDOW_STATE_ICONIFIED);
    EXPECT_FALSE(storage_->ioRunning());
    EXPECT_EQ(location_->live.size(), 0u);
    uitest::sendWindowState(window, GdkWindowState(0));
    EXPECT_TRUE(storage_->ioRunning());
  }
  EXPECT_EQ(location_->live.size(), 1u);
  EXPECT_EQ(storage_->positionNotifier.listenerCount(), listenersWhileRunning);

  // Hidden, then shown.
  window.hide();
  EXPECT_FALSE(storage_->ioRunning());
  window.show();
  ASSERT_TRUE(uitest::settle(window));
  EXPECT_TRUE(storage_->ioRunning());

  // Once the main screen is gone, the window's changes no longer start the receivers.
  m->openDrawer();
  ASSERT_TRUE(drawerOpened(*m));
  ASSERT_TRUE(clickWhenShown(m->drawerExitButton()));
  ASSERT_TRUE(runUntil([&] { return intro() != nullptr && !storage_->ioRunning(); }));
  uitest::sendWindowState(window, GDK_WINDOW_STATE_ICONIFIED);
  uitest::sendWindowState(window, GdkWindowState(0));
  EXPECT_FALSE(storage_->ioRunning());
  EXPECT_EQ(location_->live.size(), 0u);
}

}  // namespace
}  // namespace brenmoor
