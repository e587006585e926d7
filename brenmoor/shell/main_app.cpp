/*
 * Builds the app's root inside a GTK container and takes it down again. showMainApp fills a
 * ShellContext with the shared storage and with callbacks for opening addresses, quitting and
 * reaching the desktop's settings, then hands it to a MainApp. The root applies the theme,
 * attaches to the window's life cycle and starts a navigator, whose route table builds the
 * screens. The routes capture the context by reference, so it has to outlive the navigator, and
 * the destructor unwinds in that order.
 */
#include "brenmoor/shell/main_app.h"

#include <gtk/gtk.h>
#include <gtkmm/window.h>
#include <handy.h>

#include <nlohmann/json.hpp>

#include "brenmoor/charts/chart_catalogue.h"
#include "brenmoor/download/download_screen.h"
#include "brenmoor/info/longpress_screen.h"
#include "brenmoor/plan/plan_action_screen.h"
#include "brenmoor/plan/plan_screen.h"
#include "brenmoor/shell/main_screen.h"
#include "brenmoor/shell/onboarding_screen.h"
#include "brenmoor/tools/aircraft_screen.h"
#include "brenmoor/tools/checklist_screen.h"
#include "brenmoor/tools/documents_screen.h"
#include "brenmoor/tools/wnb_screen.h"
#include "brenmoor/tools/writing_screen.h"
#include "platform/ui/desktop_settings.h"

namespace brenmoor {

namespace {

// Dark is the fallback: it is used without a notifier and for every theme value other than
// AppTheme::light.
platform::ui::Brightness _brightnessOf(const Storage& storage) {
  if (!storage.themeNotifier) return platform::ui::Brightness::Dark;
  return storage.themeNotifier->value() == AppTheme::light ? platform::ui::Brightness::Light
                                                           : platform::ui::Brightness::Dark;
}

}  // namespace

// The factories run later, when a route is built, so the context must outlive the table. Settings
// and context fields are read at that moment, not when the table is made.
platform::ui::Navigator::RouteTable MainApp::routes(ShellContext& context) {
  platform::ui::Navigator::RouteTable table;
  table["/"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    if (context.storage.settings.showIntro()) return std::make_unique<OnBoardingScreen>(context);
    return std::make_unique<MainScreen>(context);
  };
  // The terms of use are signed on the introduction's first page; the issues drawer opens it there.
  table["/terms"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<OnBoardingScreen>(context, /*overMainScreen=*/true);
  };
  // The point information screen: the map's long press, the find tab and its own "Nearby" buttons.
  table["/popup"] = [&context](const std::any& args) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<LongPressScreen>(context.storage, args);
  };
  // The drawer's tools.
  table["/documents"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    // The screen gets a null cache pointer when no FileCacheManager exists; hasInstance() is asked
    // first so that instance() is not called without one.
    return std::make_unique<DocumentsScreen>(
        context.storage, FileCacheManager::hasInstance() ? &FileCacheManager::instance() : nullptr);
  };
  table["/aircraft"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<AircraftScreen>(context.storage);
  };
  table["/checklists"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<ChecklistScreen>(context.storage);
  };
  table["/wnb"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<WnbScreen>(context.storage);
  };
  // The map screen's note button.
  table["/notes"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<WritingScreen>(context.storage);
  };
  // Chart and database downloads: the drawer, the issues drawer and the introduction open it.
  table["/download"] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<DownloadScreen>(context.storage.downloadManager, context.assetsDir,
                                            ChartCatalogue::allCharts());
  };
  // The plan tab's actions.
  table[PlanScreen::kActionsRoute] = [&context](const std::any&) -> std::unique_ptr<platform::ui::Screen> {
    return std::make_unique<PlanActionScreen>(context.storage);
  };
  return table;
}

MainApp::MainApp(Gtk::Container& container, std::unique_ptr<ShellContext> context)
    : container_(container), context_(std::move(context)) {
  // Handy has to be initialised before its widgets are made, and MainScreen creates an HdyFlap.
  hdy_init();
  for (Gtk::Widget* child : container_.get_children()) container_.remove(*child);

  applyTheme();
  if (context_->storage.themeNotifier) {
    themeListener_ = context_->storage.themeNotifier->addListener([this] { applyTheme(); });
  }

  // MainScreen looks for the life cycle once, in its constructor, and would miss it if it were
  // attached after the navigator starts. The navigator pointer is likewise in the context before
  // "/" is built, because the plan tab and the drawer entries take it from there.
  attachLifecycle();
  navigator_ = std::make_unique<platform::ui::Navigator>(routes(*context_));
  context_->navigator = navigator_.get();
  overlay_.add(*navigator_);
  container_.add(overlay_);
  overlay_.show_all();
  navigator_->start("/");
}

// The order matters. The theme listener goes first because its callback uses this object. The
// navigator is destroyed while the context and life cycle still exist, since MainScreen's
// destructor drops its life cycle listener and calls stopIO through the context. Only then are the
// context's pointers cleared and lifecycle_ freed.
MainApp::~MainApp() {
  themeListener_.reset();
  hierarchy_.disconnect();
  overlay_.remove();
  navigator_.reset();
  context_->navigator = nullptr;
  context_->lifecycle = nullptr;
  lifecycle_.reset();
  container_.remove(overlay_);
}

void MainApp::applyTheme() { theme_.apply(_brightnessOf(context_->storage)); }

void MainApp::attachLifecycle() {
  // For a container that is not in a window, get_toplevel returns some other widget or the
  // container itself, so the cast and the check are both needed. The context's life cycle is then
  // left as it was.
  if (auto* window = dynamic_cast<Gtk::Window*>(container_.get_toplevel()); window && window->get_is_toplevel()) {
    lifecycle_ = std::make_unique<platform::ui::WindowLifecycle>(*window);
    context_->lifecycle = &lifecycle_->state();
  }
}

void showMainApp(Gtk::Container& container, const BrenmoorEmbedderApi* api) {
  Storage& storage = Storage::instance();
  auto context = std::make_unique<ShellContext>(storage);
  context->assetsDir = storage.config().assetsDir;
  context->openUrl = [api](const std::string& url) {
    if (api != nullptr && api->invoke_method != nullptr) {
      const std::string args = nlohmann::json{{"url", url}}.dump();
      // A page that cannot be opened is not reported.
      api->invoke_method(api->binding, "brenmoor/url_launcher", "launch", args.c_str(),
                         [](const char*, void*) {}, nullptr);
    } else {
      gtk_show_uri_on_window(nullptr, url.c_str(), GDK_CURRENT_TIME, nullptr);
    }
  };
  // A default GApplication is quit as a whole; without one, only the container's window is asked
  // to close.
  context->quit = [&container] {
    if (GApplication* app = g_application_get_default()) {
      g_application_quit(app);
    } else if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(container.gobj())); GTK_IS_WINDOW(top)) {
      gtk_window_close(GTK_WINDOW(top));
    }
  };
  context->openLocationSettings = [] { return platform::ui::openLocationSettings(); };
  context->openAppLocationPermissions = [] { return platform::ui::openAppLocationPermissions(); };
  // The root lives as long as the process, like the shared state it shows.
  static std::unique_ptr<MainApp>& root = *new std::unique_ptr<MainApp>();
  // Without this reset the new root would be built while the old one still existed, and the old
  // main screen's stopIO could follow the new one's startIO.
  root.reset();
  root = std::make_unique<MainApp>(container, std::move(context));
}

}  // namespace brenmoor
