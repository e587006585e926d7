#pragma once
// The app root shown in the embedder's view once start-up has finished.

#include <gtkmm/container.h>

namespace brenmoor {

// Fills the container with the app root. Until the main shell is built, the root is a plain label.
void showMainApp(Gtk::Container& container);

}  // namespace brenmoor
