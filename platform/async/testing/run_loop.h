#pragma once
// Test helpers that turn the GLib main loop until something has happened.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <type_traits>

#include "platform/async/task.h"

namespace platform::testing {

// Iterates the default main context until pred() holds or the limit passes; returns pred().
bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Turns the loop for about the given time, dispatching whatever is due.
void runFor(std::chrono::milliseconds time);

// Dispatches everything that is due now (posted callbacks, ready sources), waiting for nothing that
// is still to come.
void runPending();

// Runs the loop until the task has finished and returns a copy of its result (rethrowing its
// exception). The copy outlives the task, which is often a temporary of the caller's expression:
// `for (auto& row : runTask(db.rows()))` must not read a result freed with it.
// Throws std::runtime_error when the limit passes first.
template <typename T>
T runTask(const Task<T>& task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (!runUntil([&] { return task.done(); }, limit)) throw std::runtime_error("task did not finish in time");
  if constexpr (std::is_void_v<T>) {
    task.get();
  } else {
    return task.get();
  }
}

}  // namespace platform::testing
