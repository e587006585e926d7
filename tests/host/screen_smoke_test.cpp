// The real program, started on the demonstration data folder (tools/demo.py) with the demonstration
// flight arriving over UDP on loopback, takes the screen tour (screen_tour.cpp, loaded as a GTK
// module): every tab, drawer entry and route it registers is opened in turn. The test fails when the
// program crashes, logs a critical warning, a step of the tour fails, or the tour does not finish.

#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

const std::string kBuild = BRENMOOR_BUILD_DIR;
const std::string kSource = BRENMOOR_SOURCE_DIR;
const std::string kDemo = kSource + "/tools/demo.py";

// A child process with its stdout read line by line and its stderr kept whole.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env) {
    gchar** envp = g_get_environ();
    for (const auto& [name, value] : env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    started_ = g_spawn_async_with_pipes(nullptr, args.data(), envp,
                                        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                        nullptr, nullptr, &pid_, nullptr, &out_, &err_, &error);
    g_strfreev(envp);
    if (error) {
      ADD_FAILURE() << argv[0] << ": " << error->message;
      g_error_free(error);
    }
  }
  ~Child() {
    if (started_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return started_; }

  // The next line of stdout; nothing when stdout ends or the limit passes. Stderr is read meanwhile.
  std::optional<std::string> readLine(std::chrono::steady_clock::time_point until) {
    while (true) {
      const auto nl = out_buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = out_buffer_.substr(0, nl);
        out_buffer_.erase(0, nl + 1);
        return line;
      }
      if (out_ < 0) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(p, err_ >= 0 ? 2 : 1, static_cast<int>(left.count())) <= 0) continue;
      if (p[1].revents) drain(err_, err_buffer_);
      if (p[0].revents && !drain(out_, out_buffer_)) {
        close(out_);
        out_ = -1;
      }
    }
  }

  // Stderr so far, and whatever it holds once the child has gone.
  const std::string& errors() {
    while (err_ >= 0) {
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, reaped_ ? 1000 : 0) <= 0) break;
      if (!drain(err_, err_buffer_)) {
        close(err_);
        err_ = -1;
      }
    }
    return err_buffer_;
  }

  // The exit status (128 + signal for a signal), or nothing when the child has not ended in time.
  std::optional<int> wait(std::chrono::steady_clock::time_point until) {
    while (true) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
      // The child's stderr is read while it ends: a full pipe would hold it.
      pollfd p{err_, POLLIN, 0};
      if (err_ >= 0 && poll(&p, 1, 50) > 0) {
        if (!drain(err_, err_buffer_)) {
          close(err_);
          err_ = -1;
        }
      } else if (err_ < 0) {
        poll(nullptr, 0, 50);
      }
    }
  }

  void stop() {
    if (started_ && !reaped_) kill(pid_, SIGTERM);
  }

 private:
  static bool drain(int fd, std::string& into) {
    char chunk[4096];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    into.append(chunk, static_cast<size_t>(n));
    return true;
  }

  bool started_ = false;
  bool reaped_ = false;
  GPid pid_ = 0;
  int out_ = -1;
  int err_ = -1;
  std::string out_buffer_;
  std::string err_buffer_;
};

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
  ASSERT_TRUE(run({"python3", kDemo, "make", "--folder", folder_.string()}));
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

  Child flight({"python3", kDemo, "replay", "--folder", folder_.string(), "--seconds", "600"}, {});
  ASSERT_TRUE(flight.started());
  Child program({kBuild + "/brenmoor"}, env);
  ASSERT_TRUE(program.started());

  const auto until = std::chrono::steady_clock::now() + 100s;
  std::vector<json> steps;
  std::optional<json> done;
  while (!done) {
    auto line = program.readLine(until);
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
  const auto status = program.wait(std::chrono::steady_clock::now() + 30s);
  flight.stop();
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
