#pragma once
// What the app's frame (the app root, the main screen and the introduction) needs from its
// surroundings: the shared state, the navigator, the packaged assets, the window's life cycle and
// the desktop services. The app root fills it; tests fill it with their own hands.

#include <functional>
#include <string>

#include "brenmoor/core/storage.h"
#include "brenmoor/shell/relay_signup.h"
#include "platform/notify/value_notifier.h"
#include "platform/ui/lifecycle.h"
#include "platform/ui/navigator.h"

namespace brenmoor {

struct ShellContext {
  explicit ShellContext(Storage& s) : storage(s), relay(relayThrough(s.settings)) {}

  Storage& storage;
  platform::ui::Navigator* navigator = nullptr;
  // The window's life cycle; none: the receivers follow only the main screen's life.
  platform::ValueNotifier<platform::ui::LifecycleState>* lifecycle = nullptr;
  std::string assetsDir;
  RelayCall relay;
  // Opens a web address in the user's browser.
  std::function<void(const std::string& url)> openUrl;
  // Leaves the application.
  std::function<void()> quit;
  std::function<bool()> openLocationSettings;
  std::function<bool()> openAppLocationPermissions;

  bool hasRoute(const std::string& name) const { return navigator != nullptr && navigator->hasRoute(name); }
};

// The build's web addresses. The maker's own site has no address we know, so they are empty and the
// buttons that need them say so.
namespace shell_links {
inline constexpr const char* kMakerSite = "";
inline constexpr const char* kDonatePath = "/donate.html";
inline constexpr const char* kForum = "";
inline constexpr const char* kFlightServiceSite = "";
inline constexpr const char* kNotSet = "The web address of this page is not set in this build";
}  // namespace shell_links

}  // namespace brenmoor
