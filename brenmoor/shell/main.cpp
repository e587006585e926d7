// The app library's entry routine, called by the embedder with the view to fill. It starts the
// shared state and shows the app root only once start-up has finished; a start-up that cannot make
// its data folder or open its user database says so in a dialog.

#include <gtk/gtk.h>
#include <gtkmm/container.h>
#include <gtkmm/main.h>

#include <exception>
#include <memory>
#include <string>

#include "brenmoor/shell/main_app.h"
#include "brenmoor/core/storage.h"
#include "brenmoor/core/wake_lock_view.h"
#include "brenmoor/traffic/alert_audio.h"
#include "brenmoor/traffic/traffic_alerts.h"
#include "embedder/app_api.h"
#include "platform/notify/value_notifier.h"

extern "C" __attribute__((visibility("default"))) void brenmoor_app_main(const BrenmoorEmbedderApi* api, int argc,
                                                                         const char* const* argv);

namespace {

void applyTheme(brenmoor::AppTheme theme) {
  if (GtkSettings* gtkSettings = gtk_settings_get_default()) {
    g_object_set(gtkSettings, "gtk-application-prefer-dark-theme", theme == brenmoor::AppTheme::dark ? TRUE : FALSE,
                 nullptr);
  }
}

void showStartupFailure(GtkContainer* container, const std::string& message) {
  GtkWindow* parent = nullptr;
  if (container) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(container));
    if (top && GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_CLOSE, "%s", "Tarlow cannot start");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

platform::Task<void> start(const BrenmoorEmbedderApi* api) {
  brenmoor::Storage& storage = brenmoor::Storage::instance();
  std::string failure;
  try {
    auto starting = storage.init();
    co_await starting;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  GtkContainer* container = api->container(api->binding);
  if (!failure.empty()) {
    showStartupFailure(container, failure);
    co_return;
  }
  applyTheme(storage.themeNotifier->value());
  // The theme follows the setting for the whole run.
  static platform::ListenerHandle themeListener =
      storage.themeNotifier->addListener([&storage] { applyTheme(storage.themeNotifier->value()); });
  if (container == nullptr) co_return;
  brenmoor::showMainApp(*Glib::wrap(container), api);
}

}  // namespace

extern "C" void brenmoor_app_main(const BrenmoorEmbedderApi* api, int /*argc*/, const char* const* /*argv*/) {
  // The host started GTK through its C interface; the C++ wrappers need their own set-up once.
  Gtk::Main::init_gtkmm_internals();
  GtkContainer* container = api->container(api->binding);
  if (container == nullptr) return;

  auto& config = brenmoor::Storage::processConfig();
  if (const char* assets = api->assets_path(api->binding)) config.assetsDir = assets;
  // Spoken traffic alerts go through the host's audio plug-in.
  brenmoor::TrafficAlerts::setAudio(std::make_shared<brenmoor::ChannelClipAudio>(api, config.assetsDir));
  config.wakeLock = std::make_shared<brenmoor::GtkWakeLock>(GTK_WIDGET(container));
  // Runs on the main loop; nothing is shown before it has finished.
  platform::detach(start(api), "starting the program");
}
