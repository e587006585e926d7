#pragma once
// The flight display inset: the painter over the shared flight-display record, repainted on every
// tick of the shared state (once a second, whatever the rate of attitude reports), its bottom-right
// corner rounded. The inset has no timer of its own. Main thread only.

#include <memory>

#include "brenmoor/instruments/pfd_painter.h"
#include "platform/notify/value_notifier.h"
#include "platform/ui/paint_area.h"

namespace brenmoor {

class Storage;

class PfdWidget : public platform::ui::PaintArea {
 public:
  static constexpr double kCornerRadius = 40;

  explicit PfdWidget(Storage& storage);
  ~PfdWidget() override;

  // The size the painter draws at; a new size makes a new painter.
  void setInsetSize(double height, double width);
  // Shown and repainted on the tick only while active.
  void setActive(bool active);
  bool active() const { return tickListener_.active(); }

  // Null until a size is given.
  const PfdPainter* painter() const { return painter_.get(); }
  // Paints so far, for the tests that wait on one.
  int paints() const { return paints_; }

  // The inset's outline: a rectangle whose bottom-right corner is rounded.
  static void insetPath(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);

 private:
  Storage& storage_;
  std::unique_ptr<PfdPainter> painter_;
  int paints_ = 0;
  platform::ListenerHandle tickListener_;
};

}  // namespace brenmoor
