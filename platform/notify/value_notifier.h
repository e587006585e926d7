#pragma once
// ValueNotifier<T>: a value whose listeners run synchronously, in the order they were added, each
// time the value changes by equality. A Counter is bumped to force a notification.
//
// addListener returns a handle; destroying (or resetting) the handle removes the listener. Removing
// any listener, or adding one, while listeners are being called is safe: a removed listener is not
// called again, an added one is first called at the next change. A handle may outlive its notifier.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

namespace detail {
struct ListenerEntry {
  std::function<void()> fn;
  bool alive = true;
};
using ListenerList = std::vector<std::shared_ptr<ListenerEntry>>;
}  // namespace detail

class ListenerHandle {
 public:
  ListenerHandle() = default;
  ListenerHandle(std::weak_ptr<detail::ListenerList> list, std::shared_ptr<detail::ListenerEntry> entry)
      : list_(std::move(list)), entry_(std::move(entry)) {}
  ListenerHandle(ListenerHandle&& o) noexcept = default;
  ListenerHandle& operator=(ListenerHandle&& o) noexcept {
    if (this != &o) {
      reset();
      list_ = std::move(o.list_);
      entry_ = std::move(o.entry_);
    }
    return *this;
  }
  ListenerHandle(const ListenerHandle&) = delete;
  ListenerHandle& operator=(const ListenerHandle&) = delete;
  ~ListenerHandle() { reset(); }

  bool active() const { return entry_ && entry_->alive && !list_.expired(); }

  void reset() {
    if (!entry_) return;
    entry_->alive = false;
    if (auto list = list_.lock()) {
      std::erase(*list, entry_);
    }
    entry_.reset();
    list_.reset();
  }

 private:
  std::weak_ptr<detail::ListenerList> list_;
  std::shared_ptr<detail::ListenerEntry> entry_;
};

// The listener list without a value: notify() calls everyone.
class ChangeNotifier {
 public:
  ChangeNotifier() : listeners_(std::make_shared<detail::ListenerList>()) {}
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  [[nodiscard]] ListenerHandle addListener(std::function<void()> fn) {
    auto entry = std::make_shared<detail::ListenerEntry>();
    entry->fn = std::move(fn);
    listeners_->push_back(entry);
    return ListenerHandle(listeners_, entry);
  }

  std::size_t listenerCount() const { return listeners_->size(); }

  void notifyListeners() {
    // A copy, so that listeners may add or remove listeners while we go.
    auto snapshot = *listeners_;
    auto keep = listeners_;  // the list outlives a listener that destroys this notifier
    for (auto& e : snapshot) {
      if (e->alive) e->fn();
    }
  }

 private:
  std::shared_ptr<detail::ListenerList> listeners_;
};

template <typename T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}

  const T& value() const { return value_; }

  // Stores v and notifies when it differs from the stored value.
  void setValue(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

// A counter notifier: bump() always changes the value, so it always notifies.
class Counter : public ValueNotifier<std::int64_t> {
 public:
  explicit Counter(std::int64_t initial = 0) : ValueNotifier<std::int64_t>(initial) {}
  void bump() { setValue(value() + 1); }
};

}  // namespace platform
