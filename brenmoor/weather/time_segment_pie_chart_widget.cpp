/*
 * Puts the pie painter into a square widget and builds a TAF's icon from it. The hours are fixed
 * at construction, but the clock is read inside the paint callback, so the hand moves only when
 * the widget is painted again.
 */
#include "brenmoor/weather/time_segment_pie_chart_widget.h"

#include "platform/time/date_time.h"

namespace brenmoor {

TimeSegmentPieChart::TimeSegmentPieChart(const std::vector<platform::DateTime>& segmentStarts,
                                         const std::vector<std::uint32_t>& segmentColors, const platform::Clock& clock)
    : painter_(segmentStarts, segmentColors), clock_(clock) {
  set_size_request(kIconSize, kIconSize);
  setPainter([this](const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
    painter_.paint(cr->cobj(), width, height, platform::DateTime::fromMsUtc(clock_.nowMs()).hour());
  });
}

Gtk::Widget* getTafIcon(const Taf& taf, const platform::Clock& clock) {
  // The segment lists are read on the next line, so they have to be worked out first.
  taf.parseSegments(clock.nowMs());
  auto* pie = Gtk::make_managed<TimeSegmentPieChart>(taf.segmentStarts, taf.segmentColors, clock);
  pie->set_halign(Gtk::ALIGN_CENTER);
  pie->set_valign(Gtk::ALIGN_CENTER);
  return pie;
}

}  // namespace brenmoor
