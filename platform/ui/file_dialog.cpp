/*
 * Shows a modal file chooser and hands its answer back as a task. pickFile() returns at once; the
 * response handler completes the task later, with a path only when the user accepted and a file
 * name is available.
 */
#include "platform/ui/file_dialog.h"

#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

#include <memory>

namespace platform::ui {

Task<std::optional<std::string>> pickFile(Gtk::Widget& parent, const FileChoice& choice) {
  Completer<std::optional<std::string>> done;
  auto dialog = std::make_shared<Gtk::FileChooserDialog>(choice.title, Gtk::FILE_CHOOSER_ACTION_OPEN);
  // get_toplevel() returns the topmost ancestor even when the widget isn't in a window, hence both
  // checks.
  if (auto* window = dynamic_cast<Gtk::Window*>(parent.get_toplevel()); window && window->get_is_toplevel()) {
    dialog->set_transient_for(*window);
  }
  dialog->set_modal(true);
  dialog->set_select_multiple(false);
  dialog->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
  dialog->add_button("_Open", Gtk::RESPONSE_ACCEPT);
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  if (!choice.extensions.empty()) {
    auto filter = Gtk::FileFilter::create();
    std::string name;
    for (const auto& ext : choice.extensions) {
      // A pattern per letter case: "*.[tT][xX][tT]".
      std::string pattern = "*.";
      for (char c : ext) {
        const auto lower = static_cast<char>(g_ascii_tolower(c));
        const auto upper = static_cast<char>(g_ascii_toupper(c));
        // Characters without case stay as they are: "mp3" gives "*.[mM][pP]3".
        pattern += lower == upper ? std::string(1, c) : std::string("[") + lower + upper + "]";
      }
      filter->add_pattern(pattern);
      name += (name.empty() ? "" : ", ") + ("." + ext);
    }
    filter->set_name(name);
    dialog->add_filter(filter);
  }
  // The dialog keeps itself alive through its handler until it answers.
  dialog->signal_response().connect([dialog, done](int response) mutable {
    std::optional<std::string> path;
    if (response == Gtk::RESPONSE_ACCEPT) {
      const std::string chosen = dialog->get_filename();
      if (!chosen.empty()) path = chosen;
    }
    dialog->hide();
    done.complete(std::move(path));
    // Released from the main loop, not from inside its own signal.
    postToMain([dialog] {});
    dialog.reset();
  });
  dialog->show();
  return done.task();
}

}  // namespace platform::ui
