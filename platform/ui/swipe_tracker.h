#pragma once
// The decision behind a swipe-to-delete row, without GTK: a drag that first moves sideways slides
// the row; let go past 40 % of the row's width it deletes the row, short of that the row slides
// back. A drag that first moves up or down is left to scrolling.

#include <cmath>

namespace platform::ui {

class SwipeTracker {
 public:
  static constexpr double kSlop = 8;                // pixels before the direction is decided
  static constexpr double kDismissFraction = 0.4;  // of the row's width

  enum class Axis { Undecided, Horizontal, Vertical };

  void begin() {
    axis_ = Axis::Undecided;
    offset_ = 0;
  }

  // The drag's travel from where it began.
  void update(double dx, double dy) {
    if (axis_ == Axis::Undecided) {
      if (std::fabs(dx) >= kSlop && std::fabs(dx) > std::fabs(dy)) {
        axis_ = Axis::Horizontal;
      } else if (std::fabs(dy) >= kSlop) {
        axis_ = Axis::Vertical;
      }
    }
    if (axis_ == Axis::Horizontal) offset_ = dx;
  }

  // The drag ended; true when the row is to be deleted. Otherwise the row is back at rest.
  bool end(double rowWidth) {
    const bool dismissed =
        axis_ == Axis::Horizontal && rowWidth > 0 && std::fabs(offset_) >= kDismissFraction * rowWidth;
    axis_ = Axis::Undecided;
    if (!dismissed) offset_ = 0;
    return dismissed;
  }

  void cancel() {
    axis_ = Axis::Undecided;
    offset_ = 0;
  }

  Axis axis() const { return axis_; }
  double offset() const { return offset_; }

 private:
  Axis axis_ = Axis::Undecided;
  double offset_ = 0;
};

}  // namespace platform::ui
