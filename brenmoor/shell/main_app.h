#pragma once
// The app root: the theme from the shared state's theme notifier, the table of named routes and the
// initial route "/", which shows the first-run introduction while "key-intro" is set and the main
// screen otherwise (decided each time the route is built). Main thread only.

#include <gtkmm/container.h>

#include <memory>

#include "brenmoor/core/storage.h"
#include "brenmoor/shell/shell_context.h"
#include "embedder/app_api.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"
#include "platform/ui/theme.h"
#include "platform/ui/toast.h"

namespace brenmoor {

class MainApp {
 public:
  // Fills the container (emptied first) with the app over the shared state. The context's
  // navigator and life cycle are set here; the rest is the caller's.
  MainApp(Gtk::Container& container, std::unique_ptr<ShellContext> context);
  ~MainApp();
  MainApp(const MainApp&) = delete;
  MainApp& operator=(const MainApp&) = delete;

  platform::ui::Navigator& navigator() { return *navigator_; }
  platform::ui::ToastOverlay& toasts() { return overlay_; }
  ShellContext& context() { return *context_; }
  platform::ui::Theme& theme() { return theme_; }

  // The route table: "/" and every screen that is built.
  static platform::ui::Navigator::RouteTable routes(ShellContext& context);

 private:
  void applyTheme();
  void attachLifecycle();

  Gtk::Container& container_;
  std::unique_ptr<ShellContext> context_;
  platform::ui::Theme theme_;
  platform::ui::ToastOverlay overlay_;
  std::unique_ptr<platform::ui::Navigator> navigator_;
  std::unique_ptr<platform::ui::WindowLifecycle> lifecycle_;
  platform::ListenerHandle themeListener_;
  sigc::connection hierarchy_;
};

// Shows the app root in the container over Storage::instance(), which must have been initialised.
// With the embedder's table, web addresses open through its URL launcher plug-in; without it, through
// the desktop's default browser. The root lives until the container is destroyed.
void showMainApp(Gtk::Container& container, const BrenmoorEmbedderApi* api = nullptr);

}  // namespace brenmoor
