#pragma once
// Worker: one thread that runs jobs in the order they were given (FIFO). WorkerPool: a few threads
// for blocking work whose order does not matter (unpacking, file trees).
//
//   int n = co_await worker.run([] { return slowCount(); });
//
// run() starts the job at once, whether or not its task is awaited; the task finishes on the main
// context with the job's result or exception. A job must not touch main-thread state.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/async/task.h"

namespace platform {

class JobQueue {
 public:
  explicit JobQueue(unsigned threads);
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  void post(std::function<void()> job);

  template <typename F>
  auto run(F fn) -> Task<std::invoke_result_t<F&>> {
    using R = std::invoke_result_t<F&>;
    auto state = std::make_shared<detail::TaskState<R>>();
    post([state, fn = std::move(fn)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          postToMain([state] { state->complete(); });
        } else {
          auto result = std::make_shared<R>(fn());
          postToMain([state, result] { state->complete(std::move(*result)); });
        }
      } catch (...) {
        postToMain([state, e = std::current_exception()] { state->fail(e); });
      }
    });
    return Task<R>(state);
  }

  // Blocks until every job given so far has run. For tests and shutdown.
  void drain();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  unsigned busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class Worker : public JobQueue {
 public:
  Worker() : JobQueue(1) {}
};

class WorkerPool : public JobQueue {
 public:
  explicit WorkerPool(unsigned threads = 4) : JobQueue(threads) {}
  // The shared pool for blocking file work.
  static WorkerPool& shared();
};

}  // namespace platform
