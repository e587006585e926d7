// The application class in this process: the title rule, the window it opens, and what it does when
// registration fails.

// gtest before X11's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "host/my_application.h"

#include <gdk/gdkx.h>

#include <string>
#include <vector>

#include "embedder/embedder.h"

namespace {

TEST(TitleRule, HeaderBarOffX11AndUnderGnomeShellOnly) {
  struct Case {
    host::DisplayKind display;
    const char* windowManager;
    bool headerBar;
  };
  // Under X11 the name must match exactly, case included, so "gnome shell" gives no header bar.
  // Off X11 the name plays no part, and "Mutter" and null give the same answer.
  const std::vector<Case> cases = {
      {host::DisplayKind::Other, nullptr, true},  // Wayland and every other backend
      {host::DisplayKind::Other, "Mutter", true},
      {host::DisplayKind::X11, "GNOME Shell", true},
      {host::DisplayKind::X11, "Xfwm4", false},
      {host::DisplayKind::X11, "unknown", false},  // what GDK reports when no window manager is there
      {host::DisplayKind::X11, "gnome shell", false},
      {host::DisplayKind::X11, "", false},
      {host::DisplayKind::X11, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::useHeaderBar(c.display, c.windowManager), c.headerBar)
        << (c.display == host::DisplayKind::X11 ? "X11 " : "other ") << (c.windowManager ? c.windowManager : "(none)");
  }
}

// Copies a null-terminated list: {"a", "b", nullptr} gives two strings. A null list gives none,
// the same as an empty one.
std::vector<std::string> strings(const char* const* list) {
  std::vector<std::string> out;
  for (; list && *list; ++list) out.emplace_back(*list);
  return out;
}

// Holds copies rather than widgets, since the window is destroyed before the run returns and the
// test reads this only afterwards. The defaults are what a run without activation leaves.
struct Seen {
  int activations = 0;
  int windows = 0;
  std::string title;
  bool headerBar = false;
  bool expectedHeaderBar = false;
  std::string headerTitle;
  int width = 0, height = 0;
  bool viewIsChild = false;
  bool viewHasFocus = false;
  std::vector<std::string> projectArgs;
  std::vector<std::string> keptArgs;
};

// Runs after the class's activate: looks at the window it opened, then closes it so the run ends.
void inspect(GApplication* application, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  // Counted before the early return below, so an activation that opened no window still shows, as
  // one activation and zero windows.
  ++seen->activations;
  GList* windows = gtk_application_get_windows(GTK_APPLICATION(application));
  seen->windows = static_cast<int>(g_list_length(windows));
  if (windows == nullptr) return;
  GtkWindow* window = GTK_WINDOW(windows->data);
  const char* title = gtk_window_get_title(window);
  seen->title = title ? title : "";
  GtkWidget* bar = gtk_window_get_titlebar(window);
  seen->headerBar = bar && GTK_IS_HEADER_BAR(bar);
  if (seen->headerBar) seen->headerTitle = gtk_header_bar_get_title(GTK_HEADER_BAR(bar));
  GdkScreen* screen = gtk_window_get_screen(window);
  // The expectation comes from the window manager actually running, so the test holds on whatever
  // display it is given; the table in TitleRule checks the rule itself.
  seen->expectedHeaderBar = GDK_IS_X11_SCREEN(screen)
                                ? host::useHeaderBar(host::DisplayKind::X11, gdk_x11_screen_get_window_manager_name(screen))
                                : true;
  // This is the size the program asked for, which a window manager that resizes the window does
  // not alter.
  gtk_window_get_default_size(window, &seen->width, &seen->height);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  seen->viewIsChild = child && BRENMOOR_IS_VIEW(child);
  if (seen->viewIsChild) {
    // Compares the focus widget inside the window, which is set even when the window itself is not
    // the active one.
    seen->viewHasFocus = gtk_window_get_focus(window) == child;
    seen->projectArgs = strings(brenmoor_project_get_entrypoint_arguments(brenmoor_view_get_project(BRENMOOR_VIEW(child))));
  }
  seen->keptArgs = strings(my_application_get_entrypoint_arguments(MY_APPLICATION(application)));
  // Destroying waits for a later turn of the loop, when the activate emission is over. Losing its
  // last window releases the application, and g_application_run can return; without this the test
  // would hang.
  g_idle_add(
      [](gpointer w) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(w));
        return G_SOURCE_REMOVE;
      },
      window);
}

bool haveSessionBus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  g_object_unref(bus);
  return true;
}

TEST(MyApplication, OpensOneTitledWindowAndKeepsTheArgumentsAfterTheProgramName) {
  MyApplication* app = my_application_new();
  gchar* id = nullptr;
  GApplicationFlags flags;
  g_object_get(app, "application-id", &id, "flags", &flags, nullptr);
  EXPECT_STREQ(id, "com.olvenbury.brenmoor");
  EXPECT_EQ(flags, G_APPLICATION_NON_UNIQUE);
  g_free(id);

  Seen seen;
  // The class's own handler runs last among the ordinary ones, so a plain connect would call
  // inspect before there is a window.
  g_signal_connect_after(app, "activate", G_CALLBACK(inspect), &seen);
  const char* argv[] = {"brenmoor", "a", "b", nullptr};
  const int status = g_application_run(G_APPLICATION(app), 3, const_cast<char**>(argv));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen.activations, 1);
  EXPECT_EQ(seen.windows, 1);
  EXPECT_EQ(seen.headerBar, seen.expectedHeaderBar);
  if (seen.headerBar) {
    EXPECT_EQ(seen.headerTitle, "Tarlow");
  } else {
    EXPECT_EQ(seen.title, "Tarlow");
  }
  EXPECT_EQ(seen.width, 1280);
  EXPECT_EQ(seen.height, 720);
  EXPECT_TRUE(seen.viewIsChild);
  EXPECT_TRUE(seen.viewHasFocus);
  const std::vector<std::string> ab = {"a", "b"};
  // The application and the view's project must both hold the arguments without argv[0]:
  // {"brenmoor", "a", "b"} becomes {"a", "b"}.
  EXPECT_EQ(seen.keptArgs, ab);
  EXPECT_EQ(seen.projectArgs, ab);
  g_object_unref(app);
}

// Both lists grow together in collect, so one index gives a message and its domain.
struct Warnings {
  std::vector<std::string> texts;
  std::vector<std::string> domains;
};

void collect(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer data) {
  auto* w = static_cast<Warnings*>(data);
  w->texts.emplace_back(message);
  w->domains.emplace_back(domain ? domain : "");
}

TEST(MyApplication, AFailedRegistrationWarnsExitsWithOneAndOpensNoWindow) {
  // Without a bus GApplication registers locally and succeeds, which leaves no failure to look at.
  if (!haveSessionBus()) GTEST_SKIP() << "registration only fails on a session bus; none is running";
  // Another application of this process already holds the application's object path on the same bus
  // connection, so registering fails.
  GApplication* holder = g_application_new("com.olvenbury.brenmoor", G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(holder, nullptr, nullptr));

  MyApplication* app = my_application_new();
  Seen seen;
  // No activation is expected, but if one came inspect would count it and close the window, so the
  // run would still end.
  g_signal_connect_after(app, "activate", G_CALLBACK(inspect), &seen);
  Warnings warnings;
  // The null domain takes in the program's own messages and leaves out those GTK and GLib log
  // under their names. The handler points at a local, so it is removed right after the run.
  const guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, collect, &warnings);
  const char* argv[] = {"brenmoor", "a", nullptr};
  const int status = g_application_run(G_APPLICATION(app), 2, const_cast<char**>(argv));
  g_log_remove_handler(nullptr, handler);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(seen.activations, 0);
  EXPECT_EQ(gtk_application_get_windows(GTK_APPLICATION(app)), nullptr);
  // An assertion that stops the test, because the lines below read element 0.
  ASSERT_EQ(warnings.texts.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // size check that follows requires a reason after the 20 characters of the prefix.
  EXPECT_EQ(warnings.texts[0].rfind("Failed to register: ", 0), 0u) << warnings.texts[0];
  EXPECT_GT(warnings.texts[0].size(), std::string("Failed to register: ").size());
  EXPECT_EQ(warnings.domains[0], "");
  g_object_unref(app);
  // The holder is kept until here because the object path must stay taken throughout the run.
  g_object_unref(holder);
}

}  // namespace
