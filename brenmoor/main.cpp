// The app library's entry routine, called by the embedder with the view to fill.

#include <gtkmm/container.h>
#include <gtkmm/main.h>

#include "brenmoor/main_app.h"
#include "embedder/app_api.h"

extern "C" __attribute__((visibility("default"))) void brenmoor_app_main(const BrenmoorEmbedderApi* api, int argc,
                                                                         const char* const* argv);

extern "C" void brenmoor_app_main(const BrenmoorEmbedderApi* api, int /*argc*/, const char* const* /*argv*/) {
  // The host started GTK through its C interface; the C++ wrappers need their own set-up once.
  Gtk::Main::init_gtkmm_internals();
  GtkContainer* container = api->container(api->binding);
  if (container == nullptr) return;
  brenmoor::showMainApp(*Glib::wrap(container));
}
