/*
 * Takes out whatever the container holds, then adds one label that the container owns from then
 * on.
 */
#include "brenmoor/main_app.h"

#include <gtkmm/label.h>

namespace brenmoor {

void showMainApp(Gtk::Container& container) {
  for (Gtk::Widget* child : container.get_children()) container.remove(*child);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text("Tarlow");
  label->show();
  container.add(*label);
}

}  // namespace brenmoor
