/*
 * Starts the application through GApplication's virtual methods. Running it calls the local
 * command-line handler, which stores the arguments, registers and then activates; activation
 * builds the window, passes the stored arguments to the embedder's project and adds the view. The
 * arguments must therefore be stored before activation, and the application owns them until
 * dispose.
 */
#include "host/my_application.h"

#include <gdk/gdkx.h>

#include "embedder/embedder.h"
#include "host/generated_plugin_registrant.h"

struct _MyApplication {
  GtkApplication parent_instance;
  // GObject zero-fills new instances, so this starts as NULL without any work in init.
  char** entrypointArguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace host {

bool useHeaderBar(DisplayKind display, const char* windowManagerName) {
  if (display != DisplayKind::X11) return true;
  // g_strcmp0 accepts NULL, so an unnamed window manager simply compares unequal.
  return g_strcmp0(windowManagerName, "GNOME Shell") == 0;
}

}  // namespace host

namespace {

constexpr char kTitle[] = "Tarlow";

void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  GdkScreen* screen = gtk_window_get_screen(window);
  bool headerBar = true;
  // Only an X11 screen can be asked for its window manager's name, so the run-time type is tested
  // first.
  if (GDK_IS_X11_SCREEN(screen)) {
    headerBar = host::useHeaderBar(host::DisplayKind::X11, gdk_x11_screen_get_window_manager_name(screen));
  } else {
    headerBar = host::useHeaderBar(host::DisplayKind::Other, nullptr);
  }
  if (headerBar) {
    GtkHeaderBar* header = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header));
    gtk_header_bar_set_title(header, kTitle);
    gtk_header_bar_set_show_close_button(header, TRUE);
    // GTK wants a custom title bar set before the window is realized, hence ahead of
    // gtk_widget_show.
    gtk_window_set_titlebar(window, GTK_WIDGET(header));
  } else {
    gtk_window_set_title(window, kTitle);
  }

  gtk_window_set_default_size(window, 1280, 720);
  gtk_widget_show(GTK_WIDGET(window));

  BrenmoorProject* project = brenmoor_project_new();
  brenmoor_project_set_entrypoint_arguments(project, self->entrypointArguments);

  BrenmoorView* view = brenmoor_view_new(project);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  register_plugins(brenmoor_view_get_registry(view));

  gtk_widget_grab_focus(GTK_WIDGET(view));
  g_object_unref(project);
}

gboolean my_application_local_command_line(GApplication* application, gchar*** arguments, int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // Strip out the first argument, the program name.
  g_strfreev(self->entrypointArguments);
  // For "app --x y" this keeps {"--x", "y"}; g_strdupv copies the strings too, so they outlive the
  // caller's array.
  self->entrypointArguments = g_strdupv(*arguments + 1);

  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    g_clear_error(&error);
    *exit_status = 1;
    // TRUE means the command line is fully handled, so GApplication goes no further and the exit
    // status set here stands.
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;
  return TRUE;
}

void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  // Dispose can run more than once; the pointer is set to NULL here, so a second run frees
  // nothing.
  g_clear_pointer(&self->entrypointArguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

}  // namespace

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", "com.olvenbury.brenmoor", "flags",
                                     G_APPLICATION_NON_UNIQUE, nullptr));
}

const char* const* my_application_get_entrypoint_arguments(MyApplication* self) {
  g_return_val_if_fail(MY_IS_APPLICATION(self), nullptr);
  return self->entrypointArguments;
}
