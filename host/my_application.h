#pragma once
// The GTK application of the desktop host: registers, opens the one window and starts the embedder.

#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// A new application "com.olvenbury.brenmoor", non-unique: every start is its own instance.
MyApplication* my_application_new(void);

// The arguments kept for the app's entry routine (the command line after the program name); NULL
// until the command line is handled.
const char* const* my_application_get_entrypoint_arguments(MyApplication* self);

G_END_DECLS

namespace host {

enum class DisplayKind { X11, Other };

// Whether the window gets a header bar with the title: on every display but X11, and on X11 under
// GNOME Shell. Elsewhere on X11 (another window manager, or none named) the window manager draws a
// plain title.
bool useHeaderBar(DisplayKind display, const char* windowManagerName);

}  // namespace host
