#pragma once
// TimePicker: a dialog over a window that offers an hour and a minute in steps of one, starting at
// the given time, shows whether the chosen time is day or night by the given sunrise and sunset,
// and reports the chosen hour and minute only when the user confirms. Cancel, the window's close
// control and Escape report nothing. Main thread only.

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include <functional>
#include <string>

namespace platform::ui {

struct ClockTime {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  bool operator==(const ClockTime&) const = default;
};

class TimePicker : public Gtk::Dialog {
 public:
  struct Options {
    ClockTime start;
    ClockTime sunrise{6, 0};
    ClockTime sunset{18, 0};
    std::string confirmText = "OK";
  };
  // Called at most once, on confirm. The dialog hides itself after a choice or a cancel; its owner
  // destroys it (not from inside the callback).
  using Confirmed = std::function<void(ClockTime chosen)>;
  using Closed = std::function<void()>;

  TimePicker(Gtk::Window* parent, Options options, Confirmed confirmed, Closed closed = {});

  ClockTime chosen() const;
  void setChosen(ClockTime t);
  // Day from sunrise (included) to sunset (excluded).
  bool isDay() const;

  Gtk::SpinButton& hourField() { return hour_; }
  Gtk::SpinButton& minuteField() { return minute_; }
  Gtk::Button& confirmButton() { return *confirm_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  Gtk::Label& dayNightLabel() { return dayNight_; }

 private:
  void showDayNight();

  Options options_;
  Confirmed confirmed_;
  Closed closed_;
  Gtk::SpinButton hour_;
  Gtk::SpinButton minute_;
  Gtk::Label colon_{":"};
  Gtk::Label dayNight_;
  Gtk::Button* confirm_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  bool answered_ = false;
};

}  // namespace platform::ui
