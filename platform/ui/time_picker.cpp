/*
 * Builds a modal dialog from two spin fields and turns its first response into the owner's
 * callbacks. The fields themselves hold the chosen time: chosen() reads them, and each change of
 * value recomputes the day or night label from them.
 */
#include "platform/ui/time_picker.h"

#include <gtkmm/box.h>

#include <algorithm>

namespace platform::ui {

namespace {

int minuteOfDay(ClockTime t) { return t.hour * 60 + t.minute; }

// The range is set before the value, because a spin button limits a value to the range it has at
// that moment. A start hour of 30 becomes 23. Wrapping stays inside one field: going up from 59
// minutes gives 0 and leaves the hour as it was.
void setUpField(Gtk::SpinButton& field, int max, int value) {
  field.set_range(0, max);
  field.set_increments(1, 5);
  field.set_digits(0);
  field.set_numeric(true);
  field.set_wrap(true);
  field.set_width_chars(2);
  field.set_value(std::clamp(value, 0, max));
}

}  // namespace

TimePicker::TimePicker(Gtk::Window* parent, Options options, Confirmed confirmed, Closed closed)
    : options_(std::move(options)), confirmed_(std::move(confirmed)), closed_(std::move(closed)) {
  set_title("Time");
  set_modal(true);
  if (parent) set_transient_for(*parent);

  setUpField(hour_, 23, options_.start.hour);
  setUpField(minute_, 59, options_.start.minute);
  hour_.set_tooltip_text("Hour");
  minute_.set_tooltip_text("Minute");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->set_border_width(12);
  row->pack_start(hour_, Gtk::PACK_SHRINK);
  row->pack_start(colon_, Gtk::PACK_SHRINK);
  row->pack_start(minute_, Gtk::PACK_SHRINK);
  row->pack_start(dayNight_, Gtk::PACK_SHRINK);
  get_content_area()->pack_start(*row, Gtk::PACK_EXPAND_WIDGET);

  cancel_ = add_button("Cancel", Gtk::RESPONSE_CANCEL);
  confirm_ = add_button(options_.confirmText, Gtk::RESPONSE_OK);
  set_default_response(Gtk::RESPONSE_OK);

  hour_.signal_value_changed().connect([this] { showDayNight(); });
  minute_.signal_value_changed().connect([this] { showDayNight(); });
  signal_response().connect([this](int response) {
    // Hiding or a callback may lead to another response; the flag, set before either, keeps the
    // callbacks to one round.
    if (answered_) return;
    answered_ = true;
    hide();
    if (response == Gtk::RESPONSE_OK && confirmed_) confirmed_(chosen());
    if (closed_) closed_();
  });
  // The fields got their values before the signals were connected, so the first label text has to
  // be set here.
  showDayNight();
  show_all_children();
}

ClockTime TimePicker::chosen() const { return {hour_.get_value_as_int(), minute_.get_value_as_int()}; }

void TimePicker::setChosen(ClockTime t) {
  hour_.set_value(std::clamp(t.hour, 0, 23));
  minute_.set_value(std::clamp(t.minute, 0, 59));
}

bool TimePicker::isDay() const {
  // With sunrise 22:00 (1320) and sunset 10:00 (600), 23:00 (1380) is day and 12:00 (720) is
  // night. Equal sunrise and sunset give night for the whole day.
  const int now = minuteOfDay(chosen());
  const int rise = minuteOfDay(options_.sunrise);
  const int set = minuteOfDay(options_.sunset);
  // A sunset before sunrise on the clock (far east or west of the zone's meridian): day wraps midnight.
  return rise <= set ? (now >= rise && now < set) : (now >= rise || now < set);
}

void TimePicker::showDayNight() { dayNight_.set_text(isDay() ? "Day" : "Night"); }

}  // namespace platform::ui
