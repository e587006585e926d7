// The built program, started as a child process under X. Most cases run the real host, embedder and
// plug-ins from a program folder laid out like the build folder, with the stand-in app library as
// lib/libbrenmoor_app.so: it writes one JSON line about what it was given and closes its window when
// its stdin ends. One case starts the real build/brenmoor with the real app library.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/child_process.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string kBuild = BRENMOOR_BUILD_DIR;

std::string self() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string path = exe;
  g_free(exe);
  return path;
}

// A program folder: a copy of the program (so that its run path and default locations lead into
// this folder), the real embedder and plug-ins, and the stand-in app library.
class ProgramFolder {
 public:
  ProgramFolder() {
    gchar* dir = g_dir_make_tmp("brenmoor-program-XXXXXX", nullptr);
    root_ = dir;
    g_free(dir);
    g_mkdir_with_parents((root_ + "/lib").c_str(), 0700);
    g_mkdir_with_parents((root_ + "/data").c_str(), 0700);
    gchar* contents = nullptr;
    gsize length = 0;
    if (g_file_get_contents((kBuild + "/brenmoor").c_str(), &contents, &length, nullptr)) {
      g_file_set_contents((root_ + "/brenmoor").c_str(), contents, static_cast<gssize>(length), nullptr);
      g_chmod((root_ + "/brenmoor").c_str(), 0700);
      g_free(contents);
    }
    for (const char* lib : {"libembedder.so", "libaudio_player_plugin.so", "liburl_launcher_plugin.so"}) {
      symlink((kBuild + "/lib/" + lib).c_str(), (root_ + "/lib/" + lib).c_str());
    }
    symlink(BRENMOOR_TEST_APP, (root_ + "/lib/libbrenmoor_app.so").c_str());
    symlink((kBuild + "/data/assets").c_str(), (root_ + "/data/assets").c_str());
  }
  ~ProgramFolder() {
    const std::string command = "rm -rf '" + root_ + "'";
    g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
  }
  std::string program() const { return root_ + "/brenmoor"; }
  std::string root() const { return root_; }

 private:
  std::string root_;
};

using hosttest::Child;

// The stand-in app's report: the first line of stdout that is a JSON object.
std::optional<json> readReport(Child& child) {
  while (auto line = child.readLine()) {
    auto report = json::parse(*line, nullptr, false);
    if (report.is_object()) return report;
  }
  return std::nullopt;
}

// Runs a command under its own virtual display, after an optional fake window manager. The server
// must not reset when the fake's client leaves, or the root window's properties go with it.
std::vector<std::string> underOwnDisplay(const std::vector<std::string>& command, const char* windowManager) {
  std::string script = windowManager ? "\"$0\" --fake-window-manager \"$1\" || exit 3; shift; exec \"$@\""
                                     : "shift; exec \"$@\"";
  std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp -noreset", "sh", "-c", script,
                                   self(), windowManager ? windowManager : "-"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

bool haveXvfbRun() { return g_find_program_in_path("xvfb-run") != nullptr; }

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_file_test((kBuild + "/brenmoor").c_str(), G_FILE_TEST_IS_EXECUTABLE)) GTEST_SKIP() << "no built program";
  }
  ProgramFolder folder_;
};

void expectReportOfAStartWithAB(const json& report, bool headerBar) {
  EXPECT_EQ(report["args"], json({"a", "b"}));
  EXPECT_EQ(report["headerBar"], headerBar) << "window manager: " << report["windowManager"];
  if (headerBar) {
    EXPECT_EQ(report["headerTitle"], "Tarlow");
    EXPECT_EQ(report["closeButton"], true);
  } else {
    EXPECT_EQ(report["title"], "Tarlow");
  }
  EXPECT_EQ(report["width"], 1280);
  EXPECT_EQ(report["height"], 720);
  EXPECT_EQ(report["viewHasFocus"], true);
  EXPECT_EQ(report["assets"].get<std::string>().find("/data/assets"), report["assets"].get<std::string>().size() - 12);
  // The plug-ins were registered before the app started, and answer over their channels.
  EXPECT_EQ(report["urlReply"]["error"]["code"], "bad_arguments") << report.dump();
  EXPECT_EQ(report["audioReply"]["error"]["code"], "no_such_asset") << report.dump();
}

TEST_F(ProgramTest, TitleFollowsTheWindowManagerOnARealDisplay) {
  if (!haveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  struct Case {
    const char* windowManager;
    bool headerBar;
  };
  for (const Case& c : {Case{nullptr, false}, Case{"Openbox", false}, Case{"GNOME Shell", true}}) {
    SCOPED_TRACE(c.windowManager ? c.windowManager : "no window manager");
    Child child(underOwnDisplay({folder_.program(), "a", "b"}, c.windowManager));
    auto report = readReport(child);
    ASSERT_TRUE(report && report->is_object()) << "the app reported nothing";
    expectReportOfAStartWithAB(*report, c.headerBar);
    child.closeInput();
    EXPECT_EQ(child.wait(), std::optional<int>(0));
  }
}

TEST_F(ProgramTest, TwoStartsAreTwoProcessesWithAWindowEach) {
  if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  Child first({folder_.program(), "a", "b"});
  auto one = readReport(first);
  ASSERT_TRUE(one && one->is_object());
  // The first is still running when the second starts: nothing is forwarded to it.
  Child second({folder_.program(), "a", "b"});
  auto two = readReport(second);
  ASSERT_TRUE(two && two->is_object());
  EXPECT_EQ((*one)["pid"], first.pid());
  EXPECT_EQ((*two)["pid"], second.pid());
  EXPECT_NE(first.pid(), second.pid());
  first.closeInput();
  second.closeInput();
  EXPECT_EQ(first.wait(), std::optional<int>(0));
  EXPECT_EQ(second.wait(), std::optional<int>(0));
}

// The real program with the real app library: one window "Tarlow" of 1280 × 720 that belongs to it.
TEST_F(ProgramTest, TheBuiltProgramOpensItsWindow) {
  if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  if (g_find_program_in_path("xwininfo") == nullptr || g_find_program_in_path("xprop") == nullptr) {
    GTEST_SKIP() << "xwininfo and xprop (x11-utils) are not installed";
  }
  // The real app makes its data folder under the documents folder: give it a home of its own.
  struct TempHome {
    std::string root;
    TempHome() {
      gchar* dir = g_dir_make_tmp("brenmoor-home-XXXXXX", nullptr);
      root = dir;
      g_free(dir);
    }
    ~TempHome() { g_spawn_command_line_sync(("rm -rf '" + root + "'").c_str(), nullptr, nullptr, nullptr, nullptr); }
  } home;
  // Windows made, mapped or resized under the root are reported to this connection, opened before
  // the program starts so that none of its windows is missed.
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr) << "cannot open the X display";
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  XSync(x, False);
  Child program({kBuild + "/brenmoor", "a", "b"},
                {{"HOME", home.root}, {"XDG_DATA_HOME", home.root + "/.local/share"},
                 {"XDG_CONFIG_HOME", home.root + "/.config"}, {"XDG_CACHE_HOME", home.root + "/.cache"},
                 {"XDG_DOCUMENTS_DIR", home.root + "/Documents"}});
  const std::regex line(R"re(^\s*(0x[0-9a-f]+) "Tarlow": \(.*\)\s+(\d+)x(\d+)\+)re");
  std::string found;
  int width = 0, height = 0;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (found.empty() && std::chrono::steady_clock::now() < end) {
    gchar* tree = nullptr;
    if (g_spawn_command_line_sync("xwininfo -root -tree", &tree, nullptr, nullptr, nullptr) && tree) {
      gchar** lines = g_strsplit(tree, "\n", -1);
      for (gchar** l = lines; *l && found.empty(); ++l) {
        std::cmatch m;
        if (!std::regex_search(*l, m, line)) continue;
        gchar* pid = nullptr;
        const std::string command = "xprop -id " + m[1].str() + " _NET_WM_PID";
        if (g_spawn_command_line_sync(command.c_str(), &pid, nullptr, nullptr, nullptr) && pid &&
            std::string(pid).find("= " + std::to_string(program.pid())) != std::string::npos) {
          found = m[1].str();
          width = std::stoi(m[2].str());
          height = std::stoi(m[3].str());
        }
        g_free(pid);
      }
      g_strfreev(lines);
    }
    g_free(tree);
    if (!found.empty()) break;
    // The tree is read again when the server reports a window made, mapped or resized.
    if (XPending(x) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{ConnectionNumber(x), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    }
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
    }
  }
  XCloseDisplay(x);
  ASSERT_FALSE(found.empty()) << "no window titled Tarlow of the started program";
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_FALSE(program.wait(0ms)) << "the program ended by itself";
  program.terminate();
  program.wait();
}

}  // namespace
