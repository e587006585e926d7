/*
 * Records what the embedder passes to the entry routine and, when the view sits in a window,
 * reports on that window as JSON. The entry routine fills the globals that the C accessors read.
 * It then hands the window to describe, which gathers the facts in a heap Report and makes two
 * channel calls. Their answers meet in replied; the last one prints the report, starts the watch
 * on stdin and frees the Report.
 */
#include "tests/embedder/test_app/test_app.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

const BrenmoorEmbedderApi* gApi = nullptr;
int gEntries = 0;
std::vector<std::string> gArgs;

struct Report {
  nlohmann::json json;
  GtkWindow* window = nullptr;
  int outstanding = 0;
};

void closeOnStdinEnd(GtkWindow* window) {
  GIOChannel* in = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(
      in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        char buffer[256];
        gsize read = 0;
        GIOStatus status = g_io_channel_read_chars(channel, buffer, sizeof buffer, &read, nullptr);
        // Input is read and thrown away; end of file or a read error is what closes the window.
        if (status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
        gtk_window_close(GTK_WINDOW(data));
        return G_SOURCE_REMOVE;
      },
      window);
  // The watch holds its own reference to the channel, so this one can go.
  g_io_channel_unref(in);
}

void replied(Report* report, const char* key, const char* reply) {
  report->json[key] = nlohmann::json::parse(reply);
  if (--report->outstanding > 0) return;
  std::printf("%s\n", report->json.dump().c_str());
  // Output to a pipe is buffered, and a test waits for this line while the program is still
  // running.
  std::fflush(stdout);
  closeOnStdinEnd(report->window);
  delete report;
}

void describe(GtkWindow* window, GtkWidget* view) {
  auto* report = new Report();
  report->window = window;
  auto& j = report->json;
  j["pid"] = static_cast<long>(getpid());
  j["args"] = gArgs;
  const char* title = gtk_window_get_title(window);
  // A null pointer must not reach the JSON string conversion, so a missing title becomes an empty
  // string.
  j["title"] = title ? title : "";
  GtkWidget* bar = gtk_window_get_titlebar(window);
  j["headerBar"] = bar != nullptr && GTK_IS_HEADER_BAR(bar);
  if (bar && GTK_IS_HEADER_BAR(bar)) {
    const char* t = gtk_header_bar_get_title(GTK_HEADER_BAR(bar));
    j["headerTitle"] = t ? t : "";
    j["closeButton"] = gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(bar)) != FALSE;
  }
  GdkScreen* screen = gtk_window_get_screen(window);
  const char* wm = GDK_IS_X11_SCREEN(screen) ? gdk_x11_screen_get_window_manager_name(screen) : nullptr;
  j["windowManager"] = wm ? wm : "";
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  j["width"] = width;
  j["height"] = height;
  j["viewHasFocus"] = gtk_window_get_focus(window) == view;
  j["assets"] = gApi->assets_path(gApi->binding);
  // Set to 2 before the first call, so an answer that came at once would not bring the count to
  // zero and free the report early.
  report->outstanding = 2;
  gApi->invoke_method(
      gApi->binding, "brenmoor/url_launcher", "launch", R"({"url":"file:///etc/passwd"})",
      [](const char* reply, void* data) { replied(static_cast<Report*>(data), "urlReply", reply); }, report);
  gApi->invoke_method(
      gApi->binding, "brenmoor/audio_player", "play", R"({"asset":"audio/no_such_clip.mp3"})",
      [](const char* reply, void* data) { replied(static_cast<Report*>(data), "audioReply", reply); }, report);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void brenmoor_app_main(const BrenmoorEmbedderApi* api, int argc,
                                                                         const char* const* argv);

extern "C" void brenmoor_app_main(const BrenmoorEmbedderApi* api, int argc, const char* const* argv) {
  gApi = api;
  ++gEntries;
  // The strings are copied, so test_app_argv does not depend on the caller's array; its pointers
  // last until the next entry call.
  gArgs.assign(argv, argv + argc);
  GtkWidget* view = GTK_WIDGET(api->container(api->binding));
  // For a view outside a window this returns the topmost widget it has, possibly the view itself,
  // hence the type check before describing.
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(top)) describe(GTK_WINDOW(top), view);
}

const BrenmoorEmbedderApi* test_app_api(void) { return gApi; }
int test_app_entry_count(void) { return gEntries; }
int test_app_argc(void) { return static_cast<int>(gArgs.size()); }
const char* test_app_argv(int index) { return gArgs.at(static_cast<size_t>(index)).c_str(); }
