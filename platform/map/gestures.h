#pragma once
// GestureMachine: turns pointer events into taps, long presses and camera moves.
//
// The machine knows nothing of the toolkit: the widget feeds it pointer down, move and up events
// (one id per mouse button or touch sequence), wheel steps and the passing of time, with times in
// milliseconds from any fixed origin, and the machine moves the camera through its MapController and
// reports taps and long presses through its callbacks.
//
//   Idle ──down──▶ Pressed ──moved past the slop──▶ Dragging ──second finger──▶ Pinching
//                    │  └──held for the long-press time──▶ LongPressed (moves and release go to the
//                    │                                    long-press callbacks, the map stays)
//                    └──released──▶ tap
//
// A drag or pinch is one user move: MoveStart when the camera first moves, Move events while it
// does, MoveEnd when the last finger is lifted; lifting one finger of a pinch goes back to dragging
// with the other. Pinch zooms about the fingers' midpoint and, when rotation is enabled, turns the
// map once the fingers have turned past a threshold, so that a zoom does not turn it by accident.
// Every pointer down is reported first through pointerDown, whatever gesture it starts.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "platform/map/map_controller.h"

namespace platform::map {

struct GestureOptions {
  bool drag = true;
  bool pinchZoom = true;
  bool wheelZoom = true;
  bool rotate = true;
  double tapSlop = 8;               // pixels a press may wander and stay a tap or long press
  std::int64_t longPressMs = 500;   // hold time of a long press
  double rotateThreshold = 10;      // degrees the fingers turn before the map turns with them
  double wheelStep = 0.5;           // zoom levels per wheel step
};

struct GestureCallbacks {
  std::function<void(Point)> pointerDown;
  std::function<void(Point)> tap;
  std::function<void(Point)> longPressStart;
  std::function<void(Point)> longPressMove;
  std::function<void(Point)> longPressEnd;
  std::function<void()> longPressCancel;
};

class GestureMachine {
 public:
  enum class State { Idle, Pressed, Dragging, Pinching, LongPressed, Ignoring };

  GestureMachine(MapController& controller, GestureOptions options = {}, GestureCallbacks callbacks = {});

  void setOptions(const GestureOptions& options) { options_ = options; }
  const GestureOptions& options() const { return options_; }
  void setCallbacks(GestureCallbacks callbacks) { callbacks_ = std::move(callbacks); }

  void pointerDown(int id, Point p, std::int64_t timeMs);
  void pointerMove(int id, Point p, std::int64_t timeMs);
  void pointerUp(int id, Point p, std::int64_t timeMs);
  // Every pointer is gone without a release (grab lost, window hidden): ends what was going on.
  void cancel();
  // Wheel steps at the pointer; positive steps (wheel towards the user) zoom out.
  void scroll(Point p, double steps);
  // Time has reached timeMs: fires a long press that has become due.
  void timeReached(std::int64_t timeMs);
  // When timeReached should next be called, if anything waits for time.
  std::optional<std::int64_t> nextDeadline() const;

  State state() const { return state_; }

 private:
  void startPinch();
  void startDrag(Point anchorScreen);
  void endMoveIfActive();
  void beginMoveIfIdle(MoveSource source);
  Point pinchFocus() const;

  MapController& controller_;
  GestureOptions options_;
  GestureCallbacks callbacks_;
  State state_ = State::Idle;
  std::map<int, Point> pointers_;  // the pointers down, by id; the first two make a pinch

  int pressId_ = 0;
  Point pressPoint_;
  std::int64_t pressTime_ = 0;

  bool moveActive_ = false;
  MoveSource moveSource_ = MoveSource::Drag;

  // The camera and geographic anchor at the start of the current drag or pinch.
  MapCamera startCamera_;
  LatLng anchor_;
  double startDistance_ = 1;
  double startAngle_ = 0;
  bool rotating_ = false;
};

}  // namespace platform::map
