#include "platform/ui/desktop_settings.h"

#include <giomm/desktopappinfo.h>
#include <giomm/file.h>

#include <initializer_list>

#include "platform/log/log.h"

namespace platform::ui {

namespace {

// The settings panels are launched by their fixed desktop ids; nothing outside picks what runs.
bool launchFirst(std::initializer_list<const char*> desktopIds) {
  for (const char* id : desktopIds) {
    auto info = Gio::DesktopAppInfo::create(id);
    if (!info) continue;
    try {
      if (info->launch(std::vector<Glib::RefPtr<Gio::File>>{})) return true;
    } catch (const Glib::Error& e) {
      platform::log::warning(std::string("launching ") + id + ": " + std::string(e.what()));
    }
  }
  return false;
}

}  // namespace

bool openLocationSettings() { return launchFirst({"gnome-location-panel.desktop", "gnome-privacy-panel.desktop"}); }

bool openAppLocationPermissions() {
  return launchFirst({"gnome-location-panel.desktop", "gnome-applications-panel.desktop"});
}

}  // namespace platform::ui
