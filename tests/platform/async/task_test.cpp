/*
 * Exercises tasks from start to result: they run eagerly to their first wait, resume from the main
 * loop, and hand a value or an exception to whoever awaits them. Small coroutines built on a short
 * delay supply results that are not ready at once, while a Completer lets a test choose the moment
 * of completion. The Worker tests add a second thread, and the last test checks the delay itself.
 */
#include "platform/async/task.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>
#include <thread>

#include "platform/async/testing/run_loop.h"
#include "platform/async/worker.h"
#include "platform/log/testing/log_capture.h"

using namespace platform;
using platform::testing::LogCapture;
using platform::testing::runTask;
using platform::testing::runUntil;

namespace {

Task<int> valueAfter(unsigned ms, int v) {
  co_await delay(ms);
  co_return v;
}

Task<int> addOne(Task<int> t) {
  int v = co_await t;
  co_return v + 1;
}

Task<int> throwsAfterDelay() {
  co_await delay(1);
  throw std::runtime_error("boom");
}

Task<std::string> catches(Task<int> t) {
  try {
    co_await t;
    co_return "no exception";
  } catch (const std::runtime_error& e) {
    co_return std::string("caught ") + e.what();
  }
}

Task<std::vector<std::string>> rowsAfter(unsigned ms) {
  co_await delay(ms);
  // Strings of 64 characters do not fit the in-object buffer of the common string libraries, so
  // their text lies on the heap and is freed along with its vector.
  co_return std::vector<std::string>{std::string(64, 'a'), std::string(64, 'b')};
}

}  // namespace

// The test helper hands back its own copy of the result: a loop over the result of a temporary
// task reads rows that live as long as the loop, not the task's, which ends with the expression.
TEST(RunTask, TheResultOutlivesATemporaryTask) {
  // decltype does not evaluate its operand, so no task runs here. The result must be a plain
  // vector: a reference into the task would dangle once the temporary task is destroyed.
  static_assert(std::is_same_v<decltype(runTask(std::declval<const Task<std::vector<std::string>>&>())),
                               std::vector<std::string>>);
  static_assert(std::is_void_v<decltype(runTask(std::declval<const Task<void>&>()))>);
  std::vector<std::string> seen;
  for (const auto& row : runTask(rowsAfter(1))) seen.push_back(row);
  EXPECT_EQ(seen, (std::vector<std::string>{std::string(64, 'a'), std::string(64, 'b')}));
}

TEST(Task, StartsEagerlyWithoutAnAwaiter) {
  bool ran = false;
  auto body = [](bool* flag) -> Task<void> {
    *flag = true;
    // Without a co_return or co_await the lambda would be an ordinary function that returns no
    // Task.
    co_return;
  };
  auto t = body(&ran);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(t.done());
}

TEST(Task, TwoAwaitersBothGetTheResult) {
  auto shared = valueAfter(5, 41);
  auto a = addOne(shared);
  auto b = addOne(shared);
  EXPECT_FALSE(a.done());
  EXPECT_EQ(runTask(a), 42);
  EXPECT_EQ(runTask(b), 42);
  // Awaiting leaves the value in the task: after both awaiters have made 42 from it, 41 can still
  // be read.
  EXPECT_EQ(shared.get(), 41);
}

TEST(Task, AwaitingAFinishedTaskContinuesAtOnce) {
  auto t = addOne(Task<int>::ready(1));
  EXPECT_TRUE(t.done());
  EXPECT_EQ(t.get(), 2);
}

TEST(Task, ExceptionCrossesCoAwait) {
  auto t = catches(throwsAfterDelay());
  EXPECT_EQ(runTask(t), "caught boom");
  auto failed = throwsAfterDelay();
  EXPECT_THROW(runTask(failed), std::runtime_error);
}

TEST(Task, AwaitersResumeFromTheMainLoopNotInsideTheCompleter) {
  Completer<int> c;
  bool resumed = false;
  // The flag is a parameter, not a capture. Parameters are copied into the coroutine's frame, but
  // captures would live in this temporary closure, which is destroyed before the coroutine
  // resumes.
  auto waiter = [](Task<int> t, bool* flag) -> Task<void> {
    co_await t;
    *flag = true;
  }(c.task(), &resumed);
  c.complete(3);
  EXPECT_FALSE(resumed) << "resumed re-entrantly";
  runTask(waiter);
  EXPECT_TRUE(resumed);
}

TEST(Task, GetBeforeFinishIsALogicError) {
  Completer<int> c;
  EXPECT_THROW(c.task().get(), std::logic_error);
}

TEST(Task, ADetachedTaskThatFailsLeavesAWarningUnderItsName) {
  LogCapture log;
  // No handle is kept: the failure comes after the caller has let go of the task.
  detach(throwsAfterDelay(), "the delayed job");
  Completer<void> fine;
  detach(fine.task(), "the fine job");
  bool fineSeen = false;
  fine.task().onDone([&] { fineSeen = true; });
  fine.complete();
  // Waits for both outcomes, in whichever order they come, so that the counts below are taken
  // after each task has finished.
  ASSERT_TRUE(runUntil([&] { return fineSeen && log.count(G_LOG_LEVEL_WARNING, "the delayed job: boom") > 0; }));
  EXPECT_EQ(log.count(G_LOG_LEVEL_WARNING, "the delayed job: boom"), 1u);
  EXPECT_TRUE(log.count(G_LOG_LEVEL_WARNING, "the fine job") == 0 && log.count(G_LOG_LEVEL_DEBUG, "the fine job") == 0);
}

TEST(Worker, ResultsResumeOnTheMainThread) {
  Worker worker;
  const auto mainId = std::this_thread::get_id();
  auto job = [](Worker& w, std::thread::id mainId) -> Task<bool> {
    auto jobThread = co_await w.run([] { return std::this_thread::get_id(); });
    co_return jobThread != mainId && std::this_thread::get_id() == mainId;
  }(worker, mainId);
  EXPECT_TRUE(runTask(job));
}

TEST(Worker, RunsJobsInOrderAndCarriesExceptions) {
  Worker worker;
  std::vector<int> order;  // written on the worker thread only, read after drain
  std::vector<Task<void>> tasks;
  for (int i = 0; i < 50; ++i) tasks.push_back(worker.run([&order, i] { order.push_back(i); }));
  auto failing = worker.run([]() -> int { throw std::invalid_argument("bad"); });
  worker.drain();
  // The exception thrown on the worker thread stays in its task until the result is asked for, so
  // drain() above returns normally.
  EXPECT_THROW(runTask(failing), std::invalid_argument);
  runTask(tasks.back());
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

TEST(Delay, FinishesAfterItsTime) {
  const gint64 start = g_get_monotonic_time();
  runTask(delay(30));
  // The clock counts microseconds: 30 ms is 30000, and the bound of 29000 allows the timer to fire
  // up to 1 ms early.
  EXPECT_GE(g_get_monotonic_time() - start, 29000);
}
