#pragma once
// Time sources. Model code takes a Clock& so that tests can drive time with a FakeClock.

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time: milliseconds since the Unix epoch, UTC.
  virtual std::int64_t nowMs() const = 0;
  // Monotonic time in milliseconds from an arbitrary origin; never goes back. For measuring
  // intervals (timeouts, ages of received data), not for showing dates.
  virtual std::int64_t monotonicMs() const = 0;
};

class RealClock final : public Clock {
 public:
  static Clock& instance();
  std::int64_t nowMs() const override;
  std::int64_t monotonicMs() const override;
};

// A clock that moves only when told. Its monotonic reading moves with advanceMs and with setMs
// forwards; setMs backwards moves the wall clock only (as a user changing the system time would).
class FakeClock final : public Clock {
 public:
  // 2024-01-25T09:00:00Z.
  static constexpr std::int64_t kDefaultStartMs = 1706173200000;

  explicit FakeClock(std::int64_t startMs = kDefaultStartMs) : nowMs_(startMs) {}

  std::int64_t nowMs() const override { return nowMs_; }
  std::int64_t monotonicMs() const override { return monotonicMs_; }

  void setMs(std::int64_t ms) {
    if (ms > nowMs_) monotonicMs_ += ms - nowMs_;
    nowMs_ = ms;
  }
  void advanceMs(std::int64_t deltaMs) {
    nowMs_ += deltaMs;
    if (deltaMs > 0) monotonicMs_ += deltaMs;
  }

 private:
  std::int64_t nowMs_;
  std::int64_t monotonicMs_ = 0;
};

}  // namespace platform
