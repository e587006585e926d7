/*
 * Exercises a value holder that calls its listeners synchronously from inside setValue, in the
 * order they were added, and only when the new value differs from the current one. A listener
 * stays registered for as long as its ListenerHandle lives, so the tests keep handles in variables
 * even when they never use them again. Listeners may add or remove others, or themselves, while a
 * round is running.
 */
#include "platform/notify/value_notifier.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace platform;

TEST(ValueNotifier, NotifiesOnlyOnChangeInOrder) {
  ValueNotifier<std::string> n("a");
  std::vector<std::string> seen;
  auto h1 = n.addListener([&] { seen.push_back("1:" + n.value()); });
  auto h2 = n.addListener([&] { seen.push_back("2:" + n.value()); });
  n.setValue("a");
  n.setValue("b");
  n.setValue("b");
  n.setValue("c");
  EXPECT_EQ(seen, (std::vector<std::string>{"1:b", "2:b", "1:c", "2:c"}));
}

TEST(ValueNotifier, HandleRemovesListenerWhenDestroyed) {
  ValueNotifier<int> n(0);
  int calls = 0;
  {
    auto h = n.addListener([&] { ++calls; });
    n.setValue(1);
  }
  n.setValue(2);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(n.listenerCount(), 0u);
}

TEST(ValueNotifier, RemovalDuringNotificationIsSafe) {
  ValueNotifier<int> n(0);
  std::vector<int> seen;
  std::optional<ListenerHandle> second;
  auto first = n.addListener([&] {
    seen.push_back(1);
    second.reset();  // removes the listener not yet called in this round
  });
  // Registered after the first listener, so that its removal comes before its own turn in the
  // round.
  second.emplace(n.addListener([&] { seen.push_back(2); }));
  ListenerHandle self;
  self = n.addListener([&] {
    seen.push_back(3);
    self.reset();  // removes itself while being called
  });
  n.setValue(1);
  n.setValue(2);
  // Round one runs 1, skips 2 and runs 3; round two finds only 1 left.
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 1}));
}

TEST(ValueNotifier, ListenerAddedDuringNotificationWaitsForNextChange) {
  ValueNotifier<int> n(0);
  int late = 0;
  ListenerHandle added;
  auto h = n.addListener([&] {
    // Without the active() check, the second change would replace the handle.
    if (!added.active()) added = n.addListener([&] { ++late; });
  });
  n.setValue(1);
  EXPECT_EQ(late, 0);
  n.setValue(2);
  EXPECT_EQ(late, 1);
}

TEST(ValueNotifier, HandleMayOutliveNotifier) {
  ListenerHandle h;
  {
    ValueNotifier<int> n(0);
    h = n.addListener([] {});
  }
  EXPECT_FALSE(h.active());
  h.reset();
}

TEST(Counter, BumpAlwaysNotifies) {
  Counter c;
  int calls = 0;
  auto h = c.addListener([&] { ++calls; });
  c.bump();
  c.bump();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(c.value(), 2);
}
