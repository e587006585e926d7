#pragma once
// One-shot timers. Model code that waits (a hold, a gap between two messages) takes a Timers& so
// that tests drive the waits with a FakeClock instead of waiting for real.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/time/clock.h"

namespace platform {

// Owns one scheduled call: destroying or resetting it first cancels the call. Harmless once the
// call has run.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  TimerHandle(TimerHandle&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  TimerHandle& operator=(TimerHandle&& o) noexcept {
    if (this != &o) {
      reset();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle() { reset(); }

  void reset() {
    if (!cancel_) return;
    auto cancel = std::move(cancel_);
    cancel_ = nullptr;
    cancel();
  }

 private:
  std::function<void()> cancel_;
};

class Timers {
 public:
  virtual ~Timers() = default;
  // Calls fn once, from the main loop, after ms milliseconds (0 or less: from the next dispatch).
  [[nodiscard]] virtual TimerHandle after(std::int64_t ms, std::function<void()> fn) = 0;
};

// GLib timeouts on the default main context.
class RealTimers final : public Timers {
 public:
  static Timers& instance();
  [[nodiscard]] TimerHandle after(std::int64_t ms, std::function<void()> fn) override;
};

// Timers that run only when the test moves its FakeClock through them. Due times are read on the
// clock's monotonic reading.
class FakeTimers final : public Timers {
 public:
  explicit FakeTimers(FakeClock& clock) : clock_(clock) {}

  [[nodiscard]] TimerHandle after(std::int64_t ms, std::function<void()> fn) override;

  // Moves the clock forward by ms, stopping at each due time on the way to run what is due then,
  // in due order (calls scheduled by those calls included, when they fall due within the span).
  void advanceMs(std::int64_t ms);
  // Runs what is due at the clock's present reading; true when anything ran.
  bool runDue();
  std::size_t pending() const;
  // Milliseconds until the next call falls due; -1 when none is pending.
  std::int64_t nextDueInMs() const;

 private:
  struct Entry {
    std::int64_t dueMs;
    std::uint64_t order;
    std::function<void()> fn;
  };

  FakeClock& clock_;
  std::uint64_t nextOrder_ = 0;
  std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
};

}  // namespace platform
