// The URL launcher over its message channel. The desktop's default web handler is replaced, for this
// test program only, by a script that writes down the address it was given.

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "embedder/embedder.h"
#include "platform/async/testing/run_loop.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "tests/embedder/channel_reply_support.h"
#include "tests/embedder/test_app/test_app.h"

namespace {

using nlohmann::json;
using brenmoor::test::invokeFromTestApp;
using brenmoor::test::Reply;
using platform::testing::runUntil;

// Runs the URL launcher plug-in against a throwaway desktop setup built in a temporary folder,
// where a shell script stands in for the browser. Static initialisers write the script, its
// desktop entry and the default-handler list, then point the XDG variables at them before any test
// runs. The fixture puts the plug-in in a fresh view for each test and sends calls through the
// app's channel. Tests then judge a call by its JSON reply and by the files the script leaves
// behind, which all tests share and so must delete before use.
std::string write(const std::string& path, const std::string& text) {
  g_file_set_contents(path.c_str(), text.c_str(), -1, nullptr);
  return path;
}

// Set up before main, so that GIO finds only the fake handler whenever it first looks.
const std::string kHome = [] {
  gchar* dir = g_dir_make_tmp("url-launcher-XXXXXX", nullptr);
  std::string home = dir;
  g_free(dir);
  for (const char* sub : {"/data/applications", "/config", "/none"}) g_mkdir_with_parents((home + sub).c_str(), 0700);
  // Each address given is also added to "launched", one a line.
  const std::string script = write(home + "/open.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + home +
                                                          "/launched\"\nprintf '%s' \"$1\" > \"" + home +
                                                          "/opened.part\" && mv \"" + home + "/opened.part\" \"" +
                                                          home + "/opened\"\n");
  g_chmod(script.c_str(), 0700);
  // The script gets the address as its first argument, because %u in Exec expands to the single
  // URL being opened.
  write(home + "/data/applications/fake-browser.desktop",
        "[Desktop Entry]\nType=Application\nName=Fake browser\nExec=" + script +
            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  // The defaults refer to the desktop entry by its file name, so the two must stay in step.
  write(home + "/config/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
        "x-scheme-handler/https=fake-browser.desktop\n");
  // The DIRS variables point at an empty folder instead of being unset, since unset ones fall back
  // to the system folders and would let installed handlers in.
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home + "/none").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (home + "/none").c_str(), 1);
  return home;
}();

// The folder goes when the test program ends.
const struct RemoveHome {
  // kHome is defined earlier in this file, so it is destroyed after this object and its path can
  // still be read here.
  ~RemoveHome() {
    std::error_code error;
    std::filesystem::remove_all(kHome, error);
    if (error) std::fprintf(stderr, "could not remove %s: %s\n", kHome.c_str(), error.message().c_str());
  }
} kRemoveHome;

TEST(UrlLauncherAddresses, OnlyWebAddressesWithAHostAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"https://example.org/donate.html", true},
      {"http://example.org", true},
      {"HTTPS://example.org/a?b=c#d", true},
      {"https://", false},
      {"https:///path", false},
      {"example.org", false},
      {"/etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"ftp://example.org/", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_launcher::isWebAddress(c.url), c.opened) << c.url;
  EXPECT_FALSE(url_launcher::isWebAddress(nullptr));
}

class UrlLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_init(nullptr, nullptr);
    BrenmoorProject* project = brenmoor_project_new();
    brenmoor_project_set_app_library_path(project, BRENMOOR_TEST_APP);
    // The entry count carries over from earlier tests in the process, so a new run shows only as a
    // rise above this value.
    const int before = test_app_entry_count();
    view_ = brenmoor_view_new(project);
    // Takes over the floating reference, so the view outlives gtk_widget_destroy until TearDown
    // drops it.
    g_object_ref_sink(view_);
    g_object_unref(project);
    BrenmoorPluginRegistrar* registrar =
        brenmoor_plugin_registry_get_registrar_for_plugin(brenmoor_view_get_registry(view_), url_launcher::kRegistrarName);
    url_launcher_plugin_register_with_registrar(registrar);
    g_object_unref(registrar);
    ASSERT_TRUE(runUntil([&] { return test_app_entry_count() > before; }));
  }
  void TearDown() override {
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
  }

  // Takes the arguments as raw JSON text, so tests can also send wrong shapes such as a bare
  // string. The reply holds either "result" or "error".
  json call(const char* method, const std::string& args) {
    Reply reply;
    invokeFromTestApp(url_launcher::kChannel, method, args.c_str(), &reply);
    EXPECT_TRUE(runUntil([&] { return reply.arrived; }));
    return reply.value;
  }

  BrenmoorView* view_ = nullptr;
};

TEST_F(UrlLauncherTest, OpensAWebAddressWithTheDefaultHandler) {
  const std::string opened = kHome + "/opened";
  g_unlink(opened.c_str());
  const std::string url = "https://example.org/forum?topic=1&x=%20y";
  EXPECT_EQ(call("launch", json{{"url", url}}.dump()), json({{"result", true}}));
  // The script writes opened.part and then renames it, so once "opened" exists its text is
  // complete.
  ASSERT_TRUE(runUntil([&] { return g_file_test(opened.c_str(), G_FILE_TEST_EXISTS); }));
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(opened.c_str(), &text, nullptr, nullptr));
  EXPECT_EQ(std::string(text), url);
  g_free(text);
}

TEST_F(UrlLauncherTest, RefusesWhatIsNoWebAddress) {
  struct Case {
    const char* method;
    const char* args;
    const char* code;
  };
  // The javascript row needs the x delimiter because its text contains )", which would end a plain
  // raw string. The canLaunch row has a good address, so only its method can cause the error.
  const std::vector<Case> cases = {
      {"launch", R"({"url":"file:///etc/passwd"})", "bad_arguments"},
      {"launch", R"x({"url":"javascript:alert(1)"})x", "bad_arguments"},
      {"launch", R"({"url":"https://"})", "bad_arguments"},
      {"launch", R"({"url":42})", "bad_arguments"},
      {"launch", R"({})", "bad_arguments"},
      {"launch", R"("https://example.org")", "bad_arguments"},
      {"canLaunch", R"({"url":"https://example.org"})", "not_implemented"},
  };
  const std::string opened = kHome + "/opened";
  const std::string launched = kHome + "/launched";
  g_unlink(opened.c_str());
  // The script appends to this file, so lines from another test would break the exact comparison
  // below.
  g_unlink(launched.c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const json reply = call(c.method, c.args);
    // Stops here if the key is missing, as indexing a const json with an absent key is undefined.
    ASSERT_TRUE(reply.contains("error")) << reply.dump();
    EXPECT_EQ(reply["error"]["code"], c.code);
  }
  // A web address after them: once the handler has written it down, any handler started for the
  // refused ones (earlier) would have had its turn.
  const std::string control = "https://example.org/after";
  EXPECT_EQ(call("launch", json{{"url", control}}.dump()), json({{"result", true}}));
  ASSERT_TRUE(runUntil([&] { return g_file_test(opened.c_str(), G_FILE_TEST_EXISTS); }));
  gchar* text = nullptr;
  // "launched" is complete by now, since the script appends to it before it creates "opened".
  ASSERT_TRUE(g_file_get_contents(launched.c_str(), &text, nullptr, nullptr));
  EXPECT_EQ(std::string(text), control + "\n") << "only the web address was handed to the handler";
  g_free(text);
}

}  // namespace
