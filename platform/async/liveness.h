#pragma once
// Liveness: tells a coroutine or a callback that the object which started it is gone.
//
// An object holds a Liveness as a member; what it starts takes a watch() (a weak view, cheap to
// copy) and tests it after each co_await or in its callback before touching the object:
//
//   auto alive = alive_.watch();
//   auto rows = co_await query;
//   if (!alive) co_return;  // the owner went away meanwhile
//
// A watch is false once the owner's Liveness is destroyed, or once end() is called (a destructor
// that tears down members which callbacks use calls it first).
//
// Latest wins: next() starts a new generation and returns a watch of it. current() is true only
// while the owner lives and nothing newer has started, so an answer that a later request overtook
// is dropped:
//
//   auto latest = alive_.next();
//   auto answer = co_await lookup;
//   if (!latest.current()) co_return;
//
// The owner and its watches belong to the main thread; a watch may also be tested from another
// thread (the test itself is safe; acting on its answer is the caller's affair).

#include <atomic>
#include <cstdint>
#include <memory>

namespace platform {

class Liveness {
  struct State {
    std::atomic<std::uint64_t> generation{0};
  };

 public:
  class Watch {
   public:
    // A watch of nothing: never alive.
    Watch() = default;

    // The owner is still there.
    explicit operator bool() const { return !state_.expired(); }

    // The owner is still there and has started no newer generation since this watch was taken.
    bool current() const {
      const auto s = state_.lock();
      return s && s->generation.load() == generation_;
    }

   private:
    friend class Liveness;
    Watch(const std::shared_ptr<State>& s, std::uint64_t generation) : state_(s), generation_(generation) {}

    std::weak_ptr<State> state_;
    std::uint64_t generation_ = 0;
  };

  Liveness() = default;
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  // A view of the present generation.
  Watch watch() const { return state_ ? Watch(state_, state_->generation.load()) : Watch(); }

  // Starts a new generation: every watch taken before stops being current (they stay alive).
  Watch next() {
    if (!state_) return Watch();
    return Watch(state_, ++state_->generation);
  }

  // The owner is going: every watch is false from now on, and so is every later one.
  void end() { state_.reset(); }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform
