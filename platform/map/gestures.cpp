/*
 * Runs a state machine over the pointers that are down and turns their motion into camera updates.
 * startDrag and startPinch store the camera and the geographic point under the fingers, and each
 * later move is worked out afresh from that start, so rounding does not build up. beginMoveIfIdle
 * and endMoveIfActive keep a gesture to one begin and one end on the controller, even when it
 * passes between drag and pinch. The state returns to Idle only once no pointer is left.
 */
#include "platform/map/gestures.h"

#include <cmath>
#include <numbers>

namespace platform::map {

namespace {

// Clockwise positive, because screen y grows downward: b straight below a gives 90. This is the
// same sense as the camera's rotation.
double angleDegrees(Point a, Point b) { return std::atan2(b.y - a.y, b.x - a.x) * 180.0 / std::numbers::pi; }

}  // namespace

GestureMachine::GestureMachine(MapController& controller, GestureOptions options, GestureCallbacks callbacks)
    : controller_(controller), options_(options), callbacks_(std::move(callbacks)) {}

void GestureMachine::beginMoveIfIdle(MoveSource source) {
  // Stored even when a move is already running, so the end is reported with the latest source.
  moveSource_ = source;
  if (moveActive_) return;
  moveActive_ = true;
  controller_.beginUserMove(source);
}

void GestureMachine::endMoveIfActive() {
  if (!moveActive_) return;
  moveActive_ = false;
  controller_.endUserMove(moveSource_);
}

Point GestureMachine::pinchFocus() const {
  // Needs at least two pointers. The map is ordered by id, so the pair is the two lowest ids,
  // whichever came down first.
  auto it = pointers_.begin();
  const Point a = it->second;
  const Point b = std::next(it)->second;
  return (a + b) * 0.5;
}

void GestureMachine::startDrag(Point anchorScreen) {
  startCamera_ = controller_.camera();
  anchor_ = startCamera_.screenToLatLng(anchorScreen);
  state_ = State::Dragging;
}

void GestureMachine::startPinch() {
  auto it = pointers_.begin();
  const Point a = it->second;
  const Point b = std::next(it)->second;
  startCamera_ = controller_.camera();
  anchor_ = startCamera_.screenToLatLng(pinchFocus());
  // At least one pixel, as pointerMove divides by it.
  startDistance_ = std::max(1.0, distance(a, b));
  startAngle_ = angleDegrees(a, b);
  rotating_ = false;
  state_ = State::Pinching;
}

void GestureMachine::pointerDown(int id, Point p, std::int64_t timeMs) {
  if (pointers_.contains(id)) return;
  if (callbacks_.pointerDown) callbacks_.pointerDown(p);
  pointers_[id] = p;
  switch (state_) {
    case State::Idle:
      state_ = State::Pressed;
      pressId_ = id;
      pressPoint_ = p;
      pressTime_ = timeMs;
      break;
    case State::Pressed:
    case State::Dragging:
      // A move already begun by a drag is not ended here and carries on as the pinch. With both
      // options off, nothing more happens until all fingers are lifted.
      if (options_.pinchZoom || options_.rotate) {
        startPinch();
      } else {
        state_ = State::Ignoring;
      }
      break;
    case State::Pinching:     // a third finger takes no part
    case State::LongPressed:  // the long press keeps its finger; others are ignored
    case State::Ignoring:
      break;
  }
}

void GestureMachine::pointerMove(int id, Point p, std::int64_t timeMs) {
  (void)timeMs;
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  it->second = p;
  switch (state_) {
    case State::Idle:
    case State::Ignoring:
      break;
    case State::Pressed:
      if (distance(p, pressPoint_) > options_.tapSlop) {
        if (options_.drag) {
          // Anchored where the press began, not where the slop was passed, so the spot first
          // touched comes under the finger.
          startDrag(pressPoint_);
          beginMoveIfIdle(MoveSource::Drag);
          controller_.updateUserMove(startCamera_.withPointAt(anchor_, p), MoveSource::Drag);
        } else {
          state_ = State::Ignoring;
        }
      }
      break;
    case State::Dragging:
      // Reached with dragging off when a pinch has lost one finger; the map then stays still.
      if (!options_.drag) break;
      beginMoveIfIdle(MoveSource::Drag);
      controller_.updateUserMove(startCamera_.withPointAt(anchor_, p), MoveSource::Drag);
      break;
    case State::Pinching: {
      auto first = pointers_.begin();
      if (id != first->first && id != std::next(first)->first) break;
      const Point a = first->second;
      const Point b = std::next(first)->second;
      MapCamera c = startCamera_;
      // Doubling the distance, say 100 to 200 pixels, adds one zoom level, and halving it takes
      // one off.
      if (options_.pinchZoom) c.zoom = startCamera_.zoom + std::log2(std::max(1.0, distance(a, b)) / startDistance_);
      if (options_.rotate) {
        // The remainder takes the short way round: from 170 to −170 is a turn of 20, not −340.
        // With a threshold of 10, a turn of 12 then rotates the map by 2.
        const double turned = std::remainder(angleDegrees(a, b) - startAngle_, 360.0);
        if (!rotating_ && std::abs(turned) > options_.rotateThreshold) rotating_ = true;
        // Taking the threshold off keeps the turn continuous once it starts.
        if (rotating_) c.rotation = startCamera_.rotation + turned - std::copysign(options_.rotateThreshold, turned);
      }
      // Limits come first, because the centre that keeps the anchor under the fingers depends on
      // the final zoom and rotation.
      c = controller_.constrain(c);
      c = c.withPointAt(anchor_, pinchFocus());
      // A pinch that changes nothing begins no move.
      if (c == controller_.camera()) break;
      beginMoveIfIdle(MoveSource::Pinch);
      moveSource_ = MoveSource::Pinch;
      controller_.updateUserMove(c, MoveSource::Pinch);
      break;
    }
    case State::LongPressed:
      if (id == pressId_ && callbacks_.longPressMove) callbacks_.longPressMove(p);
      break;
  }
}

void GestureMachine::pointerUp(int id, Point p, std::int64_t timeMs) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  it->second = p;
  // Worked out before the erase, which invalidates the iterator.
  const bool wasPinchFinger = state_ == State::Pinching &&
                              (it == pointers_.begin() || it == std::next(pointers_.begin()));
  pointers_.erase(it);
  switch (state_) {
    case State::Idle:
      break;
    case State::Pressed:
      // The pointer has already been erased, so a long press found only now starts at pressPoint_
      // and ends at p.
      timeReached(timeMs);  // a release after the hold time is a long press, even if no timer ran
      if (state_ == State::LongPressed) {
        if (callbacks_.longPressEnd) callbacks_.longPressEnd(p);
      } else if (callbacks_.tap) {
        callbacks_.tap(p);
      }
      break;
    case State::LongPressed:
      if (id == pressId_ && callbacks_.longPressEnd) callbacks_.longPressEnd(p);
      // Forgets any other fingers still down, so the machine goes idle now and their later moves
      // and releases are ignored.
      if (id == pressId_) pointers_.clear();
      break;
    case State::Pinching:
      if (pointers_.size() >= 2) {
        // Starting again from the current camera and the new pair keeps the map from jumping.
        if (wasPinchFinger) startPinch();  // a third finger takes the lifted one's place
      } else if (pointers_.size() == 1) {
        startDrag(pointers_.begin()->second);
      }
      break;
    case State::Dragging:
    case State::Ignoring:
      break;
  }
  if (pointers_.empty()) {
    endMoveIfActive();
    state_ = State::Idle;
  }
}

void GestureMachine::cancel() {
  // A long press is told of the cancel instead of an end, and a plain press ends without a tap.
  if (state_ == State::LongPressed && callbacks_.longPressCancel) callbacks_.longPressCancel();
  pointers_.clear();
  endMoveIfActive();
  state_ = State::Idle;
}

void GestureMachine::scroll(Point p, double steps) {
  // A wheel step is a complete move of its own, so it is dropped while a drag or pinch has one
  // open.
  if (!options_.wheelZoom || moveActive_ || steps == 0) return;
  MapCamera c = controller_.camera();
  c.zoom -= steps * options_.wheelStep;
  c = controller_.constrain(c);
  // Only the limited zoom is taken from the constrained camera; zooming the present one keeps the
  // point under the pointer in place.
  c = controller_.camera().zoomedAbout(p, c.zoom);
  controller_.beginUserMove(MoveSource::Wheel);
  controller_.updateUserMove(c, MoveSource::Wheel);
  controller_.endUserMove(MoveSource::Wheel);
}

void GestureMachine::timeReached(std::int64_t timeMs) {
  // Calling early or repeatedly does no harm: a press at 1000 with a hold of 500 fires from 1500
  // on, and leaving Pressed stops it from firing twice.
  if (state_ != State::Pressed || timeMs - pressTime_ < options_.longPressMs) return;
  state_ = State::LongPressed;
  if (callbacks_.longPressStart) callbacks_.longPressStart(pointers_.contains(pressId_) ? pointers_[pressId_] : pressPoint_);
}

std::optional<std::int64_t> GestureMachine::nextDeadline() const {
  if (state_ != State::Pressed) return std::nullopt;
  return pressTime_ + options_.longPressMs;
}

}  // namespace platform::map
