#pragma once
// A program started as a child process for the tests of the built program: its stdin and stdout are
// pipes (stdout read line by line), its stderr is kept whole when asked for, else shared with the
// test. A child still running when the object goes is killed.

#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

class Child {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;

  // env: variables set for the child on top of this process's environment.
  explicit Child(const std::vector<std::string>& argv, const Env& env = {}, bool keepErrors = false) {
    gchar** envp = g_get_environ();
    for (const auto& [name, value] : env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    started_ = g_spawn_async_with_pipes(nullptr, args.data(), envp,
                                        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                        nullptr, nullptr, &pid_, &in_, &out_, keepErrors ? &err_ : nullptr, &error);
    g_strfreev(envp);
    if (error) {
      ADD_FAILURE() << argv[0] << ": " << error->message;
      g_error_free(error);
    }
  }
  ~Child() {
    closeInput();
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
  GPid pid() const { return pid_; }

  // The next line of the child's stdout, or nothing when it ends or the limit passes.
  std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      const auto nl = outBuffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = outBuffer_.substr(0, nl);
        outBuffer_.erase(0, nl + 1);
        return line;
      }
      if (out_ < 0) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(p, err_ >= 0 ? 2 : 1, static_cast<int>(left.count())) <= 0) continue;
      if (err_ >= 0 && p[1].revents) readErrors();
      if (p[0].revents && !drain(out_, outBuffer_)) {
        close(out_);
        out_ = -1;
      }
    }
  }

  void closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }

  // The exit status (128 + the signal for a signal), or nothing when the child has not ended in time.
  // The child's end makes its process descriptor readable; kept stderr is read meanwhile, as a full
  // pipe would hold the child.
  std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    if (!started_ || reaped_) return std::nullopt;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd < 0) {
      ADD_FAILURE() << "no process descriptor for the child: " << g_strerror(errno);
      return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p[2] = {{fd, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(p, err_ >= 0 ? 2 : 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) break;
      if (err_ >= 0 && p[1].revents) readErrors();
      ended = p[0].revents != 0;
    }
    close(fd);
    int status = 0;
    if (!ended || waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What the child wrote to stderr until now (all of it once it has ended); empty unless kept.
  const std::string& errors() {
    while (err_ >= 0) {
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, reaped_ ? 1000 : 0) <= 0) break;
      readErrors();
    }
    return errBuffer_;
  }

  void terminate() {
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
  void readErrors() {
    if (!drain(err_, errBuffer_)) {
      close(err_);
      err_ = -1;
    }
  }

  bool started_ = false;
  bool reaped_ = false;
  GPid pid_ = 0;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outBuffer_;
  std::string errBuffer_;
};

}  // namespace hosttest
