#pragma once
// The desktop's file-open dialog for one file, as a task: the chosen file's path, or none when the
// dialog is closed without a choice. Main thread only.

#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/task.h"

namespace platform::ui {

struct FileChoice {
  std::string title = "Open File";
  // Extensions without the dot ("txt"), compared ignoring case; empty: any file.
  std::vector<std::string> extensions;
};

// Opens the dialog over the window that holds `parent`.
Task<std::optional<std::string>> pickFile(Gtk::Widget& parent, const FileChoice& choice);

// What screens hold, so that a test can stand in for the person at the dialog.
using FilePicker = std::function<Task<std::optional<std::string>>(Gtk::Widget& parent, const FileChoice& choice)>;
inline FilePicker desktopFilePicker() { return &pickFile; }

}  // namespace platform::ui
