#pragma once
// TimeSegmentPieChart: the TAF clock pie as a widget, painted by PieChartPainter with the hand at the
// UTC hour of each paint. Main thread only.

#include <gtkmm/widget.h>

#include <cstdint>
#include <vector>

#include "brenmoor/weather/taf.h"
#include "brenmoor/weather/time_segment_pie_chart.h"
#include "platform/time/clock.h"
#include "platform/ui/paint_area.h"

namespace brenmoor {

class TimeSegmentPieChart : public platform::ui::PaintArea {
 public:
  static constexpr int kIconSize = 32;

  TimeSegmentPieChart(const std::vector<platform::DateTime>& segmentStarts,
                      const std::vector<std::uint32_t>& segmentColors,
                      const platform::Clock& clock = platform::RealClock::instance());

  const PieChartPainter& painter() const { return painter_; }

 private:
  PieChartPainter painter_;
  const platform::Clock& clock_;
};

// The TAF's icon: a 32 × 32 pie of its segments, worked out at the first call. The widget is
// managed: it belongs to the container it is put in.
Gtk::Widget* getTafIcon(const Taf& taf, const platform::Clock& clock = platform::RealClock::instance());

}  // namespace brenmoor
