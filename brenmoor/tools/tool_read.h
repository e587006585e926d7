#pragma once
// What the drawer's tool screens share beside their widgets: reading a whole file, and reading a
// stored list for a screen that may be gone, or may have asked again, by the time it arrives.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/liveness.h"
#include "platform/async/task.h"

namespace brenmoor {

// The file's bytes; none when it cannot be read. Blocking: call on a worker.
std::optional<std::string> readWholeFile(const std::string& path);

// Awaits the read and hands its list to `take` (none when the read failed, which is logged under
// `what`), but only while the screen is there and has started no newer read (`latest` current).
template <typename T>
platform::Task<void> readForScreen(platform::Task<std::vector<T>> reading, platform::Liveness::Watch latest,
                                   std::function<void(std::optional<std::vector<T>>)> take, std::string what) {
  std::optional<std::vector<T>> list;
  try {
    list = co_await reading;
  } catch (const std::exception&) {
    platform::log::exception(what, std::current_exception());
  }
  if (!latest.current()) co_return;
  take(std::move(list));
}

}  // namespace brenmoor
