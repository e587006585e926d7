/*
 * Checks that a watch carried into a coroutine tells it, after a suspension, whether its owner
 * still exists and whether a later request has overtaken it. The first three tests read watches
 * directly; the last two run them through Owner's coroutines, with lookups the test completes by
 * hand so that it sets the order of the answers. The coroutines hold the owner as a plain pointer,
 * so the watch must be tested before that pointer is used.
 */
#include "platform/async/liveness.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/async/testing/run_loop.h"

using platform::Completer;
using platform::Liveness;
using platform::Task;
using platform::testing::runTask;
using platform::testing::runUntil;

namespace {

// An owner that starts lookups and keeps the newest answer, as the program's models do.
struct Owner {
  Liveness alive_;
  std::optional<std::string> answer;

  // Keeps the answer while the owner lives, whichever lookup started last.
  static Task<void> keep(Owner* self, Liveness::Watch alive, Task<std::string> lookup) {
    // The watch is a by-value parameter kept in the coroutine's frame, so it can still be read
    // after this wait even when self no longer points at a live owner.
    auto text = co_await lookup;
    if (!alive) co_return;
    self->answer = text;
  }
  // Keeps the answer only when no later lookup has started meanwhile.
  static Task<void> keepLatest(Owner* self, Liveness::Watch latest, Task<std::string> lookup) {
    auto text = co_await lookup;
    // One check covers both cases: current() turns false when a later next() is called and also
    // when the owner is gone.
    if (!latest.current()) co_return;
    self->answer = text;
  }
};

TEST(Liveness, AWatchIsTrueExactlyWhileItsOwnerLives) {
  Liveness::Watch none;
  EXPECT_FALSE(none);
  EXPECT_FALSE(none.current());

  auto owner = std::make_unique<Liveness>();
  const Liveness::Watch a = owner->watch();
  const Liveness::Watch copy = a;
  EXPECT_TRUE(a);
  EXPECT_TRUE(copy);
  EXPECT_TRUE(a.current());
  owner.reset();
  EXPECT_FALSE(a);
  EXPECT_FALSE(copy);
  EXPECT_FALSE(a.current());
}

TEST(Liveness, EndTurnsEveryWatchFalseBeforeTheOwnerIsDestroyed) {
  Liveness owner;
  const auto before = owner.watch();
  const auto latest = owner.next();
  owner.end();
  EXPECT_FALSE(before);
  EXPECT_FALSE(latest.current());
  // Watches taken after end() start out false, so work begun late in a shutdown drops its answer
  // too.
  EXPECT_FALSE(owner.watch());
  EXPECT_FALSE(owner.next());
}

TEST(Liveness, OnlyTheNewestGenerationIsCurrentAndEveryOneStaysAlive) {
  Liveness owner;
  const auto present = owner.watch();
  const auto first = owner.next();
  EXPECT_FALSE(present.current());
  EXPECT_TRUE(first.current());
  const auto second = owner.next();
  EXPECT_FALSE(first.current());
  EXPECT_TRUE(second.current());
  EXPECT_TRUE(owner.watch().current());  // a plain watch sees the present generation
  EXPECT_TRUE(present && first && second);
}

TEST(Liveness, ACoroutineDropsItsAnswerWhenTheOwnerIsGone) {
  Completer<std::string> lookup;
  auto owner = std::make_unique<Owner>();
  auto task = Owner::keep(owner.get(), owner->alive_.watch(), lookup.task());
  owner.reset();
  lookup.complete("KBOS");
  runTask(task);  // finishes without touching the destroyed owner

  Completer<std::string> again;
  Owner kept;
  auto second = Owner::keep(&kept, kept.alive_.watch(), again.task());
  again.complete("KBED");
  runTask(second);
  EXPECT_EQ(kept.answer, "KBED");
}

TEST(Liveness, AnAnswerOvertakenByALaterRequestIsDropped) {
  Owner owner;
  Completer<std::string> older;
  Completer<std::string> newer;
  auto first = Owner::keepLatest(&owner, owner.alive_.next(), older.task());
  auto second = Owner::keepLatest(&owner, owner.alive_.next(), newer.task());
  newer.complete("newer");
  // The newer answer must be stored before the older one arrives; otherwise the test would not
  // show that a late "older" fails to overwrite it.
  ASSERT_TRUE(runUntil([&] { return second.done(); }));
  older.complete("older");  // comes last, but was asked first
  runTask(first);
  EXPECT_EQ(owner.answer, "newer");
}

}  // namespace
