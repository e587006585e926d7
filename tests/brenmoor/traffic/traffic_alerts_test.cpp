// The spoken-alert engine over a fake clock, fake timers and a stand-in audio whose clips end
// when the test says: the messages it builds, and its queue of holds, gaps and priorities.

#include "brenmoor/traffic/traffic_alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/async/testing/run_loop.h"
#include "tests/brenmoor/traffic/traffic_test_support.h"

namespace brenmoor {
namespace {

using platform::testing::runTask;
using platform::testing::runUntil;
using test::drain;
using test::ReportSpec;
using Clips = std::vector<std::string>;

// The numbers are spoken with as few clips as the set allows, so the table covers the points where
// the split changes: clips of their own, tens and units, hundreds, thousands, the upper limit and
// the decimal.
TEST(TrafficAlertNumbers, ColloquialForm) {
  struct Case {
    double number;
    bool decimal;
    Clips clips;
  };
  // 13 has a clip of its own while 59 is split into 50 and 9. In 105 the empty tens are left out:
  // one, hundred, five. 10000 is beyond the range and becomes "over" followed by 9,999. With
  // decimals a single digit is spoken: 12.34 gives "point" and 3, while the tenth of 12.04 is 0
  // and the point is dropped with it.
  const std::vector<Case> cases = {
      {0, false, {"tr_00.mp3"}},
      {7, false, {"tr_07.mp3"}},
      {10, false, {"tr_10.mp3"}},
      {13, false, {"tr_13.mp3"}},
      {40, false, {"tr_40.mp3"}},
      {59, false, {"tr_50.mp3", "tr_09.mp3"}},
      {105, false, {"tr_01.mp3", "tr_100.mp3", "tr_05.mp3"}},
      {1000, false, {"tr_01.mp3", "tr_1000.mp3"}},
      {2013, false, {"tr_02.mp3", "tr_1000.mp3", "tr_13.mp3"}},
      {9.5, false, {"tr_10.mp3"}},  // rounded, halves away from zero
      {10000, false,
       {"tr_cl_over.mp3", "tr_09.mp3", "tr_1000.mp3", "tr_09.mp3", "tr_100.mp3", "tr_90.mp3", "tr_09.mp3"}},
      {12.34, true, {"tr_12.mp3", "tr_point.mp3", "tr_03.mp3"}},
      {12.04, true, {"tr_12.mp3"}},
  };
  for (const auto& c : cases) {
    // A new list for every number, because the function adds its clips to the list it is handed.
    Clips clips;
    TrafficAlerts::addNumericalAlertAudio(clips, c.number, c.decimal);
    EXPECT_EQ(clips, c.clips) << c.number;
  }
}

TEST(TrafficAlertNumbers, ClockHourRelativeToTheHeading) {
  // The target lies due north; the heading turns it round the clock.
  const GeoPosition own = test::ownShipAt(0, 0).position;
  const Coordinate north{0.1, 0};
  // The hour is the bearing relative to the nose divided by 30, with halves rounded up and 0 read
  // as 12. Heading 15 puts the target at 345 degrees, 11.5 hours, so 12. Heading 345 puts it at 15
  // degrees, 0.5 hours, so 1. Heading 60 gives 300 degrees, so 10.
  const std::vector<std::pair<double, int>> cases = {{0, 12},  {15, 12}, {345, 1}, {340, 1},
                                                     {300, 2}, {60, 10}, {270, 3}, {180, 6}};
  for (auto [heading, hour] : cases) {
    EXPECT_EQ(TrafficAlerts::nearestClockHourFromHeadingAndLocations(own, heading, north), hour) << heading;
  }
}

class TrafficAlertsTest : public ::testing::Test {
 protected:
  // The audio is set before the engine is started, so the start already works with the fake one.
  // The engine is reached through static functions and shared by the process, which is why
  // TearDown has to undo all of this.
  void SetUp() override {
    TrafficAlerts::setAudio(audio);
    engine = runTask(TrafficAlerts::getAndStartTrafficAlerts({&clock, &timers}));
    ASSERT_NE(engine, nullptr);
  }
  // Clips still waiting are failed first, so that a message cut off by the end of a test can
  // finish. The identifier option is static and would carry over into the next test. The last
  // drain runs the tasks that these steps set off.
  void TearDown() override {
    audio->failAll();
    TrafficAlerts::stopAudibleTrafficAlerts();
    TrafficAlerts::setAudio(nullptr);
    TrafficAlerts::prefTrafficIdOption = TrafficAlerts::TrafficIdOption::none;
    drain();
  }

  // A target of the given level with its fields set by hand: `below` feet under the own ship.
  std::shared_ptr<Traffic> target(std::uint32_t address, TrafficAlertLevel level, double below = 500,
                                  double closing = Traffic::kNoApproachTime) {
    ReportSpec s;
    s.address = address;
    s.latitude = 0.01;
    // The counter gives every report a time of its own, even when the clock has not moved. The
    // engine passes over a table whose reports are unchanged, so two reports with equal times
    // could be taken for one.
    s.timeMs = clock.nowMs() + (++reports_);
    auto t = test::target(s, own);
    // The values worked out from the geometry are overwritten from here on, so a test picks the
    // level and the height without having to find positions that produce them.
    t->alertLevel = level;
    t->altitudeDifference = below;
    t->distance = 2;
    t->closestApproachTime = closing;
    // A negative closing time stands for no approach, and the distance then takes its matching
    // marker. Otherwise the closest distance is fixed at 0.2.
    t->closestApproachDistance = closing >= 0 ? 0.2 : Traffic::kNoApproachDistance;
    return t;
  }

  // The position in the list is the slot number, and a nullptr leaves that slot empty. Tests use
  // this to keep a target in its slot from one call to the next. The own fix time stays the same
  // unless a test changes it, so new reports are what makes a table count as changed.
  void process(std::initializer_list<std::shared_ptr<Traffic>> targets, bool airborne = true) {
    TrafficAlerts::Slots slots;
    std::size_t i = 0;
    for (const auto& t : targets) slots[i++] = t;
    engine->processTrafficForAudibleAlerts(slots, own.position, ownFixMs, airborne);
    drain();
  }

  // Ends every clip of the message now playing.
  void finishMessage() {
    // Clips are asked for one by one, so each round waits for a clip, ends it, and then waits
    // until either the next one is asked for or the message is over. The fake clock does not move
    // here: a message takes no time in these tests.
    while (engine && engine->isPlaying) {
      ASSERT_TRUE(runUntil([&] { return !audio->pending.empty(); }));
      audio->answer();
      ASSERT_TRUE(runUntil([&] { return !audio->pending.empty() || !engine->isPlaying; }));
    }
  }

  // The clip names of each message heard so far: each begins with "traffic" or the chirp before it.
  std::vector<Clips> messages() const {
    std::vector<Clips> out;
    for (const auto& name : audio->names()) {
      // The chirp always opens a message. "Traffic" opens one too, unless the message so far is
      // exactly the chirp. So chirp, traffic, at is one message, and a later traffic begins the
      // second.
      const bool afterChirp = !out.empty() && out.back() == Clips{"tr_cl_chirp.mp3"};
      if (out.empty() || name == "tr_cl_chirp.mp3" || (name == "tr_traffic.mp3" && !afterChirp)) out.emplace_back();
      out.back().push_back(name);
    }
    return out;
  }

  // Declared before the timers, which are built on it.
  platform::FakeClock clock;
  platform::FakeTimers timers{clock};
  std::shared_ptr<test::FakeAudio> audio = std::make_shared<test::FakeAudio>();
  OwnShip own = test::ownShipAt(0, 0);
  std::int64_t ownFixMs = 1000;
  // Not owned by the fixture. It is obtained anew in SetUp and must not be used after the engine
  // has been stopped.
  TrafficAlerts* engine = nullptr;
  int reports_ = 0;
};

TEST_F(TrafficAlertsTest, MessagesSayWhatTheTargetDoes) {
  struct Case {
    const char* name;
    TrafficAlertLevel level;
    // Positive when the target is below the own ship, so -300 is spoken as "high". Empty when the
    // altitude is not known.
    std::optional<double> below;
    int clockHour;
    double closing;  // the target's seconds to closest approach; none: no closing event
    bool critical;
    Clips clips;
  };
  const Clips at10Low = {"tr_traffic.mp3", "tr_at.mp3", "tr_10.mp3", "tr_oclock.mp3", "tr_low.mp3"};
  // The seconds spoken allow for the clips that come before them: 18.4 becomes 17 behind the chirp
  // and "traffic", 10.9 becomes 10 behind "traffic" alone, and of 1.2 nothing is left to say.
  // Differences under 100 ft count as the same altitude: 99 does, exactly 100 is already high or
  // low.
  const std::vector<Case> cases = {
      {"advisory at ten, 500 ft below", TrafficAlertLevel::advisory, 500, 10, -1, false, at10Low},
      {"critical at two, 300 ft above, closing in 18.4 s", TrafficAlertLevel::resolution, -300, 2, 18.4, true,
       {"tr_cl_chirp.mp3", "tr_traffic.mp3", "tr_cl_closingin.mp3", "tr_17.mp3", "tr_seconds.mp3", "tr_at.mp3",
        "tr_02.mp3", "tr_oclock.mp3", "tr_high.mp3"}},
      {"closing in 1.2 s after two clips: no closing part", TrafficAlertLevel::resolution, 0, 12, 1.2, true,
       {"tr_cl_chirp.mp3", "tr_traffic.mp3", "tr_at.mp3", "tr_12.mp3", "tr_oclock.mp3", "tr_same_altitude.mp3"}},
      {"closing time rounding to ten", TrafficAlertLevel::advisory, 99, 1, 10.9, false,
       {"tr_traffic.mp3", "tr_cl_closingin.mp3", "tr_10.mp3", "tr_seconds.mp3", "tr_at.mp3", "tr_01.mp3",
        "tr_oclock.mp3", "tr_same_altitude.mp3"}},
      {"exactly 100 ft above", TrafficAlertLevel::advisory, -100, 6, -1, false,
       {"tr_traffic.mp3", "tr_at.mp3", "tr_06.mp3", "tr_oclock.mp3", "tr_high.mp3"}},
      {"altitude unknown: nothing said of it", TrafficAlertLevel::advisory, std::nullopt, 3, -1, false,
       {"tr_traffic.mp3", "tr_at.mp3", "tr_03.mp3", "tr_oclock.mp3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = target(1, c.level, 0, c.closing);
    // The helper takes a plain number and cannot express an unknown altitude, so the optional
    // value is set afterwards.
    t->altitudeDifference = c.below;
    TrafficAlerts::AlertItem item;
    item.traffic = t;
    item.clockHour = c.clockHour;
    // Stamped with the present time, so none of the closing time has run off when the message is
    // built. Without an event the closing part is left out.
    if (c.closing >= 0) item.closingEvent = TrafficAlerts::ClosingEvent{t, clock.monotonicMs(), c.critical};
    EXPECT_EQ(engine->buildAlertSoundSequence(item), c.clips);
  }
}

TEST_F(TrafficAlertsTest, IdentifiersByPreference) {
  auto first = target(0xA1, TrafficAlertLevel::advisory);
  auto second = target(0xA2, TrafficAlertLevel::advisory);
  TrafficAlerts::AlertItem a{first, std::nullopt, 12}, b{second, std::nullopt, 12};
  TrafficAlerts::prefTrafficIdOption = TrafficAlerts::TrafficIdOption::phoneticAlpha;
  // The identifier follows "traffic" directly, and as these advisories have no chirp in front,
  // that is index 1. Letters are given out in the order in which targets are first spoken of.
  EXPECT_EQ(engine->buildAlertSoundSequence(a)[1], "tr_alpha.mp3");
  EXPECT_EQ(engine->buildAlertSoundSequence(b)[1], "tr_bravo.mp3");
  EXPECT_EQ(engine->buildAlertSoundSequence(a)[1], "tr_alpha.mp3") << "a target keeps its letter";
  TrafficAlerts::prefTrafficIdOption = TrafficAlerts::TrafficIdOption::fullCallsign;
  const Clips spelled = engine->buildAlertSoundSequence(a);
  // The call sign N123AB takes six clips, one for each character, at indexes 1 to 6. The end of
  // the range is exclusive, hence 7.
  EXPECT_EQ(Clips(spelled.begin() + 1, spelled.begin() + 7),
            (Clips{"tr_november.mp3", "tr_01.mp3", "tr_02.mp3", "tr_03.mp3", "tr_alpha.mp3", "tr_bravo.mp3"}));
}

TEST_F(TrafficAlertsTest, ATargetIsSpokenAtMostOnceIn15Seconds) {
  process({target(1, TrafficAlertLevel::advisory)});
  ASSERT_TRUE(engine->isPlaying);
  EXPECT_EQ(audio->plays.size(), 1u) << "one clip at a time";
  finishMessage();
  ASSERT_EQ(messages().size(), 1u);
  // Traffic, at, the hour, o'clock and the altitude.
  EXPECT_EQ(messages()[0].size(), 5u);
  EXPECT_EQ((std::vector<std::string>{audio->plays[0].first, audio->plays[1].first, audio->plays[2].first}),
            (std::vector<std::string>{"A", "B", "A"}))
      << "clips take turns on the two players";

  // The hold counts from the start of the first message, at 0 s on this clock. The second report
  // comes at 5 s and the third at 8 s, and 6.999 s more stops one millisecond short of the limit.
  timers.advanceMs(5000);
  process({target(1, TrafficAlertLevel::advisory)});
  EXPECT_FALSE(engine->isPlaying) << "held";
  EXPECT_EQ(engine->alertQueue.size(), 1u);
  // Refreshed in the meantime: the newer report is what gets said.
  timers.advanceMs(3000);
  // Above instead of below, so the last clip tells which of the two reports was spoken.
  auto moved = target(1, TrafficAlertLevel::advisory, -500);
  process({moved});
  EXPECT_EQ(engine->alertQueue.size(), 1u);
  timers.advanceMs(6999);  // 14.999 s after the first message started
  EXPECT_FALSE(engine->isPlaying);
  // No new table is handed in here: the hold's own timer has to start the message.
  timers.advanceMs(1);
  drain();
  ASSERT_TRUE(engine->isPlaying);
  finishMessage();
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[1].back(), "tr_high.mp3");

  // An unchanged table (same reports, no new own fix) queues nothing.
  process({moved});
  // Had the same report been taken again, it would be sitting in the queue now, held back for
  // another 15 seconds.
  EXPECT_TRUE(engine->alertQueue.empty());
}

TEST_F(TrafficAlertsTest, MessagesStand750MsApartUnlessTheNextIsCritical) {
  process({target(1, TrafficAlertLevel::advisory), target(2, TrafficAlertLevel::advisory)});
  finishMessage();
  EXPECT_FALSE(engine->isPlaying);
  // Stops one millisecond short, so that the next step pins the gap to exactly 750 ms.
  timers.advanceMs(749);
  drain();
  EXPECT_FALSE(engine->isPlaying);
  timers.advanceMs(1);
  drain();
  EXPECT_TRUE(engine->isPlaying) << "the second 750 ms after the first ended";

  // A critical item arriving while two advisories wait is spoken next, without the gap.
  finishMessage();
  // New addresses, so the 15-second hold on targets already spoken plays no part and the gap alone
  // is tested.
  process({target(3, TrafficAlertLevel::advisory), target(4, TrafficAlertLevel::advisory)});
  EXPECT_FALSE(engine->isPlaying) << "a new item within the gap waits for it";
  timers.advanceMs(750);
  drain();
  ASSERT_TRUE(engine->isPlaying);  // 3 speaks, 4 waits
  process({target(5, TrafficAlertLevel::resolution, 0, 20)});
  // Target 5 has gone ahead of target 4, but the message for target 3 that is being spoken is not
  // cut short.
  ASSERT_EQ(engine->alertQueue.size(), 2u);
  EXPECT_EQ(engine->alertQueue[0].address(), 5u);
  finishMessage();
  drain();
  // Fires timers that are already due without moving the clock, so the start that follows cannot
  // be owed to time having passed.
  timers.advanceMs(0);
  drain();
  EXPECT_TRUE(engine->isPlaying) << "no gap before a critical message";
  finishMessage();
  const auto heard = messages();
  // Targets 1, 2, 3 and 5. Target 4 is still waiting, since its gap has not run out.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_EQ(heard[3].front(), "tr_cl_chirp.mp3");
}

TEST_F(TrafficAlertsTest, CriticalItemsGoAheadOfTheOthers) {
  auto advisory = [&](std::uint32_t a) { return TrafficAlerts::AlertItem{target(a, TrafficAlertLevel::advisory), std::nullopt, 12};
  };
  // What makes an item critical for the queue is the flag in its closing event. The advisory items
  // above have no event.
  auto critical = [&](std::uint32_t a) {
    auto t = target(a, TrafficAlertLevel::resolution, 0, 20);
    return TrafficAlerts::AlertItem{t, TrafficAlerts::ClosingEvent{t, 0, true}, 12};
  };
  auto order = [&] {
    std::vector<std::uint32_t> out;
    for (const auto& i : engine->alertQueue) out.push_back(i.address());
    return out;
  };
  // The result tells whether the item is new to the queue: true when it was added, false when one
  // with the same address was updated.
  EXPECT_TRUE(engine->upsertTrafficAudibleAlertQueue(advisory(1)));
  EXPECT_TRUE(engine->upsertTrafficAudibleAlertQueue(advisory(2)));
  EXPECT_TRUE(engine->upsertTrafficAudibleAlertQueue(critical(3)));
  EXPECT_TRUE(engine->upsertTrafficAudibleAlertQueue(critical(4)));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 4, 1, 2})) << "after the critical ones, before the rest";
  // Target 2 leaves its place behind target 1 and joins the end of the critical group, so 3, 4, 1,
  // 2 becomes 3, 4, 2, 1.
  EXPECT_FALSE(engine->upsertTrafficAudibleAlertQueue(critical(2)));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 4, 2, 1})) << "a held item turning critical moves up";
  // Target 3 comes back as a mere advisory and still is not moved down: a refresh can raise an
  // item but does not lower it.
  EXPECT_FALSE(engine->upsertTrafficAudibleAlertQueue(advisory(3)));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{3, 4, 2, 1})) << "a refreshed item keeps its place";

  engine->alertQueue.clear();
  engine->upsertTrafficAudibleAlertQueue(critical(1));
  engine->upsertTrafficAudibleAlertQueue(critical(2));
  engine->upsertTrafficAudibleAlertQueue(critical(3));
  EXPECT_EQ(order(), (std::vector<std::uint32_t>{1, 2, 3})) << "among critical items, a new one goes last";
}

TEST_F(TrafficAlertsTest, WithdrawalsGroundAndStop) {
  // Queued behind a message being spoken, then withdrawn when its level falls to none.
  process({target(1, TrafficAlertLevel::advisory), target(2, TrafficAlertLevel::advisory)});
  ASSERT_TRUE(engine->isPlaying);
  // Target 2 stays in its slot and is reported with no alert. Target 1 is gone from the table, yet
  // its message is already being spoken and goes on.
  process({nullptr, target(2, TrafficAlertLevel::none)});
  EXPECT_TRUE(engine->alertQueue.empty());

  // With the own ship on the ground nothing new is queued, but what waits is still spoken.
  process({nullptr, nullptr, target(3, TrafficAlertLevel::advisory)});
  process({nullptr, nullptr, nullptr, target(4, TrafficAlertLevel::advisory)}, false);
  // The item left is target 3, though the last table no longer held it. An absent target is not
  // withdrawn, whereas one present at level none is.
  ASSERT_EQ(engine->alertQueue.size(), 1u);
  finishMessage();
  timers.advanceMs(750);
  drain();
  ASSERT_TRUE(engine->isPlaying);
  EXPECT_TRUE(engine->alertQueue.empty());

  // Switching off while a message plays lets it finish and speaks nothing more.
  process({nullptr, nullptr, nullptr, nullptr, target(5, TrafficAlertLevel::advisory)});
  TrafficAlerts::stopAudibleTrafficAlerts();
  // The pointer is dropped along with the engine, so finishMessage cannot be used and the clips
  // are answered by hand below.
  engine = nullptr;
  const std::size_t before = audio->plays.size();
  while (!audio->pending.empty()) {
    audio->answer();
    drain();
  }
  // The first of the five clips had been asked for before the count was taken, which leaves four.
  EXPECT_EQ(audio->plays.size(), before + 4) << "the rest of the message";
  // Longer than both the gap and the hold, so target 5 would have been heard by now if it were
  // still to come.
  timers.advanceMs(15000);
  drain();
  EXPECT_TRUE(audio->pending.empty());
  const auto heard = messages();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard.back().size(), 5u);
}

TEST_F(TrafficAlertsTest, AClipThatFailsOrNeverEndsEndsItsMessageOnly) {
  process({target(1, TrafficAlertLevel::advisory), target(2, TrafficAlertLevel::advisory)});
  ASSERT_TRUE(runUntil([&] { return !audio->pending.empty(); }));
  audio->fail();
  ASSERT_TRUE(runUntil([&] { return !engine->isPlaying; }));
  // The time of a message is not kept when it fails, so the 15-second hold does not apply to a
  // target that was never properly announced.
  EXPECT_EQ(engine->lastAlertTimes.count(1), 0u) << "target 1 may be spoken again at once";
  // The gap between messages applies after a failed one as well.
  timers.advanceMs(750);
  drain();
  ASSERT_TRUE(engine->isPlaying) << "the next message still comes";

  // A player that never answers is given up after its limit.
  ASSERT_TRUE(runUntil([&] { return !audio->pending.empty(); }));
  timers.advanceMs(AudioSequencePlayer::kClipAnswerMs);
  drain();
  EXPECT_FALSE(engine->isPlaying);
  // Its late answer changes nothing.
  audio->answer();
  drain();
  EXPECT_FALSE(engine->isPlaying);
  // One clip for each of the two messages: neither the failure nor the late answer led to another
  // clip of the same message.
  EXPECT_EQ(audio->plays.size(), 2u);
}

TEST(AudioSequencePlayerTest, RefusesASecondSequenceAndAnEmptyOne) {
  platform::FakeClock clock;
  platform::FakeTimers timers(clock);
  auto audio = std::make_shared<test::FakeAudio>();
  auto player = std::make_shared<AudioSequencePlayer>(audio, timers);
  auto first = player->playAudioSequence({"tr_traffic.mp3"});
  auto second = player->playAudioSequence({"tr_at.mp3"});
  // Tried on a player of its own, because the first one is busy and would refuse for that reason
  // instead.
  auto empty = std::make_shared<AudioSequencePlayer>(audio, timers)->playAudioSequence({});
  drain();
  ASSERT_TRUE(second.failed());
  EXPECT_EQ(platform::log::describe(second.error()), AudioSequencePlayer::kBusy);
  ASSERT_TRUE(empty.failed());
  EXPECT_EQ(platform::log::describe(empty.error()), AudioSequencePlayer::kEmpty);
  audio->answer();
  runTask(first);
  // The one clip that reached the audio is that of the first sequence, so the refused ones were
  // turned down before playing anything.
  EXPECT_EQ(audio->names(), Clips{"tr_traffic.mp3"});
}

}  // namespace
}  // namespace brenmoor
