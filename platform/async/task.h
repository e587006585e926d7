#pragma once
// Task<T>: an eager coroutine result.
//
// A coroutine returning Task<T> starts running at once, like a promise. Any number of callers may
// co_await the same task, or none may; the work goes on either way. Awaiters are resumed on the
// GLib main context (always from a fresh main-loop dispatch, never from inside the completing
// code), and an exception thrown by the coroutine is rethrown from each co_await.
//
// Thread rule: tasks belong to the main thread. Work on other threads reaches a task only through
// Worker::run, which completes it on the main context.
//
// Caution, as with every C++ coroutine: a lambda coroutine's captures live in the lambda object,
// not in the coroutine frame. Pass what the coroutine needs as parameters (by value).
//
// Caution, g++ 12: temporaries inside a co_await expression (a lambda passed straight to
// worker.run(), say) can be destroyed twice. Name the callable and the task first:
//   auto job = [..] { .. };  auto task = worker.run(std::move(job));  auto r = co_await task;

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/log/log.h"

namespace platform {

// Runs fn on the main context from a new dispatch of the main loop. Safe to call from any thread.
void postToMain(std::function<void()> fn);

namespace detail {

class TaskStateBase {
 public:
  bool done() const { return done_; }
  bool failed() const { return error_ != nullptr; }
  std::exception_ptr error() const { return error_; }

  void addAwaiter(std::coroutine_handle<> h) { awaiters_.push_back(h); }
  void addCallback(std::function<void()> fn) {
    if (done_) {
      postToMain(std::move(fn));
    } else {
      callbacks_.push_back(std::move(fn));
    }
  }

  void fail(std::exception_ptr e) {
    error_ = std::move(e);
    finish();
  }

 protected:
  void finish() {
    done_ = true;
    auto awaiters = std::move(awaiters_);
    auto callbacks = std::move(callbacks_);
    for (auto h : awaiters) postToMain([h] { h.resume(); });
    for (auto& c : callbacks) postToMain(std::move(c));
  }

  void rethrowIfFailed() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  bool done_ = false;
  std::exception_ptr error_;
  std::vector<std::coroutine_handle<>> awaiters_;
  std::vector<std::function<void()>> callbacks_;
};

template <typename T>
class TaskState : public TaskStateBase {
 public:
  void complete(T v) {
    value_.emplace(std::move(v));
    finish();
  }
  const T& value() const {
    if (!done()) throw std::logic_error("task not finished");
    rethrowIfFailed();
    return *value_;
  }

 private:
  std::optional<T> value_;
};

template <>
class TaskState<void> : public TaskStateBase {
 public:
  void complete() { finish(); }
  void value() const {
    if (!done()) throw std::logic_error("task not finished");
    rethrowIfFailed();
  }
};

}  // namespace detail

template <typename T = void>
class Task;

namespace detail {

template <typename T>
struct PromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->fail(std::current_exception()); }
};

template <typename T>
struct Promise : PromiseBase<T> {
  Task<T> get_return_object();
  template <typename U>
  void return_value(U&& v) {
    this->state->complete(T(std::forward<U>(v)));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  Task<void> get_return_object();
  void return_void() { state->complete(); }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using State = detail::TaskState<T>;

  explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}

  bool done() const { return state_->done(); }
  bool failed() const { return state_->failed(); }
  std::exception_ptr error() const { return state_->error(); }

  // The result of a finished task; rethrows its exception. Throws std::logic_error if unfinished.
  decltype(auto) get() const { return state_->value(); }

  // Calls fn on the main context once the task has finished (at once if it already has).
  void onDone(std::function<void()> fn) const { state_->addCallback(std::move(fn)); }

  bool await_ready() const noexcept { return state_->done(); }
  void await_suspend(std::coroutine_handle<> h) const { state_->addAwaiter(h); }
  decltype(auto) await_resume() const {
    if constexpr (std::is_void_v<T>) {
      state_->value();
    } else {
      return T(state_->value());
    }
  }

  // A task that has already finished with v.
  template <typename U = T>
    requires(!std::is_void_v<U>)
  static Task ready(U v) {
    auto s = std::make_shared<State>();
    s->complete(std::move(v));
    return Task(std::move(s));
  }
  static Task ready()
    requires std::is_void_v<T>
  {
    auto s = std::make_shared<State>();
    s->complete();
    return Task(std::move(s));
  }
  static Task failure(std::exception_ptr e) {
    auto s = std::make_shared<State>();
    s->fail(std::move(e));
    return Task(std::move(s));
  }

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

namespace detail {
template <typename T>
Task<T> Promise<T>::get_return_object() {
  return Task<T>(this->state);
}
inline Task<void> Promise<void>::get_return_object() { return Task<void>(this->state); }
}  // namespace detail

// A task and the hand that finishes it, for bridging callback APIs into tasks.
template <typename T>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::TaskState<T>>()) {}
  Task<T> task() const { return Task<T>(state_); }
  bool done() const { return state_->done(); }
  template <typename... A>
  void complete(A&&... v) {
    if (!state_->done()) state_->complete(std::forward<A>(v)...);
  }
  void fail(std::exception_ptr e) {
    if (!state_->done()) state_->fail(std::move(e));
  }

 private:
  std::shared_ptr<detail::TaskState<T>> state_;
};

// Lets a task run on without an awaiter, on purpose. A failure is logged as a warning under "what",
// so it never disappears.
template <typename T>
void detach(const Task<T>& task, std::string what) {
  task.onDone([state = task.state(), what = std::move(what)] {
    if (state->failed()) log::exception(what, state->error(), true);
  });
}

// Finishes after ms milliseconds of main-loop time.
Task<void> delay(unsigned ms);

// Runs fn on the main context (from a new dispatch) and finishes with its result.
Task<void> yieldToMain();

}  // namespace platform
