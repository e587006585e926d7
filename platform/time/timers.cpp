/*
 * Schedules one-shot calls in two ways, on GLib's main loop or in a list driven by a fake clock.
 * Either way after() returns a TimerHandle whose stored function cancels the call, so dropping the
 * handle drops the call. The fake side keeps its entries in a shared vector, and advanceMs() moves
 * the clock from one due time to the next while runDue() runs what has come due.
 */
#include "platform/time/timers.h"

#include <glib.h>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// What a GLib timeout and its handle share: the call, until it has run or been cancelled.
struct RealTimer {
  std::function<void()> fn;
  guint source = 0;
};

}  // namespace

Timers& RealTimers::instance() {
  static RealTimers timers;
  return timers;
}

TimerHandle RealTimers::after(std::int64_t ms, std::function<void()> fn) {
  auto timer = std::make_shared<RealTimer>();
  timer->fn = std::move(fn);
  const auto interval = static_cast<guint>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<guint>::max()));
  // GLib owns a heap copy of the shared pointer and deletes it through the destroy callback,
  // whether the timeout ran or was removed.
  timer->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, interval,
      [](gpointer data) -> gboolean {
        auto& t = **static_cast<std::shared_ptr<RealTimer>*>(data);
        // Zeroed before the call, so that a cancel during or after it doesn't remove a source id
        // GLib has finished with. The function is moved to a local for the same reason: a cancel
        // from inside it must not destroy it while it runs.
        t.source = 0;
        auto fn = std::move(t.fn);
        t.fn = nullptr;
        if (fn) fn();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<RealTimer>(timer), [](gpointer data) { delete static_cast<std::shared_ptr<RealTimer>*>(data); });
  return TimerHandle([timer] {
    timer->fn = nullptr;
    if (timer->source != 0) {
      g_source_remove(timer->source);
      timer->source = 0;
    }
  });
}

TimerHandle FakeTimers::after(std::int64_t ms, std::function<void()> fn) {
  const std::uint64_t order = nextOrder_++;
  entries_->push_back(Entry{clock_.monotonicMs() + std::max<std::int64_t>(ms, 0), order, std::move(fn)});
  std::weak_ptr<std::vector<Entry>> entries = entries_;
  // The weak pointer lets a handle outlive the FakeTimers. Once the entry has run, no order
  // matches and nothing is erased.
  return TimerHandle([entries, order] {
    if (auto e = entries.lock()) std::erase_if(*e, [order](const Entry& x) { return x.order == order; });
  });
}

bool FakeTimers::runDue() {
  bool ran = false;
  for (;;) {
    auto due = std::min_element(entries_->begin(), entries_->end(), [](const Entry& a, const Entry& b) {
      return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
    if (due == entries_->end() || due->dueMs > clock_.monotonicMs()) return ran;
    // Taken out of the list before it runs, because the call may add or cancel entries and so
    // invalidate the iterator. The search then starts afresh.
    auto fn = std::move(due->fn);
    entries_->erase(due);
    ran = true;
    fn();
  }
}

void FakeTimers::advanceMs(std::int64_t ms) {
  const std::int64_t end = clock_.monotonicMs() + ms;
  for (;;) {
    runDue();
    const std::int64_t next = nextDueInMs();
    // With calls due at 30 and 100, advancing from 0 by 50 stops at 30, runs the first, sees 30 +
    // 70 > 50 and leaves the loop.
    if (next < 0 || clock_.monotonicMs() + next > end) break;
    clock_.advanceMs(next);
  }
  if (clock_.monotonicMs() < end) clock_.advanceMs(end - clock_.monotonicMs());
  runDue();
}

std::size_t FakeTimers::pending() const { return entries_->size(); }

std::int64_t FakeTimers::nextDueInMs() const {
  if (entries_->empty()) return -1;
  std::int64_t soonest = std::numeric_limits<std::int64_t>::max();
  for (const auto& e : *entries_) soonest = std::min(soonest, e.dueMs);
  // An overdue call gives 0, which keeps negative results for "none pending".
  return std::max<std::int64_t>(soonest - clock_.monotonicMs(), 0);
}

}  // namespace platform
