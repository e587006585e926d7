#pragma once
// Opens the desktop's settings pages that the app points the user to. Each returns false when the
// desktop offers no such page (nothing is reported to the user then). Main thread only.

namespace platform::ui {

// The location service's settings (switching the service on).
bool openLocationSettings();
// The settings page where the user grants or withdraws this app's access to the location service.
bool openAppLocationPermissions();

}  // namespace platform::ui
