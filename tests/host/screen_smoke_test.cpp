// The real program, started on the demonstration data folder (tools/demo.py) with the demonstration
// flight arriving over UDP on loopback, takes the screen tour (screen_tour.cpp, loaded as a GTK
// module): every tab, drawer entry and route it registers is opened in turn. The test fails when the
// program crashes, logs a critical warning, a step of the tour fails, or the tour does not finish.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/host/child_process.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kBuild = BRENMOOR_BUILD_DIR;
const std::string kSource = BRENMOOR_SOURCE_DIR;
const std::string kDemo = kSource + "/tools/demo.py";

using hosttest::Child;

// Runs a command to its end; its stdout, or nothing when it fails.
std::optional<std::string> run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                                &status, &error);
  std::optional<std::string> result;
  if (!ran) {
    ADD_FAILURE() << argv[0] << ": " << error->message;
    g_error_free(error);
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << "failed: " << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << "\n" << (err ? err : "");
  } else {
    result = out ? out : "";
  }
  g_free(out);
  g_free(err);
  return result;
}

// Lines of a log that are critical warnings (a GLib, GTK or app CRITICAL, or a fatal error).
std::vector<std::string> criticalLines(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find("-CRITICAL **") != std::string::npos || line.find("-ERROR **") != std::string::npos ||
        line.find("ERROR: AddressSanitizer") != std::string::npos || line.find("runtime error:") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

class ScreenSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    if (!g_file_test((kBuild + "/brenmoor").c_str(), G_FILE_TEST_IS_EXECUTABLE)) GTEST_SKIP() << "no built program";
    for (const char* tool : {"python3", "convert"}) {
      if (gchar* found = g_find_program_in_path(tool)) {
        g_free(found);
      } else {
        GTEST_SKIP() << tool << " is not installed (tools/setup.sh installs it)";
      }
    }
    gchar* dir = g_dir_make_tmp("brenmoor-demo-XXXXXX", nullptr);
    folder_ = dir;
    g_free(dir);
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  fs::path folder_;
};

TEST_F(ScreenSmoke, EveryTabDrawerEntryAndRouteOpensOnTheDemonstrationData) {
  // Every outside service on a port of this computer that nothing listens on: the test reaches no
  // server beyond it.
  ASSERT_TRUE(run({"python3", kDemo, "make", "--offline", "--folder", folder_.string()}));
  const auto printed = run({"python3", kDemo, "env", "--folder", folder_.string()});
  ASSERT_TRUE(printed);
  std::vector<std::pair<std::string, std::string>> env;
  std::istringstream lines(*printed);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) env.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  ASSERT_FALSE(env.empty()) << "the demonstration gave no environment";
  env.emplace_back("GTK_MODULES", BRENMOOR_SCREEN_TOUR);
  env.emplace_back("G_DEBUG", "fatal-criticals");

  Child flight({"python3", kDemo, "replay", "--folder", folder_.string(), "--seconds", "600"});
  ASSERT_TRUE(flight.started());
  Child program({kBuild + "/brenmoor"}, env, /*keepErrors=*/true);
  ASSERT_TRUE(program.started());

  const auto until = std::chrono::steady_clock::now() + 100s;
  std::vector<json> steps;
  std::optional<json> done;
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto line = program.readLine(left);
    if (!line) break;
    auto parsed = json::parse(*line, nullptr, false);
    if (!parsed.is_object()) continue;
    if (parsed.contains("tour")) {
      done = parsed;
    } else {
      steps.push_back(parsed);
    }
  }
  std::string taken;
  for (const auto& s : steps) taken += "  " + s.dump() + "\n";
  const auto status = program.wait(30s);
  flight.terminate();
  const std::string& errors = program.errors();

  ASSERT_TRUE(done) << "the tour did not finish; steps taken:\n" << taken << "stderr:\n" << errors;
  EXPECT_EQ((*done)["failures"], json::array()) << taken;
  EXPECT_EQ(status, std::optional<int>(0)) << "stderr:\n" << errors;
  EXPECT_EQ(criticalLines(errors), std::vector<std::string>{}) << errors;

  // Every tab was shown, and the drawer and the routes were walked.
  int tabs = 0, drawerEntries = 0, routes = 0;
  for (const auto& s : steps) {
    const std::string name = s["step"];
    tabs += name.starts_with("tab ");
    drawerEntries += name.starts_with("drawer entry ");
    routes += name.starts_with("route ");
  }
  EXPECT_GE(tabs, 4) << taken;
  EXPECT_GE(drawerEntries, 5) << taken;
  EXPECT_GE(routes, 2) << taken;
}

}  // namespace
