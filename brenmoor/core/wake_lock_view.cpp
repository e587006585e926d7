/*
 * Takes an idle inhibit from the default GTK application and holds it, with a reference to that
 * application, until the destructor releases both.
 */
#include "brenmoor/core/wake_lock_view.h"

#include <stdexcept>

namespace brenmoor {

GtkWakeLock::GtkWakeLock(GtkWidget* view) : view_(view) {
  // GObject sets view_ to null when the widget goes away, so enable() can test it and fall back to
  // an inhibit without a window.
  if (view_) g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

GtkWakeLock::~GtkWakeLock() {
  if (application_ && cookie_ != 0) gtk_application_uninhibit(application_, cookie_);
  if (application_) g_object_unref(application_);
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

platform::Task<void> GtkWakeLock::enable() {
  // One cookie is kept, so a second inhibit would overwrite the number needed to release the
  // first.
  if (cookie_ != 0) return platform::Task<void>::ready();
  GApplication* app = g_application_get_default();
  if (!app || !GTK_IS_APPLICATION(app)) {
    return platform::Task<void>::failure(std::make_exception_ptr(std::runtime_error("no GTK application")));
  }
  GtkWindow* window = nullptr;
  if (view_) {
    GtkWidget* top = gtk_widget_get_toplevel(view_);
    if (top && GTK_IS_WINDOW(top)) window = GTK_WINDOW(top);
  }
  const guint cookie = gtk_application_inhibit(GTK_APPLICATION(app), window, GTK_APPLICATION_INHIBIT_IDLE, kReason);
  if (cookie == 0) {
    return platform::Task<void>::failure(std::make_exception_ptr(std::runtime_error("idle inhibit refused")));
  }
  cookie_ = cookie;
  application_ = GTK_APPLICATION(g_object_ref(app));
  return platform::Task<void>::ready();
}

}  // namespace brenmoor
