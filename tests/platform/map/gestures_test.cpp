/*
 * Drives the gesture machine with scripted pointer, wheel and time events and checks what it
 * reports and where the camera ends up. The events carry their own times and no clock is read, so
 * a long press is tested without waiting. Callbacks from the machine and move events from the
 * controller go into one log, which makes their relative order part of what is compared. The
 * remaining tests read the controller's camera directly, mostly by projecting a remembered place
 * back to the screen.
 */
#include "platform/map/gestures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace platform::map;

namespace {

// One scripted input. Which fields count depends on the kind: a wheel event carries its steps in t
// instead of a time, and a cancel uses none of them.
struct Ev {
  enum Kind { Down, Move, Up, Time, Wheel, Cancel } kind;
  int id = 0;
  double x = 0, y = 0;
  std::int64_t t = 0;
};
Ev down(int id, double x, double y, std::int64_t t) { return {Ev::Down, id, x, y, t}; }
Ev move(int id, double x, double y, std::int64_t t) { return {Ev::Move, id, x, y, t}; }
Ev up(int id, double x, double y, std::int64_t t) { return {Ev::Up, id, x, y, t}; }
Ev at(std::int64_t t) { return {Ev::Time, 0, 0, 0, t}; }
// The steps are stored as an integer, so only whole steps survive: 0.5 would become 0.
Ev wheel(double x, double y, double steps) { return {Ev::Wheel, 0, x, y, std::int64_t(steps)}; }
Ev cancel() { return {Ev::Cancel}; }

const char* name(MoveSource s) {
  switch (s) {
    case MoveSource::Controller: return "Controller";
    case MoveSource::Drag: return "Drag";
    case MoveSource::Pinch: return "Pinch";
    case MoveSource::Wheel: return "Wheel";
    case MoveSource::ClusterTap: return "ClusterTap";
  }
  return "?";
}

// A machine over a real controller that writes down everything it reports, with runs of the same
// Move event folded into one entry.
struct Rig {
  // Members are initialised in this order, and the machine is constructed from the controller, so
  // the controller must come first. The handle is last and is destroyed first, while the log its
  // listener writes to still exists.
  MapController ctl{{{40, -100}, 10, 0, 2, 20}};
  std::vector<std::string> log;
  GestureMachine machine{ctl};
  platform::ListenerHandle handle;

  explicit Rig(GestureOptions options = {}) {
    // Done before the listener is added, so nothing the resize may raise gets into the log.
    ctl.setViewport(800, 600);
    machine.setOptions(options);
    auto note = [this](std::string s) {
      // An entry is dropped only if it equals the last one and begins with "move:". Three drag
      // moves in a row leave one "move:Drag", while two presses leave two "down" entries, and a
      // drag after a pinch is written again.
      if (log.empty() || log.back() != s || s.rfind("move:", 0) != 0) log.push_back(std::move(s));
    };
    GestureCallbacks cb;
    cb.pointerDown = [note](Point) { note("down"); };
    cb.tap = [note](Point) { note("tap"); };
    cb.longPressStart = [note](Point) { note("lp-start"); };
    cb.longPressMove = [note](Point) { note("lp-move"); };
    cb.longPressEnd = [note](Point) { note("lp-end"); };
    cb.longPressCancel = [note] { note("lp-cancel"); };
    machine.setCallbacks(cb);
    handle = ctl.addEventListener([note](const MapEvent& e) {
      const char* kind = e.kind == MapEventKind::MoveStart ? "start:" : e.kind == MapEventKind::Move ? "move:" : "end:";
      note(std::string(kind) + name(e.source));
    });
  }

  void feed(const std::vector<Ev>& events) {
    for (const auto& e : events) {
      switch (e.kind) {
        case Ev::Down: machine.pointerDown(e.id, {e.x, e.y}, e.t); break;
        case Ev::Move: machine.pointerMove(e.id, {e.x, e.y}, e.t); break;
        case Ev::Up: machine.pointerUp(e.id, {e.x, e.y}, e.t); break;
        case Ev::Time: machine.timeReached(e.t); break;
        case Ev::Wheel: machine.scroll({e.x, e.y}, double(e.t)); break;
        case Ev::Cancel: machine.cancel(); break;
      }
    }
  }
};

using V = std::vector<std::string>;

}  // namespace

TEST(GestureMachine, EventSequences) {
  GestureOptions noRotate;
  noRotate.rotate = false;
  GestureOptions noDrag;
  noDrag.drag = false;
  struct Case {
    const char* what;
    GestureOptions options;
    std::vector<Ev> events;
    V expected;
  };
  // The rows fix the thresholds from both sides. A move of (5, 4), about 6.4 px, is still a tap,
  // while 30 px starts a drag. After a press at 0, time 499 adds nothing and 500 adds "lp-start".
  // A user move has one start and one end, even when it passes from drag to pinch and back.
  const std::vector<Case> cases = {
      {"tap", {}, {down(1, 100, 100, 0), up(1, 101, 100, 80)}, {"down", "tap"}},
      {"wobble inside the slop is still a tap", {}, {down(1, 100, 100, 0), move(1, 105, 104, 40), up(1, 100, 100, 90)},
       {"down", "tap"}},
      {"long press fires on time, then moves and release go to it", {},
       {down(1, 100, 100, 0), at(499), at(500), move(1, 300, 300, 600), up(1, 300, 300, 700)},
       {"down", "lp-start", "lp-move", "lp-end"}},
      {"a release after the hold time is a long press even without a timer", {},
       {down(1, 100, 100, 0), up(1, 100, 100, 900)}, {"down", "lp-start", "lp-end"}},
      {"cancel during a long press", {}, {down(1, 100, 100, 0), at(600), cancel()}, {"down", "lp-start", "lp-cancel"}},
      {"drag pans the map as one user move", {},
       {down(1, 100, 100, 0), move(1, 130, 100, 20), move(1, 160, 120, 40), up(1, 160, 120, 60)},
       {"down", "start:Drag", "move:Drag", "end:Drag"}},
      {"a drag that started is never a long press", {},
       {down(1, 100, 100, 0), move(1, 150, 100, 20), at(2000), up(1, 150, 100, 2100)},
       {"down", "start:Drag", "move:Drag", "end:Drag"}},
      {"drag then a second finger pinches within the same user move", {},
       {down(1, 100, 100, 0), move(1, 150, 100, 20), down(2, 300, 100, 30), move(2, 400, 100, 40), up(2, 400, 100, 50),
        move(1, 170, 100, 60), up(1, 170, 100, 70)},
       {"down", "start:Drag", "move:Drag", "down", "move:Pinch", "move:Drag", "end:Drag"}},
      {"pinch straight from a press", {},
       {down(1, 300, 300, 0), down(2, 500, 300, 10), move(2, 700, 300, 20), up(1, 300, 300, 30), up(2, 700, 300, 40)},
       {"down", "down", "start:Pinch", "move:Pinch", "end:Pinch"}},
      {"two fingers that do not move make no move and no tap", {},
       {down(1, 300, 300, 0), down(2, 500, 300, 10), up(1, 300, 300, 30), up(2, 500, 300, 40)}, {"down", "down"}},
      {"drag disabled: moving past the slop is neither tap nor pan", noDrag,
       {down(1, 100, 100, 0), move(1, 200, 100, 20), up(1, 200, 100, 40)}, {"down"}},
      {"a third finger is ignored", noRotate,
       {down(1, 300, 300, 0), down(2, 500, 300, 10), down(3, 100, 100, 15), move(3, 50, 50, 18), up(3, 50, 50, 19),
        up(1, 300, 300, 30), up(2, 500, 300, 40)},
       {"down", "down", "down"}},
      {"wheel zooms as a bracketed user move", {}, {wheel(200, 200, -1)}, {"start:Wheel", "move:Wheel", "end:Wheel"}},
      {"cancel ends a drag", {}, {down(1, 100, 100, 0), move(1, 200, 100, 20), cancel()},
       {"down", "start:Drag", "move:Drag", "end:Drag"}},
      {"events of an unknown pointer are ignored", {}, {move(9, 10, 10, 0), up(9, 10, 10, 5)}, {}},
  };
  for (const auto& c : cases) {
    Rig rig(c.options);
    rig.feed(c.events);
    EXPECT_EQ(rig.log, c.expected) << c.what;
    // Every sequence has to end with nothing pending, including those that log no move or are
    // cancelled.
    EXPECT_EQ(rig.machine.state(), GestureMachine::State::Idle) << c.what;
    EXPECT_FALSE(rig.ctl.userMoving()) << c.what;
  }
}

TEST(GestureMachine, DragKeepsThePressedPlaceUnderTheFinger) {
  Rig rig;
  // On a turned map a screen offset is not a plain east or south offset, so a pan that ignored the
  // rotation would miss the expected point.
  rig.ctl.rotate(35);
  const LatLng pressed = rig.ctl.camera().screenToLatLng({100, 100});
  rig.feed({down(1, 100, 100, 0), move(1, 180, 40, 10), move(1, 260, 310, 20)});
  const Point now = rig.ctl.camera().latLngToScreen(pressed);
  EXPECT_NEAR(now.x, 260, 1e-6);
  EXPECT_NEAR(now.y, 310, 1e-6);
  EXPECT_TRUE(rig.ctl.userMoving());
}

TEST(GestureMachine, PinchZoomsAboutTheFingersAndRotatesOnlyPastTheThreshold) {
  Rig rig;
  const double z0 = rig.ctl.camera().zoom;
  const LatLng mid = rig.ctl.camera().screenToLatLng({400, 300});
  // Fingers spread to twice their distance: one zoom level up, the midpoint stays put.
  rig.feed({down(1, 300, 300, 0), down(2, 500, 300, 10), move(1, 200, 300, 20), move(2, 600, 300, 30)});
  // The fingers go from 200 px apart to 400, and log2(400 / 200) = 1. After the first move alone
  // their midpoint is at x = 350; the second brings it back to 400.
  EXPECT_NEAR(rig.ctl.camera().zoom, z0 + 1, 1e-9);
  EXPECT_NEAR(rig.ctl.camera().rotation, 0, 1e-9);
  Point p = rig.ctl.camera().latLngToScreen(mid);
  EXPECT_NEAR(p.x, 400, 1e-6);
  EXPECT_NEAR(p.y, 300, 1e-6);
  // A turn of 5 degrees stays under the threshold; 30 degrees turns the map by 20.
  auto turnTo = [&](double deg, std::int64_t t) {
    // Both fingers stay 200 px from (400, 300) on opposite sides, so once both have moved only
    // their angle has changed, not their distance or midpoint.
    const double r = deg * M_PI / 180, d = 200;
    rig.feed({move(1, 400 - d * std::cos(r), 300 - d * std::sin(r), t), move(2, 400 + d * std::cos(r), 300 + d * std::sin(r), t)});
  };
  turnTo(5, 40);
  EXPECT_NEAR(rig.ctl.camera().rotation, 0, 1e-9);
  turnTo(30, 50);
  EXPECT_NEAR(rig.ctl.camera().rotation, 20, 1e-9);
  p = rig.ctl.camera().latLngToScreen(mid);
  EXPECT_NEAR(p.x, 400, 1e-6);
  EXPECT_NEAR(p.y, 300, 1e-6);
}

TEST(GestureMachine, RotationDisabledNeverTurnsAndZoomStaysInLimits) {
  GestureOptions o;
  o.rotate = false;
  Rig rig(o);
  // The fingers also make a quarter turn, from side by side to one above the other, which would
  // rotate the map if that were enabled. Their distance grows 30 times, and log2(30) is about
  // 4.91, so the zoom ends near 14.91.
  rig.feed({down(1, 390, 300, 0), down(2, 410, 300, 10), move(1, 400, 0, 20), move(2, 400, 600, 30)});
  EXPECT_DOUBLE_EQ(rig.ctl.camera().rotation, 0);
  // 20 px to 600 px is five zoom levels: from 10 up to 15.
  EXPECT_NEAR(rig.ctl.camera().zoom, 10 + std::log2(30.0), 1e-9);
  rig.feed({up(1, 400, 0, 40), up(2, 400, 600, 40)});
  // At half a level a step, 40 steps would add 20 levels and pass the rig's maximum of 20. The 80
  // steps back would take off 40 and pass its minimum of 2.
  for (int i = 0; i < 40; ++i) rig.machine.scroll({10, 10}, -1);
  EXPECT_DOUBLE_EQ(rig.ctl.camera().zoom, 20);
  for (int i = 0; i < 80; ++i) rig.machine.scroll({10, 10}, 1);
  EXPECT_DOUBLE_EQ(rig.ctl.camera().zoom, 2);
}

TEST(GestureMachine, WheelZoomKeepsThePointUnderThePointer) {
  Rig rig;
  const LatLng under = rig.ctl.camera().screenToLatLng({123, 456});
  rig.machine.scroll({123, 456}, -2);
  // Negative steps zoom in, and two of them make one level: 10 to 11.
  EXPECT_DOUBLE_EQ(rig.ctl.camera().zoom, 11);
  const Point p = rig.ctl.camera().latLngToScreen(under);
  EXPECT_NEAR(p.x, 123, 1e-6);
  EXPECT_NEAR(p.y, 456, 1e-6);
}

TEST(GestureMachine, DeadlineIsOnlySetWhileAPressWaits) {
  Rig rig;
  EXPECT_FALSE(rig.machine.nextDeadline());
  rig.feed({down(1, 10, 10, 1000)});
  // The deadline is a point on the events' own time scale, not a remaining wait: 1000 + 500. The
  // 90 px move below turns the press into a drag, which leaves nothing to wait for.
  EXPECT_EQ(rig.machine.nextDeadline(), 1500);
  rig.feed({move(1, 100, 10, 1100)});
  EXPECT_FALSE(rig.machine.nextDeadline());
}
